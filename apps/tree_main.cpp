// The entry point of every tree: the shared shell bound to this program's profile and
// renderer, which the build names in tree_app.h.
#include <windows.h>

#include "shell/entry_win32.h"
#include "tree_app.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    static tree_app::Renderer renderer;
    return shell::RunTree(tree_app::kProfile, renderer);
}
