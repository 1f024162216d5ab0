/*
 * Runs one tree on GTK. It opens the display, builds the main form, wires signal and display-loss
 * handling to it and shows it, then returns the form's exit status once the main loop ends.
 */
#include "shell/entry_gtk.h"

#include <exception>
#include <memory>
#include <string_view>

#include "platform/gtk/application.h"
#include "shell/frm_main_gtk.h"
#include "shell/settings_rules.h"

namespace shell {

int RunTree(const TreeProfile& profile, Renderer& renderer, int argc, char** argv) {
    if (!plat::gtk::OpenDisplay(argc, argv, profile.Program, profile.ClassName)) return 1;
    const bool extraTree = argc > 1 && IsExtraTree(std::string_view(argv[1]));
    std::unique_ptr<TfrmMain> form;
    try {
        form = std::make_unique<TfrmMain>(profile, renderer, LoadFormDescription(), extraTree);
    } catch (const std::exception& e) {
        // Without its form the program has nothing to show.
        plat::gtk::ShowErrorBox(nullptr, e.what());
        return 1;
    }
    plat::gtk::OnEndSignals([&form](int signal) { form->EndBySignal(signal); });
    plat::gtk::OnDisplayLost([&form] { return form->SaveAtDisplayLoss(); });
    form->Show();
    gtk_main();
    // The status is read before the form is destroyed; its destructor disconnects its GTK handlers
    // and tells the renderer.
    const int status = form->ExitStatus();
    form.reset();
    return status;
}

} // namespace shell
