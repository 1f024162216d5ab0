#pragma once
// The window a tree lies in on an X11 desktop: undecorated, never focused, on every
// workspace, in no taskbar, pager or window switcher, cut to a shape that both draws and
// takes input, and above other windows on request. Positions and sizes are pixels of the
// root window, also at a GDK scale of 2, where GTK's own are logical: the window's
// picture is drawn one to one onto the screen's pixels.
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat::gtk {

struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom lie just outside
};

class TreeWindow {
public:
    explicit TreeWindow(const std::string& title);
    ~TreeWindow();
    TreeWindow(const TreeWindow&) = delete;
    TreeWindow& operator=(const TreeWindow&) = delete;

    GtkWidget* Widget() const { return window_; }
    GtkWindow* Window() const { return GTK_WINDOW(window_); }

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetBounds(int left, int top, int width, int height);
    // GDK's scale of the whole screen: 1, or 2 on a screen of twice the density.
    int Scale() const;

    // Per-pixel alpha through the compositor (an RGBA visual), or a plain opaque window.
    // A change on a window already on screen makes it again with the other visual.
    void SetTranslucent(bool on);
    bool Translucent() const { return translucent_; }
    bool Composited() const;
    // The pixels of the window that draw and take input; none set: the whole window.
    void SetShape(std::vector<PixelRect> rects);
    // The compositor's alpha of the whole window; nullopt: opaque, the property removed.
    void SetOpacity(std::optional<std::uint8_t> alpha);
    void SetKeepAbove(bool above);
    void SetTooltip(const std::string& text);
    void SetShowTooltip(bool on);

    void Show();
    bool Mapped() const { return mapped_; }
    bool Iconified() const { return iconified_; }
    // The X server says other windows cover the whole window. Only known without a
    // compositor: a window the compositor draws never counts as covered.
    bool Obscured() const { return obscured_; }
    void QueueDraw();
    // Hands the move to the window manager, for the press that asked for it.
    void BeginMove(const GdkEventButton* press);

    std::function<void(cairo_t* cr, int scale)> OnDraw;
    std::function<void(const GdkEventButton* press)> OnButtonPress;
    // The window moved, by the window manager or by the program.
    std::function<void()> OnMoved;
    // The window manager asks the window to close; the tree decides.
    std::function<void()> OnCloseRequest;
    std::function<void()> OnCompositedChanged;
    std::function<void()> OnScaleChanged;
    // The window became visible or stopped being visible (mapped, unmapped, iconified,
    // wholly covered or uncovered).
    std::function<void(bool visible)> OnVisibility;
    // A sign that someone sees the window: the pointer came over it or pressed on it, or it
    // came out from under the windows that covered it.
    std::function<void()> OnSeen;

private:
    void ApplyVisual();
    void ApplyGeometry();
    void ApplyShape();
    void ApplyOpacity();
    void ApplyStates();
    bool Visible() const { return mapped_ && !iconified_ && !obscured_; }
    void VisibilityFrom(bool before);
    static gboolean Draw(GtkWidget*, cairo_t* cr, gpointer self);
    static gboolean Configured(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static gboolean Pressed(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean DeleteRequested(GtkWidget*, GdkEvent*, gpointer self);
    static void Realized(GtkWidget*, gpointer self);
    static gboolean MapChanged(GtkWidget*, GdkEvent* event, gpointer self);
    static gboolean StateChanged(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean VisibilityNotified(GtkWidget*, GdkEventVisibility* event, gpointer self);
    static gboolean PointerCame(GtkWidget*, GdkEvent*, gpointer self);
    static void ScreenComposited(GdkScreen*, gpointer self);
    static void ScaleNotified(GObject*, GParamSpec*, gpointer self);

    GtkWidget* window_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 1, height_ = 1;
    bool translucent_ = false;
    bool shown_ = false, mapped_ = false, iconified_ = false, obscured_ = false;
    bool above_ = false;
    std::optional<std::vector<PixelRect>> shape_;
    std::optional<std::uint8_t> opacity_;
    gulong compositedHandler_ = 0;
};

} // namespace plat::gtk
