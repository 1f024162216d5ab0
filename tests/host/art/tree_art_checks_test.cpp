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
#include "tools/treeart/icons.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The resources directory under TREE_SOURCE_DIR, or under the working directory when the variable
// is unset.
std::string Resources() {
    const char* d = std::getenv("TREE_SOURCE_DIR");
    return std::string(d ? d : ".") + "/resources/";
}

// art::readFile throws on a missing file, so a missing picture fails the test.
Bytes Committed(const std::string& relative) { return art::ReadFile(Resources() + relative); }

// Finds the rules by name. An unknown name throws, so a misspelt tree fails the test instead of
// checking nothing.
const art::AnimationRules& RulesFor(const std::string& name) {
    for (const art::AnimationRules& r : art::AllAnimationRules())
        if (r.name == name) return r;
    throw std::runtime_error("no rules for " + name);
}

// Puts each problem on its own indented line after a failure message.
std::string Joined(const std::vector<std::string>& problems) {
    std::string s;
    for (const std::string& p : problems)
        s += "\n  " + p;
    return s;
}

// ---------------------------------------------------------------- the committed files

TEST(TreeartChecks, CommittedAnimationsAndMasksKeepEveryProperty) {
    // Pins the list to three entries, so a rule dropped from it is noticed rather than silently
    // skipped by the loops.
    ASSERT_EQ(art::AllAnimationRules().size(), 3u);
    for (int percent : art::ScalePercents())
        for (const art::AnimationRules& r : art::AllAnimationRules()) {
            SCOPED_TRACE(r.name + " at " + std::to_string(percent) + " %");
            // CheckAnimation gets the 100 % rules together with the scale; an empty list means
            // every property holds.
            std::vector<std::string> problems = art::CheckAnimation(
                r, Committed(r.name + "/" + art::ScaledName("tree", percent, "gif")),
                Committed(r.name + "/" + art::ScaledName("mask", percent, "bmp")), percent);
            EXPECT_TRUE(problems.empty()) << Joined(problems);
        }
}

TEST(TreeartChecks, CommittedStillPicturesKeepEveryProperty) {
    for (int percent : art::ScalePercents()) {
        SCOPED_TRACE(std::to_string(percent) + " %");
        std::vector<std::string> problems =
            art::CheckStill(Committed("Fernlight/" + art::ScaledName("tree", percent, "png")), percent);
        EXPECT_TRUE(problems.empty()) << Joined(problems);
    }
}

TEST(TreeartChecks, CommittedIconKeepsEveryProperty) {
    std::vector<std::string> problems = art::CheckIcon(Committed("icon/tree.ico"));
    EXPECT_TRUE(problems.empty()) << Joined(problems);
}

TEST(TreeartChecks, CommittedMenuIconsKeepEveryProperty) {
    for (const std::string& tree : art::IconTrees())
        for (int size : art::IconSizes()) {
            SCOPED_TRACE(tree + " at " + std::to_string(size) + " pixels");
            std::vector<std::string> problems =
                art::CheckTreeIcon(Committed("icon/" + art::IconThemePath(tree, size)), size);
            EXPECT_TRUE(problems.empty()) << Joined(problems);
        }
}

// ---------------------------------------------------------------- each check fires

// Mask pixels, rows counted from the top; a set bit is white (outside).
struct Mask {
    // Refers to the caller's bytes, so SetInside changes that file in place.
    Bytes& bmp;
    int width, height;
    // 1-bit rows padded to 32 bits: 182 pixels take 24 bytes.
    std::size_t Stride() const { return std::size_t((width + 31) / 32 * 4); }
    std::size_t At(int x, int y) const {
        // Pixel rows start at byte 62, after the 14-byte file header, the 40-byte info header and
        // a two-entry colour table. Rows are stored bottom-up, so the top-counted row y sits at
        // height - 1 - y.
        return 62 + std::size_t(height - 1 - y) * Stride() + std::size_t(x / 8);
    }
    bool Inside(int x, int y) const {
        // Coordinates off the mask count as outside, so callers can test neighbours at the edges.
        return x >= 0 && y >= 0 && x < width && y < height && !((bmp[At(x, y)] >> (7 - x % 8)) & 1);
    }
    // Clears the pixel's bit, because a set bit means white.
    void SetInside(int x, int y) { bmp[At(x, y)] &= std::uint8_t(~(0x80 >> (x % 8))); }
};

