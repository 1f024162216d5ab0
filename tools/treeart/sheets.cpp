/*
 * Builds PNG contact sheets from the pictures already written: it reads back each animation's GIF
 * and mono BMP mask, the still PNG, and the icon and menu icon PNGs, lays them out on a grey
 * Canvas over chosen grounds, and encodes each sheet with EncodePngRgba. WriteSheets is the entry
 * point. For each scale set it writes a still sheet and three animation sheets, adds scale
 * comparison sheets when there is more than one set, and then writes the icon sheet and the menu
 * icon sheets. Canvas is the drawing surface every sheet shares, Over blends straight alpha onto a
 * ground, and Wallpaper synthesises the backgrounds.
 */
#include "tools/treeart/sheets.h"

#include "tools/encoders/png_writer.h"
#include "tools/treeart/colour.h"
#include "tools/treeart/decode.h"
#include "tools/treeart/files.h"
#include "tools/treeart/noise.h"

#include <algorithm>
#include <cmath>

namespace art {
namespace {

// Row-major RGBA bytes, four per pixel, with alpha always written as 255 by Set.
struct Canvas {
    int w, h;
    std::vector<std::uint8_t> rgba;
    Canvas(int w_, int h_, enc::Rgb fill) : w(w_), h(h_), rgba(std::size_t(w_) * h_ * 4) {
        for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
            Set(i, fill);
    }
    // Takes a pixel index, not a byte offset.
    void Set(std::size_t i, enc::Rgb c) {
        rgba[i * 4] = c.r;
        rgba[i * 4 + 1] = c.g;
        rgba[i * 4 + 2] = c.b;
        rgba[i * 4 + 3] = 255;
    }
    // Coordinates outside the canvas are dropped silently, so callers may draw blocks that
    // overhang an edge.
    void Put(int x, int y, enc::Rgb c) {
        if (x >= 0 && y >= 0 && x < w && y < h) Set(std::size_t(y) * w + x, c);
    }
    // Does no clipping, so callers must pass coordinates inside the canvas.
    enc::Rgb get(int x, int y) const {
        const std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

// Frames go in rows of up to ten. All rows on the light ground come first, then the same rows
// again on the dark ground. With 23 frames this gives 10 columns and 3 rows per ground, so the
// sheet is gap + 6·(height + gap) tall.
std::string AnimationSheet(const Animation& a, const std::string& file, const std::string& folder) {
    GifInfo g = ReadGif(a.gif);
    BmpInfo m = ReadMonoBmp(a.bmp);
    const int gap = 6, perRow = 10;
    const int n = int(g.screens.size());
    const int cols = std::min(n, perRow), rows = (n + perRow - 1) / perRow;
    const enc::Rgb grounds[2] = {{236, 236, 230}, {26, 30, 40}};
    Canvas sheet(gap + cols * (g.width + gap), gap + 2 * rows * (g.height + gap), {128, 128, 128});
    for (int ground = 0; ground < 2; ++ground)
        for (int f = 0; f < n; ++f) {
            int ox = gap + (f % perRow) * (g.width + gap);
            // ground·rows places the dark copy directly below the light block.
            int oy = gap + (ground * rows + f / perRow) * (g.height + gap);
            const auto& s = g.screens[std::size_t(f)];
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x) {
                    // One index serves both the mask (one entry per pixel) and the frame (four
                    // bytes per pixel), so both are taken to be width × height of the GIF.
                    std::size_t i = std::size_t(y) * g.width + x;
                    enc::Rgb c = grounds[ground];
                    // Only what lies inside the outline is on screen; unpainted pixels there show the
                    // form's face colour.
                    if (!m.white[i])
                        c = s[i * 4 + 3] ? enc::Rgb{s[i * 4], s[i * 4 + 1], s[i * 4 + 2]}
                                         : enc::Rgb{240, 240, 240};
                    sheet.Put(ox + x, oy + y, c);
                }
        }
    std::string path = folder + "/" + file;
    WriteFile(path, enc::EncodePngRgba(sheet.w, sheet.h, sheet.rgba, {}));
    return path;
}

// An RGBA pixel with straight alpha, premultiplied as the window does and laid over `back`.
enc::Rgb Over(const std::uint8_t* rgba, enc::Rgb back) {
    // a = 0 yields the ground and a = 255 yields the pixel, and +127 rounds to nearest. For
    // example fg 200, bg 100, a 128 gives (25600 + 12700 + 127) / 255 = 150.
    const int a = rgba[3];
    auto blend = [a](int fg, int bg) { return std::uint8_t((fg * a + bg * (255 - a) + 127) / 255); };
    return {blend(rgba[0], back.r), blend(rgba[1], back.g), blend(rgba[2], back.b)};
}

// Kind 0 is night, kind 1 is a pale gradient, and any other kind is busy. u and v run from 0 to 1
// across the w × h tile.
enc::Rgb Wallpaper(int kind, int x, int y, int w, int h) {
    double u = double(x) / w, v = double(y) / h;
    if (kind == 0) {
        // Night: deep blue gradient with a few faint stars.
        Col c = Mix(Col{14, 20, 44}, Col{34, 46, 82}, v);
        // Only pixels whose hash exceeds 0.996 become stars, blended 70% toward pale blue.
        if (HashUnit(x, y, 5) > 0.996) c = Mix(c, Col{220, 226, 255}, 0.7);
        return {ToByte(c.r), ToByte(c.g), ToByte(c.b)};
    }
    if (kind == 1) {
        // The gradient is weighted 70% on height and 30% on width.
        Col c = Mix(Col{238, 242, 246}, Col{204, 218, 232}, v * 0.7 + u * 0.3);
        return {ToByte(c.r), ToByte(c.g), ToByte(c.b)};
    }
    // Busy: coloured stripes, circles and noise.
    double stripe = std::fmod(x * 0.7 + y * 0.5, 40.0) / 40.0;
    Col a{200, 60, 70}, b{60, 150, 200}, c{240, 200, 80}, d{90, 170, 90};
    Col s = stripe < 0.25 ? a : stripe < 0.5 ? b : stripe < 0.75 ? c : d;
    // These are offsets from the centre of a repeating 37 × 41 cell. Adding 1000 keeps the fmod
    // argument positive for coordinates above −1000, and the radius test against 90 gives circles
    // about 9.5 pixels across.
    double cx = std::fmod(x + 1000.0, 37.0) - 18.5, cy = std::fmod(y + 1000.0, 41.0) - 20.5;
    if (cx * cx + cy * cy < 90) s = Mix(s, Col{250, 250, 250}, 0.6);
    s = s * (0.8 + 0.4 * ValueNoise(x / 13.0, y / 13.0, 3));
    return {ToByte(s.r), ToByte(s.g), ToByte(s.b)};
}

struct StillAt {
    const StillPicture& picture;
    int percent;
};

std::string StillSheet(const StillAt& p, const std::string& folder) {
    PngInfo png = ReadPng(p.picture.png);
    // The margin scales with the set, so it is 20 pixels at 100% and 10 at 50%.
    const int margin = 20 * p.percent / 100, gap = 6;
    const int tw = png.width + 2 * margin, th = png.height + 2 * margin;
    // There are three tiles side by side, one per wallpaper kind, each holding the picture plus
    // its margin.
    Canvas sheet(gap + 3 * (tw + gap), gap + th + gap, {128, 128, 128});
    for (int k = 0; k < 3; ++k) {
        int ox = gap + k * (tw + gap), oy = gap;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                // k both picks the wallpaper kind and shifts x by 97 per tile, so the patterns are
                // not aligned from tile to tile.
                enc::Rgb bg = Wallpaper(k, x + k * 97, y, tw, th);
                int px = x - margin, py = y - margin;
                // Inside the margin band only the wallpaper shows.
                if (px >= 0 && py >= 0 && px < png.width && py < png.height) {
                    bg = Over(&png.rgba[(std::size_t(py) * png.width + px) * 4], bg);
                }
                sheet.Put(ox + x, oy + y, bg);
            }
    }
    std::string path = folder + "/" + ScaledName("Fernlight_wallpapers", p.percent, "png");
    WriteFile(path, enc::EncodePngRgba(sheet.w, sheet.h, sheet.rgba, {}));
    return path;
}

// Frame 0 of every set side by side at 1:1, on a light and on a dark ground (the still
// tree on a light and on the night wallpaper), for judging that each scale is drawn, not
// enlarged.
std::string ScalesSheet(const Artwork& art, const std::string& name, const std::string& folder) {
    // A picture as the window shows it, taken from one scale set.
    struct Shown {
        int w, h;
        std::vector<std::uint8_t> rgba; // alpha 0 where the window shows nothing
    };
    std::vector<Shown> shown;
    for (const ScaleSet& set : art.sets) {
        Shown s;
        // The still tree keeps its own PNG alpha. The animations use frame 0, with the mask
        // cutting out what lies outside the window.
        if (name == "Fernlight") {
            PngInfo png = ReadPng(set.fernlight.png);
            s = {png.width, png.height, png.rgba};
        } else {
            const Animation& a = name == "Glimmerlode" ? set.glimmerlode
                                 : name == "Quorrisk"  ? set.quorrisk
                                                       : set.vudododoz;
            GifInfo g = ReadGif(a.gif);
            BmpInfo m = ReadMonoBmp(a.bmp);
            s = {g.width, g.height, g.screens[0]};
            // White mask pixels become alpha 0, so Over shows the wallpaper there.
            for (std::size_t i = 0; i < m.white.size(); ++i)
                if (m.white[i]) s.rgba[i * 4 + 3] = 0;
        }
        shown.push_back(std::move(s));
    }
    const int gap = 10;
    // Pictures sit in one row, so widths add up and the height is that of the tallest.
    int width = gap, height = 0;
    for (const Shown& s : shown) {
        width += s.w + gap;
        height = std::max(height, s.h);
    }
    Canvas sheet(width, gap + 2 * (height + gap), {128, 128, 128});
    for (int ground = 0; ground < 2; ++ground) {
        int ox = gap;
        const int oy = gap + ground * (height + gap);
        for (const Shown& s : shown) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < s.w; ++x) {
                    // The top band uses the pale wallpaper (kind 1) and the bottom band the night
                    // one (kind 0), each sized to the picture's width and the common height.
                    enc::Rgb bg =
                        ground == 0 ? Wallpaper(1, x, y, s.w, height) : Wallpaper(0, x, y, s.w, height);
                    // Shorter pictures are top-aligned; below them only wallpaper is drawn.
                    if (y < s.h) bg = Over(&s.rgba[(std::size_t(y) * s.w + x) * 4], bg);
                    sheet.Put(ox + x, oy + y, bg);
                }
            ox += s.w + gap;
        }
    }
    std::string path = folder + "/" + name + "_scales.png";
    WriteFile(path, enc::EncodePngRgba(sheet.w, sheet.h, sheet.rgba, {}));
    return path;
}

