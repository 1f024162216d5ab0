#pragma once
// Contact sheets for judging the pictures: every composed frame of an animation as the
// window shows it (inside the mask only) on a light and on a dark ground, the still tree
// over three wallpapers, the icon, and the menu icons on a light, a dark and a coloured ground.
#include "tools/treeart/pictures.h"

#include <string>

namespace art {

// Writes the sheets as PNG files into `folder`; returns the paths written.
std::vector<std::string> WriteSheets(const Artwork& art, const std::string& folder);
std::vector<std::string> WriteIconSheets(const std::vector<TreeIcon>& icons, const std::string& folder);

} // namespace art
