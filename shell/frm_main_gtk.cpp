/*
 * Implements the GTK main form. The constructor takes bounds and the popup menu from the form
 * description and connects window callbacks, the Xft DPI setting and monitor changes to handlers
 * that hand drawing, opacity and DPI to the renderer. A primary-button drag goes to the window
 * manager, and the position is saved once the window has rested for kRestMs. Close, a signal and
 * display loss share ending_, so a later ending path does not run after one has begun. Handler
 * errors reach an error box through Guarded.
 */
#include "shell/frm_main_gtk.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>

#include "platform/error.h"
#include "platform/gtk/application.h"
#include "platform/gtk/resources.h"
#include "shell/picture_scale.h"
#include "shell/settings_file_gtk.h"
#include "shell/settings_rules.h"

#ifndef TREE_LINK_BASE
#error "TREE_LINK_BASE must name the base address of the web links"
#endif

namespace shell {

TfrmMain* frmMain = nullptr;

namespace {

// How long the window must keep still after a move handed to the window manager before
// the new place is written: the manager sends no word when the drag ends.
constexpr guint kRestMs = 400;

// Scales a GDK rectangle into left, top, right, bottom: {10, 20, 100, 50} at scale 2 gives {20,
// 40, 220, 140}.
Rect ScaledRect(const GdkRectangle& r, int scale) {
    return Rect{r.x * scale, r.y * scale, (r.x + r.width) * scale, (r.y + r.height) * scale};
}

} // namespace

plat::form::Component LoadFormDescription() {
    plat::gtk::Resource form("frmMain.bin");
    return plat::form::ReadForm(form.Data(), form.Size());
}

int TfrmMain::Dpi() const {
    // gtk-xft-dpi is in 1024ths of a dot per inch, and -1 means the default; DesktopDpi turns it
    // and the window scale into one DPI.
    gint xftDpi = -1;
    g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &xftDpi, nullptr);
    return DesktopDpi(xftDpi, window_.Scale());
}

Desktop CurrentDesktop(int scale) {
    Desktop d;
    GdkDisplay* display = gdk_display_get_default();
    // Without a primary monitor the first one stands in; if there is none at all, primary and
    // workArea keep their default values.
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (!primary) primary = gdk_display_get_monitor(display, 0);
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkRectangle r;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
        d.monitors.push_back(ScaledRect(r, scale));
    }
    if (primary) {
        GdkRectangle r;
        gdk_monitor_get_geometry(primary, &r);
        d.primary = ScaledRect(r, scale);
        gdk_monitor_get_workarea(primary, &r);
        d.workArea = ScaledRect(r, scale);
    }
    return d;
}

int Renderer::NearestPictureSet(const char* prefix, const char* extension, int dpi, bool has100) {
    std::vector<int> scales = plat::gtk::ResourceScales(prefix, extension);
    // With has100, 100 joins the candidates even without such resources, so NearestScale can pick
    // it when it is closest.
    if (has100 && std::find(scales.begin(), scales.end(), 100) == scales.end()) scales.push_back(100);
    return NearestScale(dpi, scales);
}

TfrmMain::TfrmMain(const TreeProfile& profile, Renderer& renderer, plat::form::Component description,
                   bool extraTree)
    : profile_(profile),
      renderer_(renderer),
      description_(std::move(description)),
      window_(description_.Text("Caption", std::string(profile.ClassName))),
      settingsPath_(SettingsFilePath(profile.Program)),
      autostartPath_(AutostartFilePath(profile.Program)),
      extraTree_(extraTree) {
    frmMain = this;
    // Placement asks for the desktop through DesktopNow so tests can replace it; the default reads
    // the live GDK monitors at the window's current scale.
    DesktopNow = [this] { return CurrentDesktop(window_.Scale()); };
    const auto& d = description_;
    // ClientWidth and ClientHeight take precedence over Width and Height; a description with
    // neither gives 0.
    SetBounds(int(d.Int("Left", 0)), int(d.Int("Top", 0)), int(d.Int("ClientWidth", d.Int("Width", 0))),
              int(d.Int("ClientHeight", d.Int("Height", 0))));
    BuildMenu();

    window_.OnDraw = [this](cairo_t* cr, int scale) { renderer_.Draw(*this, cr, scale); };
    window_.OnButtonPress = [this](const GdkEventButton* press) { Pressed(press); };
    window_.OnMoved = [this] { Moved(); };
    window_.OnCloseRequest = [this] { Close(); };
    window_.OnCompositedChanged = [this] {
        UpdateLevelItems();
        renderer_.CompositedChanged(*this);
    };
    window_.OnVisibility = [this](bool visible) { renderer_.VisibilityChanged(*this, visible); };
    // A change of window scale and a change of Xft DPI both end in the renderer's DpiChanged, each
    // with Dpi recomputed.
    window_.OnScaleChanged = [this] { Guarded([this] { renderer_.DpiChanged(*this, Dpi()); }); };
    // Both handler ids are kept so the destructor can disconnect them.
    dpiHandler_ =
        g_signal_connect(gtk_settings_get_default(), "notify::gtk-xft-dpi", G_CALLBACK(XftDpiChanged), this);
    monitorsHandler_ = g_signal_connect(gtk_widget_get_screen(window_.Widget()), "monitors-changed",
                                        G_CALLBACK(MonitorsChanged), this);
    renderer_.Created(*this);
}

