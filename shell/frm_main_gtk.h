#pragma once
// The main form every native Linux tree shares: built from the form description, it
// carries the popup menu and its commands, dragging, the show sequence and the close
// paths, and hands drawing and opacity to the program's renderer.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/form/form.h"
#include "platform/gtk/menu.h"
#include "platform/gtk/tree_window.h"
#include "shell/menu_description.h"
#include "shell/opacity.h"
#include "shell/placement.h"
#include "shell/profile_gtk.h"
#include "shell/renderer_gtk.h"

namespace shell {

// The desktop of the display the tree runs on, in root-window pixels.
Desktop CurrentDesktop(int scale);

class TfrmMain {
public:
    // Builds the form from its description and its window (hidden), and runs the
    // renderer's creation step. `extraTree`: started with "add".
    TfrmMain(const TreeProfile& profile, Renderer& renderer, plat::form::Component description,
             bool extraTree);
    ~TfrmMain();
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    const plat::form::Component& Description() const { return description_; }
    const TreeProfile& Profile() const { return profile_; }
    plat::gtk::TreeWindow& Window() { return window_; }

    // Root-window pixels.
    int Left() const { return window_.Left(); }
    int Top() const { return window_.Top(); }
    int Width() const { return window_.Width(); }
    int Height() const { return window_.Height(); }
    void SetBounds(int left, int top, int width, int height) { window_.SetBounds(left, top, width, height); }
    void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
    void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
    // A new size while running (a new set of pictures): the tree keeps its centre and
    // stays on the desktop by the rule of a stored position.
    void Resize(int width, int height);
    bool Composited() const { return window_.Composited(); }
    // The DPI the pictures are chosen for: the desktop's font DPI from XSETTINGS, or GDK's
    // scale of the screen, whichever is more.
    int Dpi() const;

    // Components of the description.
    plat::gtk::PopupMenu PopupMenu;
    plat::gtk::MenuItem* pmiAbout = nullptr;
    plat::gtk::MenuItem* pmiDialcraft = nullptr;
    plat::gtk::MenuItem* pmiClockInfo = nullptr;
    std::array<plat::gtk::MenuItem*, kLevels> pmiLevel{}; // the items of kLevelItems
    plat::gtk::MenuItem* pmiOnTop = nullptr;
    plat::gtk::MenuItem* pmiStartUp = nullptr;
    plat::gtk::MenuItem* pmiAdd = nullptr;
    plat::gtk::MenuItem* pmiExit = nullptr;

    // Event handlers; the sender is null when they are called directly.
    void FormShow(TfrmMain* sender);
    void FormMouseDown(void* sender, const GdkEventButton* press);
    void GifMouseDown(void* sender, const GdkEventButton* press);
    void FormCloseQuery(TfrmMain* sender, bool& canClose);
    void pmiAboutClick(plat::gtk::MenuItem* sender);
    void pmiDialcraftClick(plat::gtk::MenuItem* sender);
    void pmiClockInfoClick(plat::gtk::MenuItem* sender);
    void pmiOnTopClick(plat::gtk::MenuItem* sender);
    void pmiAddClick(plat::gtk::MenuItem* sender);
    void pmiExitClick(plat::gtk::MenuItem* sender);
    // The click handler of the Transparent item of a level: the renderer applies it.
    void LevelClick(plat::gtk::MenuItem* sender, int level);

    // Reads the settings file and the autostart entry, places the window, marks the menu
    // and applies the level and the on-top state. Prints a line for each bad value.
    void LoadSettings();
    // Writes the settings file, then the autostart entry by the mark of "StartUp".
    // Throws plat::Error with the system's reason when a write fails.
    void SaveSettings();
    // Writes the settings file alone: after a menu change and when a drag has ended.
    void SaveSettingsFile();

    // The show sequence, then the window appears.
    void Show();
    // Runs the close query; the tree ends when it saved, and reports the error and keeps
    // running when it did not.
    void Close();
    // A signal asks the tree to end: it saves and ends, with status 1 when the save failed.
    void EndBySignal(int signal);
    // The X server is gone: saves from what the tree knows without asking it, and returns
    // the exit status.
    int SaveAtDisplayLoss();
    int ExitStatus() const { return exitStatus_; }

    const std::string& SettingsPath() const { return settingsPath_; }
    const std::string& AutostartPath() const { return autostartPath_; }

    // The desktop placement works with; tests may set another.
    std::function<Desktop()> DesktopNow;

private:
    void BuildMenu();
    void OpenLink(std::string_view tag);
    void Pressed(const GdkEventButton* press);
    void Moved();
    void DesktopChanged();
    void UpdateLevelItems();
    // Runs a handler at the boundary of an event: an error is shown in the error box.
    void Guarded(const std::function<void()>& handler);
    static void XftDpiChanged(GObject*, GParamSpec*, gpointer self);
    static void MonitorsChanged(GdkScreen*, gpointer self);

    const TreeProfile& profile_;
    Renderer& renderer_;
    plat::form::Component description_;
    plat::gtk::TreeWindow window_;
    std::string settingsPath_, autostartPath_;
    bool extraTree_ = false;
    int appliedLevel_ = -1; // the opacity level applied last, -1 before any
    bool loaded_ = false;
    bool dragging_ = false; // a move handed to the window manager, not yet at rest
    guint restTimer_ = 0;
    gulong dpiHandler_ = 0, monitorsHandler_ = 0;
    int exitStatus_ = 0;
    bool ending_ = false;
};

// The one main form of the program.
extern TfrmMain* frmMain;

// The form description inside the program.
plat::form::Component LoadFormDescription();

} // namespace shell
