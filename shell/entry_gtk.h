#pragma once
// The program entry every native Linux tree shares: the X display, the main form from its
// description, then the main loop until the form has closed.
#include "shell/profile_gtk.h"
#include "shell/renderer_gtk.h"

namespace shell {

// Returns the process exit status.
int RunTree(const TreeProfile& profile, Renderer& renderer, int argc, char** argv);

} // namespace shell
