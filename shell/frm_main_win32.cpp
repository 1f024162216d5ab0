/*
 * Builds the program's one main window from a form description read out of the executable's
 * resources, binds its popup menu and named handlers, and hands creation, painting, destruction,
 * DPI changes and opacity levels to a Renderer. The constructor reads bounds, caption, blending
 * and which event names the description binds, then builds the menu, and only after that creates
 * the window. Showing the form loads settings between two renderer hooks, and a close query saves
 * them. Menu commands open web links, start another process, change z-order or apply a level. The
 * screen measures and monitor rectangles that placement uses are also read here.
 */
#include "shell/frm_main_win32.h"

#include <functional>
#include <map>

#include "platform/error.h"
#include "platform/win32/application.h"
#include "platform/win32/dpi.h"
#include "platform/win32/resource_stream.h"
#include "platform/win32/system_library.h"
#include "platform/win32/text.h"
#include "shell/picture_scale.h"
#include "shell/placement.h"

#ifndef TREE_LINK_BASE
#error "TREE_LINK_BASE must name the base address of the web links"
#endif

namespace shell {

TfrmMain* frmMain = nullptr;

namespace {

// Reads a text property of the description, empty when it is absent, and widens it for the Win32
// calls.
std::wstring Text(const plat::form::Component& c, std::string_view property) {
    return plat::Widen(c.Text(property, ""));
}

} // namespace

plat::form::Component LoadFormDescription() {
    plat::ResourceStream stream(L"TFRMMAIN");
    return plat::form::ReadForm(stream.Memory(), stream.Size());
}

Measures CurrentMeasures() {
    Measures m;
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    m.workWidth = work.right - work.left;
    m.workHeight = work.bottom - work.top;
    m.screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    m.screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    return m;
}

// Callback for EnumDisplayMonitors: data carries the vector, each monitor's rectangle is appended,
// and returning TRUE lets enumeration go on.
static BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT r, LPARAM data) {
    reinterpret_cast<std::vector<Rect>*>(data)->push_back({r->left, r->top, r->right, r->bottom});
    return TRUE;
}