TfrmMain::~TfrmMain() {
    // A pending rest timer holds this pointer, so it is removed first.
    if (restTimer_) g_source_remove(restTimer_);
    g_signal_handler_disconnect(gtk_settings_get_default(), dpiHandler_);
    g_signal_handler_disconnect(gtk_widget_get_screen(window_.Widget()), monitorsHandler_);
    renderer_.Destroying(*this);
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::BuildMenu() {
    if (const auto* menu = description_.FindComponent("PopupMenu"))
        AddMenuItems(*this, PopupMenu.Items(), *menu, [](const std::string& text) { return text; });
    FindMenuItems(*this, PopupMenu);
    PopupMenu.AttachTo(window_.Widget());
    UpdateLevelItems();
}

// Without a compositor no opacity can be shown: the levels cannot be chosen, and the
// stored one is kept for the day a compositor runs.
void TfrmMain::UpdateLevelItems() {
    const bool composited = window_.Composited();
    for (auto* item : pmiLevel)
        item->SetEnabled(composited);
}

void TfrmMain::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        plat::gtk::ShowErrorBox(window_.Window(), e.what());
    }
}

void TfrmMain::Show() {
    // Settings are loaded before the window is shown, and a failure there still lets the window
    // appear.
    Guarded([this] { FormShow(this); });
    window_.Show();
}

void TfrmMain::FormShow(TfrmMain*) {
    renderer_.BeforeLoadSettings(*this);
    LoadSettings();
    renderer_.AfterLoadSettings(*this);
}

void TfrmMain::Pressed(const GdkEventButton* press) {
    // A secondary click opens the popup menu and never starts a drag.
    if (press->button == GDK_BUTTON_SECONDARY) {
        PopupMenu.Popup(reinterpret_cast<const GdkEvent*>(press));
        return;
    }
    if (description_.Text("OnMouseDown", "") == "FormMouseDown")
        FormMouseDown(this, press);
    else
        GifMouseDown(this, press);
}

void TfrmMain::FormMouseDown(void*, const GdkEventButton* press) {
    // Only the primary button starts a move; dragging_ lets Moved tell this move from others.
    if (press->button != GDK_BUTTON_PRIMARY) return;
    dragging_ = true;
    window_.BeginMove(press);
}

void TfrmMain::GifMouseDown(void* sender, const GdkEventButton* press) { FormMouseDown(sender, press); }

void TfrmMain::Moved() {
    // Moves outside a drag, such as those made by SetBounds, are not saved here.
    if (!dragging_) return;
    // Each move restarts the wait, so a drag is saved only after it has been still for kRestMs:
    // moves at 0, 100 and 300 ms save at about 700 ms.
    if (restTimer_) g_source_remove(restTimer_);
    restTimer_ = g_timeout_add(
        kRestMs,
        [](gpointer self) -> gboolean {
            auto* form = static_cast<TfrmMain*>(self);
            // The id is cleared first because G_SOURCE_REMOVE ends the source, and the destructor
            // must not remove it again.
            form->restTimer_ = 0;
            form->dragging_ = false;
            form->Guarded([form] { form->SaveSettingsFile(); });
            return G_SOURCE_REMOVE;
        },
        this);
}

void TfrmMain::Resize(int width, int height) {
    // The new size keeps the old centre: going from 200 to 100 wide at left 100 gives left 150,
    // before placement corrects it.
    const Position centred{Left() + (Width() - width) / 2, Top() + (Height() - height) / 2};
    const Position p = CorrectedPlace(centred, DesktopNow());
    SetBounds(p.left, p.top, width, height);
}

