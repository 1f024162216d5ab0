// The entry point of every native Linux tree: the shared shell bound to this program's
// profile and renderer, which the build names in tree_app_gtk.h.
#include "shell/entry_gtk.h"
#include "tree_app_gtk.h"

int main(int argc, char** argv) {
    static tree_app::Renderer renderer;
    return shell::RunTree(tree_app::kProfile, renderer, argc, argv);
}