// An outside pixel next to the tree that shows `colour` in the first frame, taken inside.
void TakeGroundInside(const art::AnimationRules& r, const Bytes& gif, Bytes& bmp, enc::Rgb colour) {
    // Scans from the top row and takes the first outside pixel that has an inside neighbour and
    // whose first-frame colour is opaque and equal to colour. At most one pixel changes, and the
    // function throws if no pixel qualifies.
    art::GifInfo g = art::ReadGif(gif);
    Mask m{bmp, r.width, r.height};
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            if (m.Inside(x, y)) continue;
            if (!(m.Inside(x - 1, y) || m.Inside(x + 1, y) || m.Inside(x, y - 1) || m.Inside(x, y + 1)))
                continue;
            // Four bytes per pixel, row-major across the rule's width, with channel 3 as alpha.
            const std::uint8_t* px = &g.screens[0][(std::size_t(y) * r.width + x) * 4];
            if (px[3] == 0 || !(enc::Rgb{px[0], px[1], px[2]} == colour)) continue;
            m.SetInside(x, y);
            return;
        }
    throw std::runtime_error("no ground pixel along the outline");
}

// Frame 0 of an animation with a global table, one pixel inside the mask re-coded as `index`.
Bytes WithFirstFrameIndex(const Bytes& gif, const Bytes& bmp, const art::AnimationRules& r,
                          std::uint8_t index) {
    // Skips the 13-byte header and, when the top bit of byte 10 announces a global colour table,
    // its 3 * 2^(n+1) bytes; with n = 7 that is 768.
    std::size_t pos = 13 + ((gif[10] & 0x80) ? std::size_t(3) << ((gif[10] & 7) + 1) : 0);
    // Each extension is 0x21 and a label, then sub-blocks each led by its length, ended by a zero
    // length.
    while (gif.at(pos) == 0x21) { // extensions before the first frame
        pos += 2;
        while (gif.at(pos) != 0)
            pos += 1 + gif[pos];
        ++pos;
    }
    // Only an image descriptor (0x2C) without a local colour table is handled, so the indices
    // refer to the global table.
    if (gif.at(pos) != 0x2C || (gif.at(pos + 9) & 0x80)) throw std::runtime_error("unexpected first frame");
    // After the 10-byte descriptor come the LZW minimum code size and the data sub-blocks, whose
    // contents are joined into codes.
    const std::size_t lzwStart = pos + 10;
    const int minCode = gif.at(lzwStart);
    Bytes codes;
    std::size_t end = lzwStart + 1;
    while (gif.at(end) != 0) {
        codes.insert(codes.end(), gif.begin() + long(end) + 1, gif.begin() + long(end) + 1 + gif[end]);
        end += 1 + gif[end];
    }
    ++end;
    // Decodes width * height indices, so frame 0 is taken to cover the whole screen.
    Bytes indices = enc::LzwDecode(codes.data(), codes.size(), minCode, std::size_t(r.width) * r.height);
    Bytes maskCopy = bmp;
    Mask m{maskCopy, r.width, r.height};
    // Changes the index two pixels to the right of the first inside pixel on the middle row.
    const int y = r.height / 2;
    int x = 0;
    while (x < r.width && !m.Inside(x, y))
        ++x;
    indices[std::size_t(y) * r.width + x + 2] = index;
    Bytes recoded = enc::LzwEncode(indices.data(), indices.size(), minCode);

    // Keeps everything up to and including the minimum code size byte. The new codes are cut into
    // sub-blocks of at most 255 bytes, each led by its length, and ended with a zero. The rest of
    // the file is appended unchanged.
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
Bytes WithFrameRepeated(const Bytes& gif, std::size_t repeat) {
    // Decodes the file and rebuilds an encoder description frame by frame; a frame without
    // transparency gets transparentIndex -1.
    art::GifInfo g = art::ReadGif(gif);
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
    // Frame repeat + 1 is overwritten with a copy of frame repeat, so the frame count stays the
    // same. With repeat 1, the checker sees frame 2 change nothing.
    out.frames.at(repeat + 1) = out.frames.at(repeat);
    return enc::EncodeGif(out);
}

// Decodes the committed 100 % still, lets change alter its RGBA pixels, and encodes it again with
// the two text entries given here.
Bytes StillWith(const std::function<void(art::PngInfo&)>& change) {
    art::PngInfo p = art::ReadPng(Committed("Fernlight/tree.png"));
    change(p);
    return enc::EncodePngRgba(p.width, p.height, p.rgba,
                              {{"Software", "treeart"}, {"XML:com.adobe.xmp", "<x:xmpmeta/>", true}});
}

// The committed 16-pixel menu icon of Quorrisk, changed, encoded again.
Bytes MenuIconWith(const std::function<void(art::PngInfo&)>& change) {
    art::PngInfo p = art::ReadPng(Committed("icon/hicolor/16x16/apps/quorrisk.png"));
    change(p);
    return enc::EncodePngRgba(p.width, p.height, p.rgba, {{"Software", "treeart"}});
}

struct Broken {
    const char* name;
    // Returns the generator's problems with a broken copy of one committed file.
    std::vector<std::string> (*problems)();
    const char* expected; // a part of one reported problem
};

void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

// Loads the committed animation and mask at percent. change receives rules whose width and height
// are scaled with the same half-up rounding as the files, so Mask and frame indexing fit. The
// result is checked with the unscaled rules, as the committed-file test does.
std::vector<std::string> Animation(
    const char* name, const std::function<void(const art::AnimationRules&, Bytes&, Bytes&)>& change,
    int percent = 100) {
    art::AnimationRules r = RulesFor(name);
    Bytes gif = Committed(r.name + "/" + art::ScaledName("tree", percent, "gif"));
    Bytes bmp = Committed(r.name + "/" + art::ScaledName("mask", percent, "bmp"));
    art::AnimationRules atScale = r;
    atScale.width = (r.width * percent + 50) / 100;
    atScale.height = (r.height * percent + 50) / 100;
    change(atScale, gif, bmp);
    return art::CheckAnimation(r, gif, bmp, percent);
}

// Each entry breaks one property of a copy; expected is matched as a substring of any reported
// problem.
const Broken kBroken[] = {
    {"VudododozFirstFrameWithATransparentPixel",
     [] {
         return Animation("Vudododoz", [](const art::AnimationRules& r, Bytes& gif, Bytes& bmp) {
             // Codes one pixel inside the mask as index 255, which the expected message names as
             // the transparent index.
             gif = WithFirstFrameIndex(gif, bmp, r, 255);
         });
     },
     "frame 0 uses the transparent index"},
    {"VudododozFirstFrameShowsABlackEntry",
     [] {
         return Animation("Vudododoz", [](const art::AnimationRules& r, Bytes& gif, Bytes& bmp) {
             // Global table entry 7 starts at byte 13 + 3 * 7. Zeroing its three bytes makes it
             // black, and a pixel inside the mask is then coded as 7.
             gif[13 + 3 * 7] = gif[13 + 3 * 7 + 1] = gif[13 + 3 * 7 + 2] = 0; // entry 7 made black
             gif = WithFirstFrameIndex(gif, bmp, r, 7);
         });
     },
     "black pixels shown"},
    {"GlimmerlodeMaskTakesInAnUnpaintedCorner",
     [] {
         return Animation("Glimmerlode", [](const art::AnimationRules& r, Bytes&, Bytes& bmp) {
             // Takes pixel 0,0 inside the mask, where the animation leaves it unpainted according
             // to the expected message.
             Mask{bmp, r.width, r.height}.SetInside(0, 0);
         });
     },
     "pixels inside the mask unpainted"},
    {"QuorriskMaskTakesInGroundAlongTheOutline",
     [] {
         return Animation("Quorrisk", [](const art::AnimationRules& r, Bytes& gif, Bytes& bmp) {
             TakeGroundInside(r, gif, bmp, r.ground);
         });
     },
     "pixels of ground colour inside the mask"},
    {"VudododozLightFringeInsideTheOutline",
     [] {
         return Animation("Vudododoz", [](const art::AnimationRules& r, Bytes& gif, Bytes& bmp) {
             // The same change as the Quorrisk case, but on Vudododoz it is expected to be
             // reported as a pale fringe rather than as ground colour.
             TakeGroundInside(r, gif, bmp, r.ground);
         });
     },
     "pale pixels along the outline"},
    {"QuorriskFrameThatChangesNothing",
     [] {
         return Animation("Quorrisk", [](const art::AnimationRules&, Bytes& gif, Bytes&) {
             gif = WithFrameRepeated(gif, 1);
         });
     },
     "frame 2: changes only 0 visible pixels"},
    {"QuorriskAt200MaskTakesInGroundAlongTheOutline",
     [] {
         // At 200 % the message must name the tree and scale and count exactly one pixel, matching
         // the single pixel TakeGroundInside changes.
         return Animation(
             "Quorrisk",
             [](const art::AnimationRules& r, Bytes& gif, Bytes& bmp) {
                 TakeGroundInside(r, gif, bmp, r.ground);
             },
             200);
     },
     "Quorrisk at 200 %: frame 0: 1 pixels of ground colour inside the mask"},
    {"GlimmerlodeAt100CheckedAs200",
     [] {
         // 100 % files checked as 200 % must be reported by their actual screen size, 182x211.
         return art::CheckAnimation(RulesFor("Glimmerlode"), Committed("Glimmerlode/tree.gif"),
                                    Committed("Glimmerlode/mask.bmp"), 200);
     },
     "screen 182x211"},
    {"StillAt100CheckedAs150", [] { return art::CheckStill(Committed("Fernlight/tree.png"), 150); },
     "size 200x250"},
    {"MaskResolutionField",
     [] {
         // Byte 38 is the low byte of the BMP's horizontal resolution; flipping its lowest bit
         // changes that field.
         return Animation("Glimmerlode",
                          [](const art::AnimationRules&, Bytes&, Bytes& bmp) { bmp[38] ^= 1; });
     },
     "BMP resolution"},
    {"MaskPaddingBitSet",
     [] {
         return Animation("Glimmerlode", [](const art::AnimationRules& r, Bytes&, Bytes& bmp) {
             Mask m{bmp, r.width, r.height};
             // With width 182, the last byte of a row covers x 184 to 191, all padding, so its
             // lowest bit lies outside the picture.
             bmp[m.At(0, 5) + m.Stride() - 1] |= 1;
         });
     },
     "BMP row padding not zero"},
    {"StillDarkColourUnderAlphaZero",
     [] {
         return art::CheckStill(StillWith([](art::PngInfo& p) {
             // Makes pixel 0 dark and fully clear; under alpha 0 the check requires pale yellow or
             // white.
             p.rgba[0] = p.rgba[1] = p.rgba[2] = 20;
             p.rgba[3] = 0;
         }));
     },
     "pixels of alpha 0 are not pale yellow or white"},
    {"StillVisibleInTheMargin",
     [] { return art::CheckStill(StillWith([](art::PngInfo& p) { p.rgba[3] = 255; })); },
     "visible pixels reach"},
    {"StillMissingAnAlphaValue",
     [] {
         return art::CheckStill(StillWith([](art::PngInfo& p) {
             // Every alpha of 77 becomes 78, so that value vanishes from the still, and the check
             // reports it as missing.
             for (std::size_t i = 3; i < p.rgba.size(); i += 4)
                 if (p.rgba[i] == 77) p.rgba[i] = 78;
         }));
     },
     "alpha values never occur: 77"},
    {"MenuIconCheckedAsAnotherSize",
     [] { return art::CheckTreeIcon(Committed("icon/hicolor/24x24/apps/fernlight.png"), 32); }, "size 24x24"},
    {"MenuIconCornerDrawn",
     [] {
         // Byte (16 * 16 - 1) * 4 + 3 is the alpha of the last pixel, corner 15,15 of the 16-pixel
         // icon.
         return art::CheckTreeIcon(MenuIconWith([](art::PngInfo& p) { p.rgba[(16 * 16 - 1) * 4 + 3] = 40; }),
                                   16);
     },
     "corner 15,15 not clear"},
    {"MenuIconColourUnderAlphaZero",
     [] { return art::CheckTreeIcon(MenuIconWith([](art::PngInfo& p) { p.rgba[0] = 200; }), 16); },
     "1 clear pixels carry a colour"},
    {"MenuIconFaded",
     [] {
         // Halving every alpha leaves none at 255, and the check reports the icon as having 0
         // solid pixels.
         return art::CheckTreeIcon(MenuIconWith([](art::PngInfo& p) {
                                       for (std::size_t i = 3; i < p.rgba.size(); i += 4)
                                           p.rgba[i] = std::uint8_t(p.rgba[i] / 2);
                                   }),
                                   16);
     },
     "only 0 solid pixels"},
    {"IconEntryBitCount",
     [] {
         Bytes ico = Committed("icon/tree.ico");
         // The icon directory takes 6 bytes. In the first 16-byte entry, the planes field starts
         // at byte 4 and the bit count at byte 6, so this sets the low byte of entry 0's bit count
         // to 32.
         ico[6 + 6] = 32;
         return art::CheckIcon(ico);
     },
     "entry 0 planes and bit count"},
};

class TreeartChecksFire : public ::testing::TestWithParam<Broken> {};

TEST_P(TreeartChecksFire, BrokenCopyIsReported) {
    std::vector<std::string> problems = GetParam().problems();
    // The test passes if any reported problem contains the expected text.
    bool found = false;
    for (const std::string& p : problems)
        found = found || p.find(GetParam().expected) != std::string::npos;
    EXPECT_TRUE(found) << "expected a problem with \"" << GetParam().expected
                       << "\", got:" << Joined(problems);
}

// Names each instance after the broken property.
INSTANTIATE_TEST_SUITE_P(Cases, TreeartChecksFire, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
