/*
 * Decodes the generated artwork files again and compares what they contain, and what a viewer
 * would show, with fixed expectations. Each check gathers its findings in a Problems list that
 * prefixes every message with the item and its scale, and carries on past failures. Only an
 * unreadable file, or sizes that would push later indexing out of range, end a check early.
 * CheckArtwork runs the still, animation, icon and tree icon checks over every scale set and joins
 * their messages, so an empty result means everything passed. The animation checks take their
 * expectations from AllAnimationRules, scaled to the set's percentage.
 */
#include "tools/treeart/checks.h"

#include "tools/treeart/decode.h"
#include "tools/treeart/render.h"

#include <algorithm>
#include <array>
#include <exception>
#include <sstream>

namespace art {
namespace {

// Gathers the failure messages for one item; Take moves the list out, so it is called once, when
// the check is done.
class Problems {
public:
    explicit Problems(std::string prefix) : prefix_(std::move(prefix)) {}
    // Builds a message only when ok is false, streaming every argument in order after the prefix,
    // so numbers can be passed freely.
    template <typename... T>
    void Require(bool ok, const T&... what) {
        if (ok) return;
        std::ostringstream s;
        s << prefix_ << ": ";
        (s << ... << what);
        list_.push_back(s.str());
    }
    std::vector<std::string> Take() { return std::move(list_); }

private:
    std::string prefix_;
    std::vector<std::string> list_;
};

// These little-endian readers do no bounds checking: callers must first make sure that at + 3 (or
// at + 1) lies inside the bytes, as CheckIcon does with its length tests.
std::uint32_t Le32(const enc::Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
           (std::uint32_t(b[at + 3]) << 24);
}
unsigned Le16(const enc::Bytes& b, std::size_t at) { return unsigned(b[at]) | (unsigned(b[at + 1]) << 8); }

// The fewest pixels inside the outline a frame changes: a blinking light at the least.
constexpr int kLeastVisibleChange = 8;

} // namespace

// Built on the first call and shared afterwards; the positional initialisers follow the field
// order of AnimationRules.
const std::vector<AnimationRules>& AllAnimationRules() {
    static const std::vector<AnimationRules> rules = {
        {"Glimmerlode",
         182,
         211,
         11,
         10,
         {2, 2, 2, 1, 1, 2, 2, 2, 2, 1, 1},
         true,
         91,
         {249, 251, 250},
         true,
         false,
         {249, 251, 250},
         -1,
         false},
        {"Quorrisk",
         342,
         211,
         7,
         20,
         std::vector<int>(7, 0),
         false,
         0,
         {255, 255, 255},
         false,
         true,
         {255, 255, 255},
         40,
         false},
        {"Vudododoz",
         190,
         225,
         50,
         7,
         [] {
             // An immediately invoked lambda builds this 50-entry list: 1 for every entry but the
             // last, which gets 2.
             std::vector<int> d(50, 1);
             d[49] = 2;
             return d;
         }(),
         true,
         0,
         {253, 254, 254},
         true,
         true,
         {253, 254, 254},
         -1,
         true},
    };
    return rules;
}

std::vector<std::string> CheckAnimation(const AnimationRules& rules, const enc::Bytes& gifBytes,
                                        const enc::Bytes& bmpBytes, int percent) {
    // Works on a copy, so the width and height can be scaled while the shared rules keep their
    // unscaled sizes.
    AnimationRules R = rules;
    R.width = ScaledSize(rules.width, percent);
    R.height = ScaledSize(rules.height, percent);
    Problems p(percent == 100 ? R.name : R.name + " at " + std::to_string(percent) + " %");
    GifInfo g;
    BmpInfo m;
    // Both files are decoded before any check. If either fails, its error is the only problem
    // reported.
    try {
        g = ReadGif(gifBytes);
        m = ReadMonoBmp(bmpBytes);
    } catch (const std::exception& e) {
        p.Require(false, "unreadable: ", e.what());
        return p.Take();
    }
    p.Require(g.version == "GIF89a", "version ", g.version);
    p.Require(g.width == R.width && g.height == R.height, "screen ", g.width, "x", g.height);
    p.Require(g.aspect == 0, "pixel aspect byte ", g.aspect);
    // A loop count of 0 is the one GIF decoders read as repeating forever.
    p.Require(g.loopBeforeFirstFrame && g.loopCount == 0,
              "looping extension with count 0 before the first frame");
    p.Require(int(g.frames.size()) == R.frames, "frame count ", g.frames.size());
    if (R.globalTable) {
        p.Require(g.globalTable.size() == 256, "global table of 256 entries");
        p.Require(g.backgroundIndex == R.backgroundIndex, "background index ", g.backgroundIndex);
        // The table is read only once its size is known to be 256, so a short table is reported by
        // the size check instead of being read out of range.
        if (g.globalTable.size() == 256) {
            p.Require(g.globalTable[std::size_t(R.backgroundIndex)] == R.background, "background colour");
            if (R.transparency) p.Require(g.globalTable[255] == enc::Rgb{0, 0, 0}, "entry 255 is not black");
        }
    } else {
        p.Require(g.globalTable.empty(), "unexpected global table");
    }
    // A negative commentLength means the file must carry no comment at all.
    if (R.commentLength < 0)
        p.Require(g.comments.empty(), "unexpected comment");
    else
        p.Require(g.comments.size() == 1 && int(g.comments[0].size()) == R.commentLength &&
                      g.commentsBeforeFirstFrame,
                  "one comment of ", R.commentLength, " bytes before the first frame");

    const std::size_t n = std::size_t(R.width) * R.height;
    p.Require(m.width == R.width && m.height == R.height, "mask size ", m.width, "x", m.height);
    // Stops when the mask has the wrong pixel count, or when the decoder produced a different
    // number of screens than frames. The per-pixel loops below index both at the expected size.
    if (m.white.size() != n || g.screens.size() != g.frames.size()) return p.Take();

    int blackTableHits = 0;
    // Only as many frames as the rules expect are examined, so an extra frame is reported once by
    // the frame-count check and R.disposal is never read past its end.
    for (std::size_t f = 0; f < g.frames.size() && int(f) < R.frames; ++f) {
        const GifInfo::Frame& fr = g.frames[f];
        p.Require(fr.gceCount == 1, "frame ", f, ": ", fr.gceCount, " graphic control extensions");
        p.Require(!fr.userInput, "frame ", f, ": user input flag");
        p.Require(!fr.interlaced, "frame ", f, ": interlaced");
        p.Require(fr.minCodeSize == 8, "frame ", f, ": minimum code size ", fr.minCodeSize);
        p.Require(fr.delay == R.delay, "frame ", f, ": delay ", fr.delay);
        p.Require(fr.disposal == R.disposal[f], "frame ", f, ": disposal ", fr.disposal);
        p.Require(fr.hasTransparency == R.transparency, "frame ", f, ": transparency flag");
        if (R.transparency)
            p.Require(fr.transparentIndex == 255, "frame ", f, ": transparent index ", fr.transparentIndex);
        if (R.globalTable)
            p.Require(fr.localTable.empty(), "frame ", f, ": unexpected local table");
        else
            p.Require(fr.localTable.size() == 256, "frame ", f, ": local table of 256 entries");
        // A frame counts as whole only when it exactly fills the screen. The first frame, and the
        // last one when lastFrameWhole is set, must be whole; every other frame must not be.
        bool whole = fr.left == 0 && fr.top == 0 && fr.width == R.width && fr.height == R.height;
        bool mustBeWhole = f == 0 || (R.lastFrameWhole && int(f) == R.frames - 1);
        p.Require(whole == mustBeWhole, "frame ", f,
                  whole ? ": covers the whole screen" : ": does not cover the screen");
        // With an opaque ground, nothing lies under the first frame, so the transparent index
        // there would leave a pixel unpainted.
        if (f == 0 && R.transparency && R.opaqueGround)
            p.Require(std::find(fr.indices.begin(), fr.indices.end(), 255) == fr.indices.end(),
                      "frame 0 uses the transparent index");
        const std::vector<enc::Rgb>& table = fr.localTable.empty() ? g.globalTable : fr.localTable;
        // Counts drawn pixels whose table entry is black. With transparency, index 255 is the
        // black transparent entry and is skipped.
        for (std::uint8_t idx : fr.indices)
            if (!(R.transparency && idx == 255) && table[idx] == enc::Rgb{0, 0, 0}) ++blackTableHits;

        // What the window shows after this frame.
        const auto& s = g.screens[f];
        int unpainted = 0, black = 0, groundInside = 0, paleRim = 0, unpaintedGround = 0;
        // Pixels beyond the picture count as outside, as do the mask's white pixels.
        auto inside = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < R.width && y < R.height && !m.white[std::size_t(y) * R.width + x];
        };
        for (int y = 0; y < R.height; ++y)
            for (int x = 0; x < R.width; ++x) {
                std::size_t i = std::size_t(y) * R.width + x;
                // Each screen is RGBA, four bytes per pixel, and alpha 0 means nothing has been
                // drawn there.
                const std::uint8_t* px = &s[i * 4];
                bool painted = px[3] != 0;
                enc::Rgb c{px[0], px[1], px[2]};
                // Black is counted everywhere, outside the mask as well as inside it.
                if (painted && c == enc::Rgb{0, 0, 0}) ++black;
                if (!inside(x, y)) {
                    if (R.opaqueGround && !painted) ++unpaintedGround;
                    continue;
                }
                if (!painted) {
                    ++unpainted;
                    continue;
                }
                if (c == R.ground) ++groundInside;
                // A rim pixel touches the outside by an edge. Its luma, with weights 0.299, 0.587
                // and 0.114, must not exceed 200, so white (255) or a grey of 210 fails.
                bool rim = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
                if (rim && 0.299 * c.r + 0.587 * c.g + 0.114 * c.b > 200) ++paleRim;
            }
        p.Require(unpainted == 0, "frame ", f, ": ", unpainted, " pixels inside the mask unpainted");
        p.Require(unpaintedGround == 0, "frame ", f, ": ", unpaintedGround, " ground pixels unpainted");
        p.Require(black == 0, "frame ", f, ": ", black, " black pixels shown");
        p.Require(groundInside == 0, "frame ", f, ": ", groundInside,
                  " pixels of ground colour inside the mask");
        p.Require(paleRim == 0, "frame ", f, ": ", paleRim, " pale pixels along the outline");
    }
    p.Require(blackTableHits == 0, blackTableHits, " pixels refer to black table entries");