// Each of the three ground rows holds the 16 and 32 icons at 1×, then both again at 6×. Rows are
// 32·6 pixels tall, the largest drawn size.
std::string IconSheet(const IconPicture& icon, const std::string& folder) {
    const int gap = 8;
    const enc::Rgb grounds[3] = {{236, 236, 230}, {26, 30, 40}, {58, 110, 165}};
    const int scales[2] = {1, 6};
    int width = gap, height = gap + 3 * (32 * 6 + gap);
    for (int s : scales)
        width += (16 + 32) * s + 2 * gap;
    Canvas sheet(width, height, {128, 128, 128});
    for (int g = 0; g < 3; ++g) {
        int ox = gap, oy = gap + g * (32 * 6 + gap);
        for (int s : scales)
            for (int k = 0; k < 2; ++k) {
                int size = k == 0 ? 16 : 32;
                for (int y = 0; y < size * s; ++y)
                    for (int x = 0; x < size * s; ++x) {
                        // This is a nearest-neighbour enlargement: each source pixel becomes an s
                        // × s block.
                        std::size_t i = std::size_t(y / s) * size + x / s;
                        enc::Rgb c =
                            icon.transparent[std::size_t(k)][i] ? grounds[g] : icon.colour[std::size_t(k)][i];
                        sheet.Put(ox + x, oy + y, c);
                    }
                ox += size * s + gap;
            }
    }
    std::string path = folder + "/icon.png";
    WriteFile(path, enc::EncodePngRgba(sheet.w, sheet.h, sheet.rgba, {}));
    return path;
}

