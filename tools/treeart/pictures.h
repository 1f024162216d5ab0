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

// Each picture drawn at `percent` of its size: the same scene drawn larger, not enlarged.
StillPicture makeFernlight(int percent = 100);
Animation makeGlimmerlode(int percent = 100);
Animation makeQuorrisk(int percent = 100);
Animation makeVudododoz(int percent = 100);
IconPicture makeIcon();

// The display scales the pictures are drawn for, 100 first.
const std::vector<int>& scalePercents();
// "tree.gif" at 100 %, "tree-200.gif" at 200 %.
std::string scaledName(const std::string& stem, int percent, const std::string& extension);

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
    std::vector<OutputFile> files() const;
};

// Draws every set on all cores.
Artwork makeArtwork(const std::vector<int>& percents = scalePercents());

} // namespace art