    // Every frame shows a change inside the outline against the one before it (the first
    // against the last, as the loop runs on): a frame that changes nothing only holds the
    // picture before it up for longer.
    const std::size_t shown = std::min(g.screens.size(), std::size_t(R.frames));
    // With 11 frames, frame 0 is compared with frame 10 and frame 1 with frame 0. A single frame
    // has nothing to compare against and is skipped.
    for (std::size_t f = 0; shown > 1 && f < shown; ++f) {
        const auto& now = g.screens[f];
        const auto& before = g.screens[(f + shown - 1) % shown];
        int changed = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (!m.white[i] && !std::equal(&now[i * 4], &now[i * 4 + 4], &before[i * 4])) ++changed;
        p.Require(changed >= kLeastVisibleChange, "frame ", f, ": changes only ", changed,
                  " visible pixels against the frame before it");
    }

    // The mask file itself.
    const std::uint32_t stride = std::uint32_t((R.width + 31) / 32 * 4);
    p.Require(m.fileSize == bmpBytes.size(), "BMP size field ", m.fileSize);
    // Offset 62 is the 14-byte file header plus the 40-byte info header plus two 4-byte colour
    // entries.
    p.Require(m.reserved == 0 && m.offset == 62 && m.headerSize == 40, "BMP header fields");
    p.Require(m.planes == 1 && m.bitCount == 1 && m.compression == 0, "BMP planes, bit count, compression");
    // Each row of a 1-bit BMP is padded to whole 4-byte words. At 182 pixels wide that is (182 +
    // 31) / 32 * 4 = 24 bytes a row, and 24 times the height must equal the image size field.
    p.Require(m.imageSize == stride * std::uint32_t(R.height), "BMP image size ", m.imageSize);
    p.Require(m.xppm == 3780 && m.yppm == 3780, "BMP resolution");
    p.Require(m.coloursUsed == 2 && m.coloursImportant == 0, "BMP colour counts");
    // Entry 0 must be black and entry 1 white.
    p.Require(m.table[0] == 0 && m.table[1] == 0x00FFFFFF, "BMP colour table");
    p.Require(m.paddingZero, "BMP row padding not zero");
    std::size_t insideCount = std::size_t(std::count(m.white.begin(), m.white.end(), false));
    // More than an eighth of the picture must lie inside the mask, which catches a mask that is
    // all or nearly all outside.
    p.Require(insideCount > n / 8, "mask holds only ", insideCount, " inside pixels");
    return p.Take();
}

