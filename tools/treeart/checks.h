#pragma once
// The generator reads back every file it made and checks the properties the programs
// rely on; nothing is written unless all of them hold.
#include "tools/treeart/pictures.h"

#include <string>
#include <vector>

namespace art {

struct AnimationRules {
    std::string name;
    int width, height; // at 100 %; at another scale both are scaled and rounded half up
    int frames, delay;
    std::vector<int> disposal;
    bool globalTable; // otherwise a local table of 256 in every frame
    int backgroundIndex;
    enc::Rgb background; // colour of backgroundIndex (global table only)
    bool transparency;   // index 255, black, in every frame
    bool opaqueGround;   // every pixel of every frame painted
    enc::Rgb ground;     // the ground colour outside the mask, never inside
    int commentLength;   // -1: no comment extension
    bool lastFrameWhole;
};

const std::vector<AnimationRules>& AllAnimationRules();

std::vector<std::string> CheckAnimation(const AnimationRules& rules, const enc::Bytes& gif,
                                        const enc::Bytes& bmp, int percent = 100);
std::vector<std::string> CheckStill(const enc::Bytes& png, int percent = 100);
std::vector<std::string> CheckIcon(const enc::Bytes& ico);
// A menu icon of `size` pixels: an RGBA PNG with clean transparency round a solid tree.
std::vector<std::string> CheckTreeIcon(const enc::Bytes& png, int size);
std::vector<std::string> CheckArtwork(const Artwork& art);

} // namespace art
