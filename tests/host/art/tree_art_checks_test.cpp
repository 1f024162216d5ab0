// The generator's own checks (the properties every picture must keep: each mask covers
// its tree in every frame, no light fringe inside it, no black shown, Vudododoz's first
// frame fully opaque, the header fields of every file) run here over the committed
// pictures in resources/. Each check is also shown to fire: a copy of a committed file
// with one property broken must be reported.
#include "tools/encoders/gif_writer.h"
#include "tools/encoders/lzw.h"
#include "tools/encoders/png_writer.h"
#include "tools/treeart/checks.h"
#include "tools/treeart/decode.h"
#include "tools/treeart/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string resources() {
    const char* d = std::getenv("TREE_SOURCE_DIR");
    return std::string(d ? d : ".") + "/resources/";
}

// art::readFile throws on a missing file, so a missing picture fails the test.
Bytes committed(const std::string& relative) { return art::readFile(resources() + relative); }

const art::AnimationRules& rulesFor(const std::string& name) {
    for (const art::AnimationRules& r : art::animationRules())
        if (r.name == name) return r;
    throw std::runtime_error("no rules for " + name);
}

std::string joined(const std::vector<std::string>& problems) {
    std::string s;
    for (const std::string& p : problems)
        s += "\n  " + p;
    return s;
}

// ---------------------------------------------------------------- the committed files

TEST(TreeartChecks, CommittedAnimationsAndMasksKeepEveryProperty) {
    ASSERT_EQ(art::animationRules().size(), 3u);
    for (int percent : art::scalePercents())
        for (const art::AnimationRules& r : art::animationRules()) {
            SCOPED_TRACE(r.name + " at " + std::to_string(percent) + " %");
            std::vector<std::string> problems = art::checkAnimation(
                r, committed(r.name + "/" + art::scaledName("tree", percent, "gif")),
                committed(r.name + "/" + art::scaledName("mask", percent, "bmp")), percent);
            EXPECT_TRUE(problems.empty()) << joined(problems);
        }
}

TEST(TreeartChecks, CommittedStillPicturesKeepEveryProperty) {
    for (int percent : art::scalePercents()) {
        SCOPED_TRACE(std::to_string(percent) + " %");
        std::vector<std::string> problems =
            art::checkStill(committed("Fernlight/" + art::scaledName("tree", percent, "png")), percent);
        EXPECT_TRUE(problems.empty()) << joined(problems);
    }
}

TEST(TreeartChecks, CommittedIconKeepsEveryProperty) {
    std::vector<std::string> problems = art::checkIcon(committed("icon/tree.ico"));
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

// ---------------------------------------------------------------- each check fires

// Mask pixels, rows counted from the top; a set bit is white (outside).
struct Mask {
    Bytes& bmp;
    int width, height;
    std::size_t stride() const { return std::size_t((width + 31) / 32 * 4); }
    std::size_t at(int x, int y) const {
        return 62 + std::size_t(height - 1 - y) * stride() + std::size_t(x / 8);
    }
    bool inside(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && !((bmp[at(x, y)] >> (7 - x % 8)) & 1);
    }
    void setInside(int x, int y) { bmp[at(x, y)] &= std::uint8_t(~(0x80 >> (x % 8))); }
};

// An outside pixel next to the tree that shows `colour` in the first frame, taken inside.
void takeGroundInside(const art::AnimationRules& r, const Bytes& gif, Bytes& bmp, enc::Rgb colour) {
    art::GifInfo g = art::readGif(gif);
    Mask m{bmp, r.width, r.height};
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            if (m.inside(x, y)) continue;
            if (!(m.inside(x - 1, y) || m.inside(x + 1, y) || m.inside(x, y - 1) || m.inside(x, y + 1)))
                continue;
            const std::uint8_t* px = &g.screens[0][(std::size_t(y) * r.width + x) * 4];
            if (px[3] == 0 || !(enc::Rgb{px[0], px[1], px[2]} == colour)) continue;
            m.setInside(x, y);
            return;
        }
    throw std::runtime_error("no ground pixel along the outline");
}

