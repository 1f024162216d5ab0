#pragma once
// The programs' icons for the desktop's menus and launchers: a small likeness of each tree,
// laid out anew for every size of the icon theme rather than scaled, and simpler where there
// are few pixels. Straight alpha; the edges are smooth, the inside is opaque.
#include "tools/treeart/pictures.h"

#include <string>
#include <vector>

namespace art {

// The sizes of the icon theme's folders, in pixels, smallest first.
const std::vector<int>& IconSizes();

// The programs that have an icon, by their names in resources/.
const std::vector<std::string>& IconTrees();

StillPicture MakeTreeIcon(const std::string& tree, int size);
// Every tree at every size, in the order of IconTrees() and IconSizes(), drawn one by one.
std::vector<TreeIcon> MakeTreeIcons();

// Where the icon lies in an icon theme: "hicolor/16x16/apps/fernlight.png".
std::string IconThemePath(const std::string& tree, int size);

} // namespace art