std::vector<Rect> CurrentMonitors() {
    std::vector<Rect> monitors;
    ::EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

TfrmMain::TfrmMain(const TreeProfile& profile, Renderer& renderer, plat::form::Component description)
    : plat::Form(plat::Widen(description.className.empty() ? "TfrmMain" : description.className)),
      profile_(profile),
      renderer_(renderer),
      description_(std::move(description)) {
    // Set first, so the global names this form throughout everything below, window creation
    // included.
    frmMain = this;
    // ClientWidth and ClientHeight take precedence over Width and Height; with neither, that side
    // is 0.
    const auto& d = description_;
    // A form without frame: its client size is its size.
    SetBounds(int(d.Int("Left", 0)), int(d.Int("Top", 0)), int(d.Int("ClientWidth", d.Int("Width", 0))),
              int(d.Int("ClientHeight", d.Int("Height", 0))));
    SetCaption(Text(d, "Caption"));
    // The alpha value is set before blending is switched on; it is 255 when the description gives
    // none.
    SetAlphaBlendValue(BYTE(d.Int("AlphaBlendValue", 255)));
    SetAlphaBlend(d.Bool("AlphaBlend", false));
    // Each handler runs only when the description binds that exact name; any other name leaves the
    // event unhandled.
    hasOnShow_ = d.Text("OnShow", "") == "FormShow";
    hasOnCloseQuery_ = d.Text("OnCloseQuery", "") == "FormCloseQuery";
    hasOnMouseDown_ = d.Text("OnMouseDown", "") == "FormMouseDown";

    // BuildMenu may throw plat::Error for an unknown handler or a missing item, and then no window
    // is created.
    BuildMenu();
    if (d.Text("PopupMenu", "") == "PopupMenu") SetPopupMenu(&PopupMenu);
    CreateHandle();
}

TfrmMain::~TfrmMain() {
    Destroy();
    // Cleared only while the global still names this form, so a newer form stays registered.
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::BuildMenu() {
    if (const auto* menu = description_.FindComponent("PopupMenu"))
        AddMenuItems(*this, PopupMenu.Items(), *menu,
                     [](const std::string& text) { return plat::Widen(text); });
    // Runs even when the description has no PopupMenu component; FindMenuItems throws plat::Error
    // when the level items, pmiOnTop or pmiStartUp are missing.
    FindMenuItems(*this, PopupMenu);
}

void TfrmMain::CreateParams(plat::CreateParams& params) { renderer_.CreateParams(*this, params); }

void TfrmMain::DoCreate() { renderer_.Created(*this); }

void TfrmMain::DoShow() {
    if (hasOnShow_) FormShow(this);
}

void TfrmMain::DoCloseQuery(bool& canClose) {
    if (hasOnCloseQuery_) FormCloseQuery(this, canClose);
}

void TfrmMain::DoDestroy() { renderer_.Destroying(*this); }

void TfrmMain::Paint(plat::Canvas& canvas) { renderer_.Paint(*this, canvas); }

void TfrmMain::MouseDown(plat::MouseButton button, WPARAM keys, int x, int y) {
    if (hasOnMouseDown_) FormMouseDown(this, button, keys, x, y);
}

void TfrmMain::DpiChanged(UINT dpi, const RECT& r) {
    renderer_.DpiChanged(*this, int(dpi), Rect{r.left, r.top, r.right, r.bottom});
}

// The default reaction takes the suggested rectangle as it is, turning right and bottom into a
// size: {100, 50, 740, 530} gives bounds 100, 50, 640 x 480.
void Renderer::DpiChanged(TfrmMain& form, int, const Rect& r) {
    form.SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Chooses among the scales listed under the prefix; with none listed, NearestScale gives 100.
int Renderer::NearestPictureSet(const wchar_t* prefix, int dpi) {
    const std::vector<int> scales = plat::ResourceScales(prefix);
    return NearestScale(dpi, scales);
}

void TfrmMain::PlaceAtNewScale(const Rect& suggested, int width, int height) {
    POINT cursor{};
    // When the cursor position cannot be read, no cursor is passed and the form is centred on the
    // suggested rectangle.
    const bool known = ::GetCursorPos(&cursor) != FALSE;
    const Position at{cursor.x, cursor.y};
    const Position p = shell::PlaceAtNewScale(suggested, width, height, known ? &at : nullptr);
    SetBounds(p.left, p.top, width, height);
}

// The two renderer hooks bracket LoadSettings, so the renderer acts both before and after the
// stored settings apply; the owner change comes last.
void TfrmMain::FormShow(plat::Form*) {
    renderer_.BeforeLoadSettings(*this);
    LoadSettings();
    // No taskbar button: the application window that carries it goes away.
    if (auto* app = plat::Application::Instance()) app->HideTaskbarButton();
    renderer_.AfterLoadSettings(*this);
    // Owned by the desktop, the tree stays when other windows are minimised.
    ::SetWindowLongPtrA(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(::GetDesktopWindow()));
}

TfrmMain::MouseDownHandler TfrmMain::MouseDownNamed(std::string_view name) {
    // The returned function captures this and must not run after the form is gone; an unknown name
    // gives an empty function that the caller has to test.
    if (name == "FormMouseDown")
        return [this](void* s, plat::MouseButton b, WPARAM k, int x, int y) { FormMouseDown(s, b, k, x, y); };
    if (name == "GifMouseDown")
        return [this](void* s, plat::MouseButton b, WPARAM k, int x, int y) { GifMouseDown(s, b, k, x, y); };
    return {};
}

plat::PopupMenu* TfrmMain::PopupMenuNamed(std::string_view name) {
    return name == "PopupMenu" ? &PopupMenu : nullptr;
}

void TfrmMain::FormMouseDown(void*, plat::MouseButton, WPARAM, int, int) {
    ::ReleaseCapture();
    frmMain->Perform(WM_SYSCOMMAND, 0xF012, 0); // move, as if the caption were dragged
}

void TfrmMain::GifMouseDown(void* sender, plat::MouseButton button, WPARAM shift, int x, int y) {
    FormMouseDown(sender, button, shift, x, y);
}

// canClose is left untouched, so this handler never vetoes closing; it only saves the settings.
void TfrmMain::FormCloseQuery(plat::Form*, bool&) { SaveSettings(); }

void TfrmMain::OpenLink(std::string_view tag) {
    std::wstring address = plat::Widen(LinkAddress(TREE_LINK_BASE, tag));
    // The shell and the DLLs it brings are loaded only once a link is opened, from the
    // system folder: most runs never open one.
    using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    // Looked up once, on the first link opened; when the lookup gives null, links are silently not
    // opened.
    static const auto shellExecute = plat::SystemFunctionAs<ShellExecuteFn>(L"shell32.dll", "ShellExecuteW");
    if (shellExecute) shellExecute(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void TfrmMain::pmiAboutClick(plat::MenuItem*) { OpenLink(profile_.AboutTag); }
void TfrmMain::pmiDialcraftClick(plat::MenuItem*) { OpenLink(profile_.DownloadTag); }
void TfrmMain::pmiClockInfoClick(plat::MenuItem*) { OpenLink(profile_.DownloadTag); }

// The item's check mark at the time of the click chooses topmost or not; SWP_NOSIZE and SWP_NOMOVE
// keep the bounds, so only the z-order changes.
void TfrmMain::pmiOnTopClick(plat::MenuItem*) {
    ::SetWindowPos(Handle(), pmiOnTop->Checked() ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE);
}

void TfrmMain::pmiAddClick(plat::MenuItem*) {
    // Wide calls, so that a folder the ANSI code page cannot spell still works.
    std::wstring cmd = ExtraTreeCommandLine(plat::ModuleFileName());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, so it gets the string's own buffer; both
    // handles are closed at once, the new process is not waited for, and a failed start does
    // nothing.
    if (::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
}

void TfrmMain::pmiExitClick(plat::MenuItem*) { Close(); }

void TfrmMain::LevelClick(int level) {
    renderer_.ApplyLevel(*this, level);
    // Recorded only after the renderer has applied the level.
    appliedLevel_ = level;
}

} // namespace shell
