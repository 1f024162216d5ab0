#include "tools/treeart/icons.h"

#include "tools/encoders/png_writer.h"
#include "tools/treeart/layout.h"
#include "tools/treeart/noise.h"
#include "tools/treeart/render.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace art {
namespace {

enum class Kind { Fernlight, Glimmerlode, Quorrisk, Vudododoz };

Kind KindOf(const std::string& tree) {
    if (tree == "Fernlight") return Kind::Fernlight;
    if (tree == "Glimmerlode") return Kind::Glimmerlode;
    if (tree == "Quorrisk") return Kind::Quorrisk;
    if (tree == "Vudododoz") return Kind::Vudododoz;
    throw std::invalid_argument("treeart: no icon for \"" + tree + "\"");
}

// Every icon is one scene on a square of kUnits, the size of the programs' own pictures, so
// that the needles, the presents and the snowman are drawn as there; a smaller icon is that
// scene drawn smaller. Where pixels are few, the star, the baubles and the pot grow a little
// against the tree, the tree has fewer tiers and the needles lose their finer scallops, so
// that each icon still reads as its tree.
constexpr double kUnits = 256;

Scene IconScene(Kind kind, int size) {
    const bool tiny = size <= 24, small = size <= 48;
    // Positions are given on a 64-unit grid; pixels(n) is n pixels of this icon in units.
    auto px = [](double u) { return u * kUnits / 64; };
    auto pixels = [size](double n) { return n * kUnits / size; };
    Scene s;
    s.width = s.height = int(kUnits);

    const bool quorrisk = kind == Kind::Quorrisk;
    FirSpec f;
    f.cx = quorrisk ? px(29) : px(32);
    // A small tree stands on a pixel's centre line, so that its star has a middle column.
    if (tiny) f.cx = pixels(std::floor(f.cx / pixels(1)) - 0.5);
    f.apex = px(tiny ? 12 : 11);
    f.base = px(quorrisk ? 49 : 50);
    f.halfWidth = px(quorrisk ? 23 : 27);
    f.tiers = tiny ? 3 : small ? 4 : 5;
    f.trunkHalf = std::max(px(3.4), pixels(1.0));
    f.trunkBottom = px(quorrisk ? 58 : 55);
    f.seed = 5 + std::uint32_t(kind);
    BuildFir(s, f);
    for (Tier& t : s.tiers) {
        if (tiny) {
            // Tiers that start lower under the one above, with tips that hang: the outline
            // steps, as a fir's does, even at 16 pixels.
            t.scallops = 2;
            t.scallopDepth *= 0.45;
            t.droop *= 1.6;
        } else if (small) {
            t.scallops = std::min(t.scallops, 4);
            t.scallopDepth *= 0.7;
        }
    }

    if (tiny)
        for (std::size_t i = 1; i < s.tiers.size(); ++i)
            s.tiers[i].top = s.tiers[i - 1].base - 0.62 * (s.tiers[i].base - s.tiers[i - 1].base);
    const double starOuter = std::max(px(7.6), tiny ? pixels(3.1) : 0.0);
    // A small star's middle row is a row of pixels too.
    const double starY = tiny ? pixels(3.5) : px(8.4);
    s.star = Star{f.cx, starY, starOuter, starOuter * 0.44, std::max(px(0.7), pixels(0.25)), false};

    if (!quorrisk) {
        s.hasPot = true;
        const Col body = kind == Kind::Glimmerlode ? Col{40, 76, 168}
                         : kind == Kind::Fernlight ? Col{168, 30, 40}
                                                   : Col{160, 28, 38};
        const Col band = kind == Kind::Glimmerlode ? Col{226, 196, 120} : Col{236, 190, 84};
        s.pot = Pot{px(52), px(62), px(tiny ? 11 : 9.5), px(tiny ? 9 : 7.5), body, band};
    } else {
        s.hasDrift = true;
        s.driftX0 = px(4);
        s.driftX1 = px(60);
        s.driftTop = px(52.5);
        s.driftBottom = px(62.5);
        // A present at the tree's foot; at the larger sizes a second one and a snowman.
        s.presents.push_back(Present{px(5), px(tiny ? 47 : 48.5), px(tiny ? 20 : 17.5), px(60),
                                     px(tiny ? 3 : 3.2), kRed, Col{240, 204, 96}});
        if (!tiny) s.presents.push_back(Present{px(19), px(54), px(27), px(61), px(2.4), kBlue, kSilver});
        if (size >= 32) {
            s.hasSnowman = true;
            s.snowman = Snowman{px(51), px(61), px(6.8), px(5), px(3.8)};
        }
    }

    // Decorations: a few baubles that survive at 16 pixels, more as the icon grows.
    if (tiny) {
        const double r = pixels(size == 16 ? 1.05 : 1.4);
        const double c = f.cx;
        s.baubles = {{c - px(9), px(38), r, kRed}, {c + px(8), px(43.5), r, kGold}};
        if (size == 24) s.baubles.push_back({c + px(2), px(28), r * 0.9, kBlue});
    } else {
        const std::vector<Col> colours =
            kind == Kind::Glimmerlode ? std::vector<Col>{kRed, kSilver, kBlue, kGold}
            : kind == Kind::Quorrisk  ? std::vector<Col>{kSilver, kRed, kGold, kBlue}
                                      : std::vector<Col>{kRed, kBlue, kGold, kSilver};
        PlaceBaubles(s, colours, std::max(px(2.2), pixels(1.6)), 2, 61 + std::uint32_t(kind));
    }
    s.lightMode = LightMode::Steady;
    s.haloRadius = std::max(px(4.5), pixels(1.6));
    if (!tiny) {
        switch (kind) {
        case Kind::Glimmerlode:
            ScatterLights(s, size >= 64 ? 10 : 5, {kWarmWhite, kLightBlue, kLightRed, kLightAmber},
                          std::max(px(1.5), pixels(0.9)), 9);
            break;
        case Kind::Vudododoz:
            LightsOnGarland(s,
                            s.Garland(px(16), px(48), 2.6, 0.7, 0.2, std::max(px(5.5), pixels(3.0)), px(1.2)),
                            {kWarmWhite, kLightAmber}, std::max(px(1.5), pixels(0.9)));
            break;
        default: break;
        }
        for (Light& l : s.lights)
            l.steady = 1;
        if (size >= 128)
            BeadsOnGarland(s, s.Garland(px(15), px(49), 2.6, 0.7, 0.2, px(2.0), px(1.2)), px(1.0));
    }
    if (kind == Kind::Vudododoz) {
        // Snow in front of the needles, standing still. Where pixels are few, a few flakes
        // stand where no bauble is, each centred on a pixel, so that it shows as one white dot.
        auto onPixel = [&](double u) { return pixels(std::floor(u / pixels(1)) + 0.5); };
        if (tiny) {
            for (const auto& [dx, y] :
                 {std::pair{8.0, 27.0}, {-10.0, 31.0}, {2.0, 37.0}, {-4.0, 46.0}, {14.0, 42.0}}) {
                Flake fl;
                fl.x = onPixel(f.cx + px(dx));
                fl.yTop = fl.yBottom = onPixel(px(y));
                fl.r = pixels(1.1);
                s.flakes.push_back(fl);
            }
        } else {
            Rng rng(77);
            for (int i = 0, count = small ? 6 : 11; i < count; ++i) {
                Flake fl;
                fl.x = f.cx + rng.Range(-0.7, 0.7) * px(22);
                fl.yTop = fl.yBottom = px(rng.Range(20, 46));
                fl.r = std::max(px(1.6), pixels(1.1));
                s.flakes.push_back(fl);
            }
        }
    }
    s.Prepare();
    return s;
}

} // namespace