void TfrmMain::DesktopChanged() {
    // Until loaded_ is set, monitor changes do not move the window.
    if (!loaded_) return;
    const Position p = CorrectedPlace({Left(), Top()}, DesktopNow());
    if (p.left != Left() || p.top != Top()) SetBounds(p.left, p.top, Width(), Height());
}

void TfrmMain::XftDpiChanged(GObject*, GParamSpec*, gpointer self) {
    auto* form = static_cast<TfrmMain*>(self);
    form->Guarded([form] { form->renderer_.DpiChanged(*form, form->Dpi()); });
}

void TfrmMain::MonitorsChanged(GdkScreen*, gpointer self) { static_cast<TfrmMain*>(self)->DesktopChanged(); }

// canClose is never cleared, so the query only saves; an exception from the save stops the close
// in Close.
void TfrmMain::FormCloseQuery(TfrmMain*, bool&) { SaveSettings(); }

void TfrmMain::Close() {
    // ending_ is set only after a successful query, so a failed save leaves the tree running and
    // it can be closed again.
    if (ending_) return;
    bool canClose = true;
    try {
        FormCloseQuery(this, canClose);
    } catch (const std::exception& e) {
        plat::gtk::ShowErrorBox(window_.Window(), e.what());
        return;
    }
    if (!canClose) return;
    ending_ = true;
    exitStatus_ = 0;
    gtk_main_quit();
}

void TfrmMain::EndBySignal(int) {
    if (ending_) return;
    ending_ = true;
    try {
        SaveSettings();
        exitStatus_ = 0;
    } catch (const std::exception& e) {
        plat::gtk::PrintLine(std::string("cannot save the settings: ") + e.what());
        exitStatus_ = 1;
    }
    // Inside an error box, or before the main loop runs, there is no loop of ours to leave:
    // the settings are saved, so the process ends here.
    if (gtk_main_level() != 1 || g_main_depth() > 1) {
        std::fflush(stderr);
        // _exit skips stdio flushing and destructors, so stderr is flushed by hand first.
        _exit(exitStatus_);
    }
    gtk_main_quit();
}

int TfrmMain::SaveAtDisplayLoss() {
    if (ending_) return exitStatus_;
    ending_ = true;
    try {
        SaveSettings();
        return 0;
    } catch (const std::exception& e) {
        plat::gtk::PrintLine(std::string("the X server went away and the settings could not be saved: ") +
                             e.what());
        return 1;
    }
}

void TfrmMain::OpenLink(std::string_view tag) {
    const std::string address = LinkAddress(TREE_LINK_BASE, tag);
    // The desktop's own handler for web addresses; no window is waited for.
    g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, nullptr, nullptr, nullptr);
}

void TfrmMain::pmiAboutClick(plat::gtk::MenuItem*) { OpenLink(profile_.AboutTag); }
void TfrmMain::pmiDialcraftClick(plat::gtk::MenuItem*) { OpenLink(profile_.DownloadTag); }
void TfrmMain::pmiClockInfoClick(plat::gtk::MenuItem*) { OpenLink(profile_.DownloadTag); }

void TfrmMain::pmiOnTopClick(plat::gtk::MenuItem* sender) {
    // The check mark of pmiOnTop, not the sender, decides the keep-above state.
    window_.SetKeepAbove(pmiOnTop->Checked());
    // A null sender means a direct call, which writes nothing.
    if (sender) Guarded([this] { SaveSettingsFile(); });
}

void TfrmMain::pmiAddClick(plat::gtk::MenuItem*) {
    // The kernel's link to the running program still works after a package upgrade
    // replaced the file; the new tree gets the program's own path as its first word.
    const std::string path = plat::gtk::ExecutablePath();
    // /proc/self/exe is what runs, while argv[0] is the program's own path, through
    // G_SPAWN_FILE_AND_ARGV_ZERO.
    gchar* argv[] = {const_cast<gchar*>("/proc/self/exe"), const_cast<gchar*>(path.c_str()),
                     const_cast<gchar*>("add"), nullptr};
    // As on Windows, a tree that could not be started shows nothing.
    g_spawn_async(nullptr, argv, nullptr,
                  GSpawnFlags(G_SPAWN_FILE_AND_ARGV_ZERO | G_SPAWN_STDIN_FROM_DEV_NULL), nullptr, nullptr,
                  nullptr, nullptr);
}

void TfrmMain::pmiExitClick(plat::gtk::MenuItem*) { Close(); }

void TfrmMain::LevelClick(plat::gtk::MenuItem* sender, int level) {
    renderer_.ApplyLevel(*this, level);
    appliedLevel_ = level;
    if (sender) Guarded([this] { SaveSettingsFile(); });
}

} // namespace shell