// One menu icon laid over a ground, each pixel drawn as a block of `zoom` pixels.
void PutIcon(Canvas& sheet, const PngInfo& png, int ox, int oy, int zoom, enc::Rgb ground) {
    // Each output pixel blends its source pixel over the ground, so an enlarged pixel keeps one
    // flat colour.
    for (int y = 0; y < png.height * zoom; ++y)
        for (int x = 0; x < png.width * zoom; ++x)
            sheet.Put(ox + x, oy + y,
                      Over(&png.rgba[(std::size_t(y / zoom) * png.width + x / zoom) * 4], ground));
}

} // namespace

// Writes two sheets: every icon size at 1:1, and an enlarged sheet in which sizes larger than 48
// are left out.
std::vector<std::string> WriteIconSheets(const std::vector<TreeIcon>& icons, const std::string& folder) {
    // Three grounds: a light menu, a dark one and a coloured panel.
    const enc::Rgb grounds[3] = {{246, 245, 244}, {36, 36, 40}, {58, 110, 165}};
    const int gap = 8;
    std::vector<PngInfo> pngs;
    for (const TreeIcon& i : icons)
        pngs.push_back(ReadPng(i.picture.png));
    std::vector<std::string> paths;
    // Every size at 1:1, then the small ones enlarged, where each pixel counts.
    for (int sheetKind = 0; sheetKind < 2; ++sheetKind) {
        // A zoom of 0 means the size is skipped. Size 16 gives 8× (128 px), 32 gives 4× (128 px),
        // and 64 is omitted on the enlarged sheet.
        auto zoomOf = [sheetKind](int size) {
            return sheetKind == 0 ? 1 : size <= 24 ? 8 : size <= 48 ? 4 : 0;
        };
        // Tree names are kept in order of first appearance, with one row per tree for each ground.
        std::vector<std::string> trees;
        for (const TreeIcon& i : icons)
            if (std::find(trees.begin(), trees.end(), i.tree) == trees.end()) trees.push_back(i.tree);
        // Row dimensions are measured from the first tree's icons alone, so every tree is taken to
        // have the same sizes. icons must be non-empty because trees.front() is read.
        int rowWidth = gap, rowHeight = 0;
        for (const TreeIcon& i : icons)
            if (i.tree == trees.front() && zoomOf(i.size)) {
                rowWidth += i.size * zoomOf(i.size) + gap;
                rowHeight = std::max(rowHeight, i.size * zoomOf(i.size));
            }
        const int rows = int(trees.size()) * 3;
        Canvas sheet(rowWidth, gap + rows * (rowHeight + gap), {128, 128, 128});
        for (int g = 0; g < 3; ++g)
            for (std::size_t t = 0; t < trees.size(); ++t) {
                // Rows are grouped by ground first, then by tree within each ground.
                const int oy = gap + (g * int(trees.size()) + int(t)) * (rowHeight + gap);
                int ox = gap;
                for (std::size_t k = 0; k < icons.size(); ++k) {
                    const int zoom = zoomOf(icons[k].size);
                    if (icons[k].tree != trees[t] || !zoom) continue;
                    const int side = icons[k].size * zoom;
                    // The whole column height is painted with the ground first, so shorter icons
                    // sit on the ground rather than on the grey fill.
                    for (int y = 0; y < rowHeight; ++y)
                        for (int x = 0; x < side; ++x)
                            sheet.Put(ox + x, oy + y, grounds[g]);
                    // Icons are bottom-aligned within the row.
                    PutIcon(sheet, pngs[k], ox, oy + rowHeight - side, zoom, grounds[g]);
                    ox += side + gap;
                }
            }
        std::string path = folder + (sheetKind == 0 ? "/menu_icons.png" : "/menu_icons_enlarged.png");
        WriteFile(path, enc::EncodePngRgba(sheet.w, sheet.h, sheet.rgba, {}));
        paths.push_back(path);
    }
    return paths;
}