const std::vector<std::string>& IconTrees() {
    static const std::vector<std::string> trees = {"Fernlight", "Glimmerlode", "Quorrisk", "Vudododoz"};
    return trees;
}

std::vector<TreeIcon> MakeTreeIcons() {
    std::vector<TreeIcon> icons;
    for (const std::string& tree : IconTrees())
        for (int size : IconSizes())
            icons.push_back({tree, size, MakeTreeIcon(tree, size)});
    return icons;
}

const std::vector<int>& IconSizes() {
    static const std::vector<int> sizes = {16, 24, 32, 48, 64, 128, 256};
    return sizes;
}

std::string IconThemePath(const std::string& tree, int size) {
    std::string program = tree;
    for (char& c : program)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string edge = std::to_string(size);
    return "hicolor/" + edge + "x" + edge + "/apps/" + program + ".png";
}

StillPicture MakeTreeIcon(const std::string& tree, int size) {
    const Kind kind = KindOf(tree);
    const Scene s = IconScene(kind, size);
    FrameState fs = s.Frame(0);
    for (FrameState::FlakeAt& f : fs.flakes)
        f.alpha = 1;
    // Drawn at the icon's size with sub-samples enough for the finest needles, so that
    // a small icon shows their mean colour, not a speckle of them.
    Raster r(size, size, size / kUnits);
    const int grid = std::max(kSuper, int(std::ceil(kUnits / size)));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            RenderPixel(s, x, y, &fs, r, grid);
    RefineEdges(s, &fs, r, std::max(16, grid));
    const int n = size * size;
    const bool tiny = size <= 24;

    // A darker rim, one pixel wide up to 48 pixels and wider beyond, keeps the outline
    // crisp on a light menu; brighter colours keep the tree readable on a dark one.
    const double rimWidth = std::max(1.0, size / 48.0);
    std::vector<double> outside(std::size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        outside[std::size_t(i)] = r.coverage[std::size_t(i)] < 0.5 ? 1.0 : 0.0;
    std::vector<double> nearOut = Blur(outside, size, size, rimWidth, 1);

    // Fernlight glows: warm light round the star and, where there are pixels enough for it
    // not to read as a blur, round the whole tree.
    std::vector<double> glow(std::size_t(n), 0.0);
    if (kind == Kind::Fernlight) {
        std::vector<double> aura = Blur(r.coverage, size, size, std::max(1.0, size / 24.0), 3);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const std::size_t i = std::size_t(y) * size + x;
                const double tree = tiny ? 0.0 : 0.42 * std::pow(std::max(0.0, aura[i] - 0.03) / 0.97, 1.1);
                const double d = std::hypot((x + 0.5) / r.scale - s.star.x, (y + 0.5) / r.scale - s.star.y);
                const double star =
                    0.8 *
                    std::pow(1 - Smoothstep(s.star.outer * 0.6, s.star.outer * (tiny ? 1.7 : 2.1), d), 1.6);
                glow[i] = 1 - (1 - tree) * (1 - star);
            }
    }

    // At 16 pixels the tiers' lower edges are drawn as a line of shadow, so that the tree
    // still shows its tiers.
    std::vector<bool> underTier(std::size_t(n), false);
    if (size <= 16)
        for (int y = 1; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double ux = (x + 0.5) / r.scale;
                const int here = s.TierAt(ux, (y + 0.5) / r.scale), above = s.TierAt(ux, (y - 0.5) / r.scale);
                underTier[std::size_t(y) * size + x] = here > 0 && above >= 0 && above < here;
            }

    StillPicture p;
    p.width = p.height = size;
    p.rgba.resize(std::size_t(n) * 4);
    const Col glowColour{255, 226, 140};
    const double lift = tiny ? 1.22 : size <= 48 ? 1.12 : 1.05;
    for (int i = 0; i < n; ++i) {
        const std::size_t u = std::size_t(i);
        // Where pixels are few, a harder outline.
        const double cov = tiny ? Clamp01((r.coverage[u] - 0.5) * 1.5 + 0.5) : r.coverage[u];
        Col c = r.colour[u] * lift;
        if (cov > 0 && (outside[u] > 0 || nearOut[u] > 0)) c = c * 0.74;
        if (underTier[u]) c = c * 0.7;
        const double alpha = cov + (1 - cov) * glow[u];
        if (alpha > 0) c = (c * cov + glowColour * ((1 - cov) * glow[u])) * (1.0 / alpha);
        const std::uint8_t a = ToByte(alpha * 255);
        if (a == 0) c = Col{};
        p.rgba[u * 4 + 0] = ToByte(c.r);
        p.rgba[u * 4 + 1] = ToByte(c.g);
        p.rgba[u * 4 + 2] = ToByte(c.b);
        p.rgba[u * 4 + 3] = a;
    }
    p.png = enc::EncodePngRgba(size, size, p.rgba, {{"Software", "Orvella treeart", false}});
    return p;
}

} // namespace art
