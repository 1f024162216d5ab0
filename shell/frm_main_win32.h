#pragma once
// The main form every tree shares: built from the form description, it carries the
// popup menu and its commands, dragging, the show sequence and the close path, and
// hands drawing and opacity to the program's renderer.
#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/form/form.h"
#include "platform/win32/form.h"
#include "platform/win32/menu.h"
#include "shell/menu_description.h"
#include "shell/placement.h"
#include "shell/profile.h"
#include "shell/renderer.h"
#include "shell/settings_rules.h"

namespace shell {

class TfrmMain : public plat::Form {
public:
    // Builds the form from its description and creates its window (which runs the
    // renderer's creation step).
    TfrmMain(const TreeProfile& profile, Renderer& renderer, plat::form::Component description);
    ~TfrmMain() override;

    const plat::form::Component& Description() const { return description_; }

    // Components of the description.
    plat::PopupMenu PopupMenu;
    plat::MenuItem* pmiAbout = nullptr;
    plat::MenuItem* pmiDialcraft = nullptr;
    plat::MenuItem* pmiClockInfo = nullptr;
    std::array<plat::MenuItem*, kLevels> pmiLevel{}; // the items of kLevelItems
    plat::MenuItem* pmiOnTop = nullptr;
    plat::MenuItem* pmiStartUp = nullptr;
    plat::MenuItem* pmiAdd = nullptr;
    plat::MenuItem* pmiExit = nullptr;

    // Event handlers; the sender is null when they are called directly.
    void FormShow(plat::Form* sender);
    void FormMouseDown(void* sender, plat::MouseButton button, WPARAM shift, int x, int y);
    void GifMouseDown(void* sender, plat::MouseButton button, WPARAM shift, int x, int y);
    void FormCloseQuery(plat::Form* sender, bool& canClose);
    void pmiAboutClick(plat::MenuItem* sender);
    void pmiDialcraftClick(plat::MenuItem* sender);
    void pmiClockInfoClick(plat::MenuItem* sender);
    void pmiOnTopClick(plat::MenuItem* sender);
    void pmiAddClick(plat::MenuItem* sender);
    void pmiExitClick(plat::MenuItem* sender);

    void LoadSettings();
    void SaveSettings();

    // Handlers of the description, for components a renderer builds (the view "Gif"):
    // the mouse-down handler of that name and the popup menu of that name, or empty.
    using MouseDownHandler = std::function<void(void* sender, plat::MouseButton, WPARAM, int, int)>;
    MouseDownHandler MouseDownNamed(std::string_view name);
    plat::PopupMenu* PopupMenuNamed(std::string_view name);

    // Takes the size width x height at a new DPI, placed in the rectangle the system
    // suggested so that the point under the cursor stays under it.
    void PlaceAtNewScale(const Rect& suggested, int width, int height);

    // The click handler of the Transparent item of a level (bound by the names of
    // kLevelItems): the renderer applies the level.
    void LevelClick(int level);
    void LevelClick(plat::MenuItem*, int level) { LevelClick(level); }

protected:
    void CreateParams(plat::CreateParams& params) override;
    void DoCreate() override;
    void DoShow() override;
    void DoCloseQuery(bool& canClose) override;
    void DoDestroy() override;
    void Paint(plat::Canvas& canvas) override;
    void MouseDown(plat::MouseButton button, WPARAM keys, int x, int y) override;
    void DpiChanged(UINT dpi, const RECT& suggested) override;

private:
    void BuildMenu();
    void OpenLink(std::string_view tag);

    const TreeProfile& profile_;
    Renderer& renderer_;
    plat::form::Component description_;
    int appliedLevel_ = -1; // the opacity level applied last, -1 before any
    bool hasOnShow_ = false, hasOnCloseQuery_ = false, hasOnMouseDown_ = false;
};

// The one main form of the program.
extern TfrmMain* frmMain;

// The form description compiled into the executable (RCDATA "TFRMMAIN").
plat::form::Component LoadFormDescription();

// The measures that placement uses: the work area's extents and the primary screen.
Measures CurrentMeasures();
// The rectangles of all attached monitors, in virtual-screen pixels.
std::vector<Rect> CurrentMonitors();

} // namespace shell