// Frame 0 of an animation with a global table, one pixel inside the mask re-coded as `index`.
Bytes withFirstFrameIndex(const Bytes& gif, const Bytes& bmp, const art::AnimationRules& r,
                          std::uint8_t index) {
    std::size_t pos = 13 + ((gif[10] & 0x80) ? std::size_t(3) << ((gif[10] & 7) + 1) : 0);
    while (gif.at(pos) == 0x21) { // extensions before the first frame
        pos += 2;
        while (gif.at(pos) != 0)
            pos += 1 + gif[pos];
        ++pos;
    }
    if (gif.at(pos) != 0x2C || (gif.at(pos + 9) & 0x80)) throw std::runtime_error("unexpected first frame");
    const std::size_t lzwStart = pos + 10;
    const int minCode = gif.at(lzwStart);
    Bytes codes;
    std::size_t end = lzwStart + 1;
    while (gif.at(end) != 0) {
        codes.insert(codes.end(), gif.begin() + long(end) + 1, gif.begin() + long(end) + 1 + gif[end]);
        end += 1 + gif[end];
    }
    ++end;
    Bytes indices = enc::lzwDecode(codes.data(), codes.size(), minCode, std::size_t(r.width) * r.height);
    Bytes maskCopy = bmp;
    Mask m{maskCopy, r.width, r.height};
    const int y = r.height / 2;
    int x = 0;
    while (x < r.width && !m.inside(x, y))
        ++x;
    indices[std::size_t(y) * r.width + x + 2] = index;
    Bytes recoded = enc::lzwEncode(indices.data(), indices.size(), minCode);

    Bytes out(gif.begin(), gif.begin() + long(lzwStart) + 1);
    for (std::size_t i = 0; i < recoded.size(); i += 255) {
        std::size_t n = std::min<std::size_t>(255, recoded.size() - i);
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), recoded.begin() + long(i), recoded.begin() + long(i + n));
    }
    out.push_back(0);
    out.insert(out.end(), gif.begin() + long(end), gif.end());
    return out;
}

// The animation re-encoded with frame `repeat` drawn once more in place of the frame after
// it: with disposal 0 that frame changes nothing on screen.
Bytes withFrameRepeated(const Bytes& gif, std::size_t repeat) {
    art::GifInfo g = art::readGif(gif);
    enc::GifImage out;
    out.width = g.width;
    out.height = g.height;
    out.globalTable = g.globalTable;
    out.backgroundIndex = g.backgroundIndex;
    out.comment = g.comments.empty() ? std::string() : g.comments[0];
    for (const art::GifInfo::Frame& f : g.frames) {
        enc::GifFrame e;
        e.left = f.left;
        e.top = f.top;
        e.width = f.width;
        e.height = f.height;
        e.indices = f.indices;
        e.delay = f.delay;
        e.disposal = f.disposal;
        e.transparentIndex = f.hasTransparency ? f.transparentIndex : -1;
        e.localTable = f.localTable;
        out.frames.push_back(std::move(e));
    }
    out.frames.at(repeat + 1) = out.frames.at(repeat);
    return enc::encodeGif(out);
}

Bytes stillWith(const std::function<void(art::PngInfo&)>& change) {
    art::PngInfo p = art::readPng(committed("Fernlight/tree.png"));
    change(p);
    return enc::encodePngRgba(p.width, p.height, p.rgba,
                              {{"Software", "treeart"}, {"XML:com.adobe.xmp", "<x:xmpmeta/>", true}});
}

struct Broken {
    const char* name;
    // Returns the generator's problems with a broken copy of one committed file.
    std::vector<std::string> (*problems)();
    const char* expected; // a part of one reported problem
};

void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

std::vector<std::string> animation(
    const char* name, const std::function<void(const art::AnimationRules&, Bytes&, Bytes&)>& change,
    int percent = 100) {
    art::AnimationRules r = rulesFor(name);
    Bytes gif = committed(r.name + "/" + art::scaledName("tree", percent, "gif"));
    Bytes bmp = committed(r.name + "/" + art::scaledName("mask", percent, "bmp"));
    art::AnimationRules atScale = r;
    atScale.width = (r.width * percent + 50) / 100;
    atScale.height = (r.height * percent + 50) / 100;
    change(atScale, gif, bmp);
    return art::checkAnimation(r, gif, bmp, percent);
}

