// LoadSettings and SaveSettings of the native Linux trees: the settings file and the
// autostart entry, read at the first show and written at every close. They keep the order
// and the rules of the Windows programs: what was done before a failing step stays done.
#include <cstdio>

#include "platform/gtk/application.h"
#include "platform/gtk/desktop_entry.h"
#include "shell/frm_main_gtk.h"
#include "shell/settings_file_gtk.h"
#include "shell/settings_rules.h"

namespace shell {

void TfrmMain::LoadSettings() {
    const SettingsRead read = ReadSettingsFile(profile_.Program, settingsPath_);
    for (const std::string& line : read.warnings) {
        std::fputs((line + "\n").c_str(), stderr);
    }
    std::fflush(stderr);
    const StoredSettings& stored = read.values;
    if (stored.onTop) pmiOnTop->SetChecked(*stored.onTop);

    // Placement uses the size the form has now; the renderer may change it afterwards.
    const Desktop desktop = DesktopNow();
    bool firstRun = false;
    if (extraTree_) {
        const Position p = RandomPlace(desktop, Width(), Height(), [](int range) {
            return range > 0 ? int(g_random_int_range(0, range)) : 0;
        });
        SetBounds(p.left, p.top, Width(), Height());
    } else if (stored.position) {
        const Position p = CorrectedPlace(*stored.position, desktop);
        SetBounds(p.left, p.top, Width(), Height());
    } else {
        const Position p = FirstRunPlace(desktop, Width(), Height());
        SetBounds(p.left, p.top, Width(), Height());
        // A place that could not be read is no first run: registering it for log-on would
        // bring back an autostart the user had turned off.
        firstRun = !stored.positionBad;
    }
    loaded_ = true;

    if (firstRun)
        plat::desktop::WriteAutostartEntry(autostartPath_, profile_.ClassName, profile_.Program,
                                           plat::gtk::ExecutablePath());
    pmiStartUp->SetChecked(plat::desktop::AutostartEnabled(autostartPath_));

    const int level = stored.level;
    if (level >= 0 && level < kLevels) {
        pmiLevel[size_t(level)]->SetChecked(true); // clears the other marks of the group
        LevelClick(nullptr, level);
    }
    pmiOnTopClick(nullptr);
}

void TfrmMain::SaveSettingsFile() {
    std::array<bool, kLevels> marked{};
    for (int n = 0; n < kLevels; ++n)
        marked[size_t(n)] = pmiLevel[size_t(n)]->Checked();
    SettingsToSave values;
    values.onTop = pmiOnTop->Checked();
    values.level = LevelToSave(marked, appliedLevel_);
    values.left = Left();
    values.top = Top();
    WriteSettingsFile(settingsPath_, values);
}

void TfrmMain::SaveSettings() {
    SaveSettingsFile();
    if (pmiStartUp->Checked())
        plat::desktop::WriteAutostartEntry(autostartPath_, profile_.ClassName, profile_.Program,
                                           plat::gtk::ExecutablePath());
    else
        plat::desktop::RemoveAutostartEntry(autostartPath_);
}

} // namespace shell
