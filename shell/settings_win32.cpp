// LoadSettings and SaveSettings: the tree's values under its settings key and its
// start-up value under the Run key, read at the first show and written at every close
// query. No call is guarded: a registry error ends the method where it happens, and
// what was done before stays done.
#include <cstdint>
#include <exception>

#include "platform/win32/application.h"
#include "platform/win32/registry.h"
#include "platform/win32/runtime.h"
#include "shell/frm_main_win32.h"
#include "shell/placement.h"
#include "shell/settings_rules.h"

namespace shell {

void TfrmMain::LoadSettings() {
    plat::Registry reg;
    reg.OpenKey(std::wstring(profile_.SettingsKey), true);
    if (reg.ValueExists(L"OnTop")) pmiOnTop->SetChecked(reg.ReadInteger(L"OnTop") != 0);

    // Level 1 when nothing is stored; a stored value selects by its low 8 bits, and one
    // outside 0 ... 9 selects none (-1).
    int level = 1;
    if (reg.ValueExists(L"TrVal")) level = StoredLevel(std::uint32_t(reg.ReadInteger(L"TrVal")));

    // Placement uses the size the form has now; the renderer may change it afterwards.
    const Measures m = CurrentMeasures();
    bool firstRun = false;
    if (IsExtraTree(plat::ParamStr(1))) {
        plat::Randomize();
        const Position p = RandomPosition(m, Width(), Height(), plat::Random);
        SetBounds(p.left, p.top, Width(), Height());
    } else if (reg.ValueExists(L"Top") && reg.ValueExists(L"Left")) {
        // Read in this order, and the window moves once, to the stored place or to its
        // correction; a Top read before a failing Left is applied all the same.
        const int top = reg.ReadInteger(L"Top");
        int left = 0;
        try {
            left = reg.ReadInteger(L"Left");
        } catch (const std::exception&) {
            SetTop(top);
            throw;
        }
        const Position p = CorrectStoredPosition({left, top}, m, CurrentMonitors());
        SetBounds(p.left, p.top, Width(), Height());
    } else {
        const Position p = FirstRunPosition(m, Width(), Height());
        SetBounds(p.left, p.top, Width(), Height());
        firstRun = true;
    }

    reg.CloseKey();
    reg.OpenKey(std::wstring(kRunKey), true);
    const std::wstring runName(profile_.RunValueName);
    if (firstRun) reg.WriteString(runName, plat::ModuleFileName());
    pmiStartUp->SetChecked(reg.ValueExists(runName));
    reg.CloseKey();

    if (level >= 0) {
        pmiLevel[size_t(level)]->SetChecked(true); // clears the other marks of the group
        LevelClick(level);
    }
    pmiOnTopClick(nullptr);
}

void TfrmMain::SaveSettings() {
    std::array<bool, kLevels> marked{};
    for (int n = 0; n < kLevels; ++n)
        marked[size_t(n)] = pmiLevel[size_t(n)]->Checked();
    const int index = LevelToSave(marked, appliedLevel_);

    plat::Registry reg;
    reg.OpenKey(std::wstring(profile_.SettingsKey), true);
    reg.WriteInteger(L"OnTop", pmiOnTop->Checked() ? 1 : 0);
    reg.WriteInteger(L"TrVal", index);
    reg.WriteInteger(L"Top", Top());
    reg.WriteInteger(L"Left", Left());
    reg.CloseKey();

    reg.OpenKey(std::wstring(kRunKey), true);
    const std::wstring runName(profile_.RunValueName);
    if (pmiStartUp->Checked())
        reg.WriteString(runName, plat::ModuleFileName());
    else
        reg.DeleteValue(runName); // a missing value is no error
    reg.CloseKey();
}

} // namespace shell
