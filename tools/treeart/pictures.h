#pragma once
// The pictures the deliverables carry, drawn and encoded.
#include "tools/encoders/byte_writer.h"
#include "tools/treeart/animation.h"

#include <string>
#include <vector>

namespace art {

struct StillPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba; // straight alpha, rows top-down
    enc::Bytes png;
};

struct IconPicture {
    enc::Bytes ico;
    std::vector<std::vector<enc::Rgb>> colour; // 16 and 32
    std::vector<std::vector<bool>> transparent;
};

// A program's menu icon at one size of the icon theme (tools/treeart/icons.h).
struct TreeIcon {
    std::string tree; // Fernlight ...
    int size = 0;
    StillPicture picture;
};

// Each picture drawn at `percent` of its size: the same scene drawn larger, not enlarged.
StillPicture MakeFernlight(int percent = 100);
Animation MakeGlimmerlode(int percent = 100);
Animation MakeQuorrisk(int percent = 100);
Animation MakeVudododoz(int percent = 100);
IconPicture MakeIcon();

// The display scales the pictures are drawn for, 100 first.
const std::vector<int>& ScalePercents();
// "tree.gif" at 100 %, "tree-200.gif" at 200 %.
std::string ScaledName(const std::string& stem, int percent, const std::string& extension);

struct OutputFile {
    std::string path; // relative to the output folder, with '/' separators
    enc::Bytes bytes;
};

// The pictures of the four trees at one scale.
struct ScaleSet {
    int percent = 100;
    StillPicture fernlight;
    Animation glimmerlode, quorrisk, vudododoz;
};

struct Artwork {
    std::vector<ScaleSet> sets; // in the order asked for
    IconPicture icon;
    std::vector<TreeIcon> treeIcons; // every tree at every size of the icon theme
    std::vector<OutputFile> Files() const;
};

// Draws every set on all cores.
Artwork MakeArtwork(const std::vector<int>& percents = ScalePercents());

} // namespace art