std::vector<std::string> CheckStill(const enc::Bytes& bytes, int percent) {
    Problems p(percent == 100 ? std::string("Fernlight") : "Fernlight at " + std::to_string(percent) + " %");
    const int width = ScaledSize(200, percent), height = ScaledSize(250, percent);
    PngInfo png;
    try {
        png = ReadPng(bytes);
    } catch (const std::exception& e) {
        p.Require(false, "unreadable: ", e.what());
        return p.Take();
    }
    // The chunk list must match exactly, so any extra, missing or reordered chunk fails.
    p.Require(png.chunks == std::vector<std::string>{"IHDR", "tEXt", "iTXt", "IDAT", "IEND"}, "chunk order");
    p.Require(png.width == width && png.height == height, "size ", png.width, "x", png.height);
    // Colour type 6 with bit depth 8 is RGBA at four bytes per pixel, as the loop below reads it.
    p.Require(png.bitDepth == 8 && png.colourType == 6 && png.compression == 0 && png.filter == 0 &&
                  png.interlace == 0,
              "IHDR fields");
    std::array<int, 256> alphas{};
    int x0 = png.width, y0 = png.height, x1 = -1, y1 = -1, darkUnderZero = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            const std::uint8_t* px = &png.rgba[(std::size_t(y) * png.width + x) * 4];
            // Counts how often each alpha value occurs, so that the check below can require all
            // 256 values from 0 to 255 to appear.
            ++alphas[px[3]];
            if (px[3] == 0) {
                // A fully transparent pixel still carries a colour. It passes only when every
                // channel is at least 180 and blue is not above red: (250, 245, 200) passes, while
                // (250, 245, 255) and (150, 150, 150) fail.
                if (std::min({px[0], px[1], px[2]}) < 180 || px[2] > px[0]) ++darkUnderZero;
                continue;
            }
            // Box of the pixels with any opacity. With no such pixel it stays inverted (x0 =
            // width, x1 = -1), and the margin check below passes.
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    int missing = int(std::count(alphas.begin(), alphas.end(), 0));
    std::string which;
    for (int a = 0; a < 256; ++a)
        if (alphas[std::size_t(a)] == 0) which += " " + std::to_string(a);
    p.Require(missing == 0, missing, " alpha values never occur:", which);
    p.Require(darkUnderZero == 0, darkUnderZero, " pixels of alpha 0 are not pale yellow or white");
    // The transparent margins round the tree: 6 pixels left and right, 19 above and 20 below
    // at 100 %, as wide in scene units at every scale.
    const int side = 6 * percent / 100, top = 19 * percent / 100, bottom = 20 * percent / 100;
    // The margins are scaled by integer division: at 50 % they are 3, 9 and 10 pixels. The box of
    // visible pixels must keep clear of them on every side.
    p.Require(x0 >= side && x1 <= width - 1 - side && y0 >= top && y1 <= height - 1 - bottom,
              "visible pixels reach ", x0, "..", x1, " x ", y0, "..", y1);
    return p.Take();
}