// Creates the folder, then returns the paths in the order written: four sheets per set, then the
// scale sheets, the icon sheet and the two menu icon sheets.
std::vector<std::string> WriteSheets(const Artwork& art, const std::string& folder) {
    MakeFolders(folder);
    std::vector<std::string> paths;
    for (const ScaleSet& set : art.sets) {
        paths.push_back(StillSheet({set.fernlight, set.percent}, folder));
        paths.push_back(
            AnimationSheet(set.glimmerlode, ScaledName("Glimmerlode_frames", set.percent, "png"), folder));
        paths.push_back(
            AnimationSheet(set.quorrisk, ScaledName("Quorrisk_frames", set.percent, "png"), folder));
        paths.push_back(
            AnimationSheet(set.vudododoz, ScaledName("Vudododoz_frames", set.percent, "png"), folder));
    }
    // Scale comparisons are written only when there is more than one set to compare.
    if (art.sets.size() > 1)
        for (const char* name : {"Fernlight", "Glimmerlode", "Quorrisk", "Vudododoz"})
            paths.push_back(ScalesSheet(art, name, folder));
    paths.push_back(IconSheet(art.icon, folder));
    for (const std::string& p : WriteIconSheets(art.treeIcons, folder))
        paths.push_back(p);
    return paths;
}

} // namespace art