const Broken kBroken[] = {
    {"VudododozFirstFrameWithATransparentPixel",
     [] {
         return animation("Vudododoz", [](const art::AnimationRules& r, Bytes& gif, Bytes& bmp) {
             gif = withFirstFrameIndex(gif, bmp, r, 255);
         });
     },
     "frame 0 uses the transparent index"},
    {"VudododozFirstFrameShowsABlackEntry",
     [] {
         return animation("Vudododoz", [](const art::AnimationRules& r, Bytes& gif, Bytes& bmp) {
             gif[13 + 3 * 7] = gif[13 + 3 * 7 + 1] = gif[13 + 3 * 7 + 2] = 0; // entry 7 made black
             gif = withFirstFrameIndex(gif, bmp, r, 7);
         });
     },
     "black pixels shown"},
    {"GlimmerlodeMaskTakesInAnUnpaintedCorner",
     [] {
         return animation("Glimmerlode", [](const art::AnimationRules& r, Bytes&, Bytes& bmp) {
             Mask{bmp, r.width, r.height}.setInside(0, 0);
         });
     },
     "pixels inside the mask unpainted"},
    {"QuorriskMaskTakesInGroundAlongTheOutline",
     [] {
         return animation("Quorrisk", [](const art::AnimationRules& r, Bytes& gif, Bytes& bmp) {
             takeGroundInside(r, gif, bmp, r.ground);
         });
     },
     "pixels of ground colour inside the mask"},
    {"VudododozLightFringeInsideTheOutline",
     [] {
         return animation("Vudododoz", [](const art::AnimationRules& r, Bytes& gif, Bytes& bmp) {
             takeGroundInside(r, gif, bmp, r.ground);
         });
     },
     "pale pixels along the outline"},
    {"QuorriskFrameThatChangesNothing",
     [] {
         return animation("Quorrisk", [](const art::AnimationRules&, Bytes& gif, Bytes&) {
             gif = withFrameRepeated(gif, 1);
         });
     },
     "frame 2: changes only 0 visible pixels"},
    {"QuorriskAt200MaskTakesInGroundAlongTheOutline",
     [] {
         return animation(
             "Quorrisk",
             [](const art::AnimationRules& r, Bytes& gif, Bytes& bmp) {
                 takeGroundInside(r, gif, bmp, r.ground);
             },
             200);
     },
     "Quorrisk at 200 %: frame 0: 1 pixels of ground colour inside the mask"},
    {"GlimmerlodeAt100CheckedAs200",
     [] {
         return art::checkAnimation(rulesFor("Glimmerlode"), committed("Glimmerlode/tree.gif"),
                                    committed("Glimmerlode/mask.bmp"), 200);
     },
     "screen 182x211"},
    {"StillAt100CheckedAs150", [] { return art::checkStill(committed("Fernlight/tree.png"), 150); },
     "size 200x250"},
    {"MaskResolutionField",
     [] {
         return animation("Glimmerlode",
                          [](const art::AnimationRules&, Bytes&, Bytes& bmp) { bmp[38] ^= 1; });
     },
     "BMP resolution"},
    {"MaskPaddingBitSet",
     [] {
         return animation("Glimmerlode", [](const art::AnimationRules& r, Bytes&, Bytes& bmp) {
             Mask m{bmp, r.width, r.height};
             bmp[m.at(0, 5) + m.stride() - 1] |= 1;
         });
     },
     "BMP row padding not zero"},
    {"StillDarkColourUnderAlphaZero",
     [] {
         return art::checkStill(stillWith([](art::PngInfo& p) {
             p.rgba[0] = p.rgba[1] = p.rgba[2] = 20;
             p.rgba[3] = 0;
         }));
     },
     "pixels of alpha 0 are not pale yellow or white"},
    {"StillVisibleInTheMargin",
     [] { return art::checkStill(stillWith([](art::PngInfo& p) { p.rgba[3] = 255; })); },
     "visible pixels reach"},
    {"StillMissingAnAlphaValue",
     [] {
         return art::checkStill(stillWith([](art::PngInfo& p) {
             for (std::size_t i = 3; i < p.rgba.size(); i += 4)
                 if (p.rgba[i] == 77) p.rgba[i] = 78;
         }));
     },
     "alpha values never occur: 77"},
    {"IconEntryBitCount",
     [] {
         Bytes ico = committed("icon/tree.ico");
         ico[6 + 6] = 32;
         return art::checkIcon(ico);
     },
     "entry 0 planes and bit count"},
};

class TreeartChecksFire : public ::testing::TestWithParam<Broken> {};

TEST_P(TreeartChecksFire, BrokenCopyIsReported) {
    std::vector<std::string> problems = GetParam().problems();
    bool found = false;
    for (const std::string& p : problems)
        found = found || p.find(GetParam().expected) != std::string::npos;
    EXPECT_TRUE(found) << "expected a problem with \"" << GetParam().expected
                       << "\", got:" << joined(problems);
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeartChecksFire, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