std::vector<std::string> CheckIcon(const enc::Bytes& ico) {
    Problems p("icon");
    // 38 bytes are the 6-byte directory header and two 16-byte entries, all of which are read
    // before any other length test.
    if (ico.size() < 6 + 32) {
        p.Require(false, "file too short");
        return p.Take();
    }
    // Reserved 0, type 1 for an icon, and a count of 2 images.
    p.Require(Le16(ico, 0) == 0 && Le16(ico, 2) == 1 && Le16(ico, 4) == 2, "icon directory header");
    // Two 24-bit images, 16 and then 32 pixels square, each of a fixed byte length, stored one
    // after the other right after the directory.
    const int sizes[2] = {16, 32};
    const std::uint32_t bytes[2] = {872, 3240};
    std::uint32_t expectOffset = 6 + 32;
    for (int k = 0; k < 2; ++k) {
        std::size_t e = 6 + 16 * std::size_t(k);
        // The width and height bytes hold the size itself; the two zeros are the colour count and
        // the reserved byte.
        p.Require(ico[e] == sizes[k] && ico[e + 1] == sizes[k] && ico[e + 2] == 0 && ico[e + 3] == 0,
                  "entry ", k, " size");
        p.Require(Le16(ico, e + 4) == 1 && Le16(ico, e + 6) == 24, "entry ", k, " planes and bit count");
        std::uint32_t len = Le32(ico, e + 8), off = Le32(ico, e + 12);
        p.Require(len == bytes[k] && off == expectOffset, "entry ", k, " length ", len, " offset ", off);
        // The bitmap header is read only when its 40 bytes lie within the file. Its height is
        // twice the icon size because an icon bitmap counts the colour image and the mask
        // together.
        if (off + 40 <= ico.size()) {
            p.Require(Le32(ico, off) == 40 && int(Le32(ico, off + 4)) == sizes[k] &&
                          int(Le32(ico, off + 8)) == 2 * sizes[k],
                      "image ", k, " header size");
            p.Require(Le16(ico, off + 12) == 1 && Le16(ico, off + 14) == 24 && Le32(ico, off + 16) == 0 &&
                          Le32(ico, off + 32) == 0,
                      "image ", k, " planes, bit count, compression, colours");
        }
        // Each image must start right after the one before: at 38, then at 38 + 872 = 910. The
        // file must end at 910 + 3240 = 4150 bytes.
        expectOffset += bytes[k];
    }
    p.Require(ico.size() == expectOffset, "file size ", ico.size());
    return p.Take();
}

std::vector<std::string> CheckTreeIcon(const enc::Bytes& bytes, int size) {
    Problems p("icon of " + std::to_string(size) + " pixels");
    PngInfo png;
    try {
        png = ReadPng(bytes);
    } catch (const std::exception& e) {
        p.Require(false, "unreadable: ", e.what());
        return p.Take();
    }
    p.Require(png.chunks == std::vector<std::string>{"IHDR", "tEXt", "IDAT", "IEND"}, "chunk order");
    p.Require(png.width == size && png.height == size, "size ", png.width, "x", png.height);
    p.Require(png.bitDepth == 8 && png.colourType == 6 && png.interlace == 0, "IHDR fields");
    // Stops before reading pixels unless the decoded buffer holds exactly size by size RGBA
    // pixels.
    if (png.width != size || png.height != size || png.rgba.size() != std::size_t(size) * size * 4)
        return p.Take();
    int solid = 0, colouredClear = 0, y0 = size, y1 = -1;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* px = &png.rgba[(std::size_t(y) * size + x) * 4];
            if (px[3] == 0) {
                // A scaler that does not premultiply would bleed these colours into the edge.
                if (px[0] || px[1] || px[2]) ++colouredClear;
                continue;
            }
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
            if (px[3] == 255) ++solid;
        }
    // corner 0 to 3 gives (0, 0), (size - 1, 0), (0, size - 1) and (size - 1, size - 1).
    for (int corner = 0; corner < 4; ++corner) {
        const int x = corner % 2 ? size - 1 : 0, y = corner / 2 ? size - 1 : 0;
        p.Require(png.rgba[(std::size_t(y) * size + x) * 4 + 3] == 0, "corner ", x, ",", y, " not clear");
    }
    p.Require(colouredClear == 0, colouredClear, " clear pixels carry a colour");
    // The tree fills the height, and most of what is drawn is solid, not a haze.
    p.Require(y1 - y0 + 1 >= size * 7 / 8, "the drawing spans rows ", y0, "..", y1);
    p.Require(solid >= size * size / 4, "only ", solid, " solid pixels");
    return p.Take();
}

std::vector<std::string> CheckArtwork(const Artwork& a) {
    std::vector<std::string> all;
    auto add = [&](std::vector<std::string> v) { all.insert(all.end(), v.begin(), v.end()); };
    for (const ScaleSet& set : a.sets) {
        add(CheckStill(set.fernlight.png, set.percent));
        // The three animations are paired with AllAnimationRules by position, so this order must
        // match that list's order.
        const Animation* anims[3] = {&set.glimmerlode, &set.quorrisk, &set.vudododoz};
        for (int k = 0; k < 3; ++k)
            add(CheckAnimation(AllAnimationRules()[std::size_t(k)], anims[k]->gif, anims[k]->bmp,
                               set.percent));
    }
    add(CheckIcon(a.icon.ico));
    for (const TreeIcon& t : a.treeIcons) {
        std::vector<std::string> problems = CheckTreeIcon(t.picture.png, t.size);
        // Each tree icon message gets the tree's name in front of its own prefix.
        for (std::string& problem : problems)
            problem = t.tree + " " + problem;
        add(std::move(problems));
    }
    return all;
}

} // namespace art
