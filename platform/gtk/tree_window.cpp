#include "platform/gtk/tree_window.h"

#include <gdk/gdkx.h>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace plat::gtk {

namespace {
// A length in root pixels as GTK's logical length at the screen's scale, rounded up so
// that the whole picture fits.
int Logical(int pixels, int scale) { return (pixels + scale - 1) / scale; }
} // namespace

TreeWindow::TreeWindow(const std::string& title) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = Window();
    gtk_window_set_title(w, title.c_str());
    gtk_window_set_decorated(w, FALSE);
    gtk_window_set_skip_taskbar_hint(w, TRUE);
    gtk_window_set_skip_pager_hint(w, TRUE);
    // An ornament never takes the keyboard: not when shown, not when clicked, and so the
    // window switcher passes it by.
    gtk_window_set_accept_focus(w, FALSE);
    gtk_window_set_focus_on_map(w, FALSE);
    gtk_window_stick(w);
    gtk_widget_set_app_paintable(window_, TRUE);
    // Entering is a sign that someone sees the window; visibility changes tell whether other
    // windows cover it all.
    gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK | GDK_STRUCTURE_MASK | GDK_ENTER_NOTIFY_MASK |
                                       GDK_VISIBILITY_NOTIFY_MASK);
    g_signal_connect(window_, "draw", G_CALLBACK(Draw), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(Configured), this);
    g_signal_connect(window_, "button-press-event", G_CALLBACK(Pressed), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(DeleteRequested), this);
    g_signal_connect(window_, "realize", G_CALLBACK(Realized), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(MapChanged), this);
    g_signal_connect(window_, "unmap-event", G_CALLBACK(MapChanged), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(StateChanged), this);
    g_signal_connect(window_, "visibility-notify-event", G_CALLBACK(VisibilityNotified), this);
    // Motion arrives only where the tooltip asks for it; entering always does.
    g_signal_connect(window_, "enter-notify-event", G_CALLBACK(PointerCame), this);
    g_signal_connect(window_, "motion-notify-event", G_CALLBACK(PointerCame), this);
    g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(ScaleNotified), this);
    compositedHandler_ = g_signal_connect(gtk_widget_get_screen(window_), "composited-changed",
                                          G_CALLBACK(ScreenComposited), this);
    ApplyVisual();
}

TreeWindow::~TreeWindow() {
    g_signal_handler_disconnect(gtk_widget_get_screen(window_), compositedHandler_);
    gtk_widget_destroy(window_);
}

int TreeWindow::Scale() const { return gtk_widget_get_scale_factor(window_); }

bool TreeWindow::Composited() const { return gdk_screen_is_composited(gtk_widget_get_screen(window_)); }

void TreeWindow::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width > 0 ? width : 1;
    height_ = height > 0 ? height : 1;
    ApplyGeometry();
}

void TreeWindow::ApplyGeometry() {
    const int scale = Scale();
    const int width = Logical(width_, scale), height = Logical(height_, scale);
    GdkGeometry hints{};
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    // The place is the user's own (stored, or chosen by the rules of a first run): a window
    // manager keeps it as it is, partly off the screen included.
    gtk_window_set_geometry_hints(Window(), nullptr, &hints,
                                  GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE | GDK_HINT_USER_POS));
    gtk_window_resize(Window(), width, height);
    gtk_window_move(Window(), left_ / scale, top_ / scale);
}

void TreeWindow::SetTranslucent(bool on) {
    if (on == translucent_ && gtk_widget_get_realized(window_)) return;
    translucent_ = on;
    if (!gtk_widget_get_realized(window_)) {
        ApplyVisual();
        return;
    }
    // A window keeps the visual it was made with: make it again.
    const bool wasShown = shown_;
    gtk_widget_hide(window_);
    gtk_widget_unrealize(window_);
    ApplyVisual();
    ApplyGeometry();
    if (wasShown) gtk_widget_show(window_);
}

void TreeWindow::ApplyVisual() {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    GdkVisual* visual = translucent_ ? gdk_screen_get_rgba_visual(screen) : nullptr;
    gtk_widget_set_visual(window_, visual ? visual : gdk_screen_get_system_visual(screen));
}

void TreeWindow::SetShape(std::vector<PixelRect> rects) {
    shape_ = std::move(rects);
    ApplyShape();
}

// Both shapes: the bounding shape is what a window manager's frame copies, so a click on a
// transparent pixel reaches the window behind and not the frame.
void TreeWindow::ApplyShape() {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (!gdk || !shape_) return;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk));
    const ::Window xid = gdk_x11_window_get_xid(gdk);
    std::vector<XRectangle> rects;
    rects.reserve(shape_->size());
    for (const PixelRect& r : *shape_)
        if (r.right > r.left && r.bottom > r.top)
            rects.push_back(XRectangle{short(r.left), short(r.top), (unsigned short)(r.right - r.left),
                                       (unsigned short)(r.bottom - r.top)});
    for (int kind : {ShapeBounding, ShapeInput})
        XShapeCombineRectangles(display, xid, kind, 0, 0, rects.data(), int(rects.size()), ShapeSet,
                                Unsorted);
}

void TreeWindow::SetOpacity(std::optional<std::uint8_t> alpha) {
    opacity_ = alpha;
    ApplyOpacity();
}

void TreeWindow::ApplyOpacity() {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (!gdk) return;
    GdkAtom atom = gdk_atom_intern_static_string("_NET_WM_WINDOW_OPACITY");
    if (!opacity_) {
        gdk_property_delete(gdk, atom);
        return;
    }
    // The compositor reads 0 ... 0xFFFFFFFF: the alpha in every byte is exactly alpha / 255.
    const long value = long(0x01010101ul * *opacity_);
    gdk_property_change(gdk, atom, gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(&value), 1);
}

void TreeWindow::SetKeepAbove(bool above) {
    above_ = above;
    gtk_window_set_keep_above(Window(), above);
}

void TreeWindow::SetTooltip(const std::string& text) { gtk_widget_set_tooltip_text(window_, text.c_str()); }

void TreeWindow::SetShowTooltip(bool on) { gtk_widget_set_has_tooltip(window_, on); }

void TreeWindow::Show() {
    shown_ = true;
    ApplyGeometry();
    gtk_widget_show(window_);
}

void TreeWindow::QueueDraw() { gtk_widget_queue_draw(window_); }

void TreeWindow::BeginMove(const GdkEventButton* press) {
    gtk_window_begin_move_drag(Window(), int(press->button), int(press->x_root), int(press->y_root),
                               press->time);
}

gboolean TreeWindow::Draw(GtkWidget*, cairo_t* cr, gpointer self) {
    auto* w = static_cast<TreeWindow*>(self);
    if (w->OnDraw) w->OnDraw(cr, w->Scale());
    return TRUE;
}

gboolean TreeWindow::Configured(GtkWidget*, GdkEventConfigure*, gpointer self) {
    auto* w = static_cast<TreeWindow*>(self);
    // Before it is mapped (made again for another visual, say) the window has no place of
    // its own yet: the one asked for stands.
    if (!w->mapped_) return FALSE;
    // The event's own place may be relative to the manager's frame, or stale: ask where
    // the window lies on the root window now. Moves are rare (a drag), so is the question.
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(w->window_), &x, &y);
    // At a scale of 2 GTK places in logical pixels: a place it reports as the logical
    // rounding of the one asked for is that place, odd root pixels included.
    const int scale = w->Scale();
    const int left = x == w->left_ / scale ? w->left_ : x * scale;
    const int top = y == w->top_ / scale ? w->top_ : y * scale;
    if (left != w->left_ || top != w->top_) {
        w->left_ = left;
        w->top_ = top;
        if (w->OnMoved) w->OnMoved();
    }
    return FALSE;
}

gboolean TreeWindow::Pressed(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* w = static_cast<TreeWindow*>(self);
    if (w->OnSeen) w->OnSeen();
    // The second and third press of a double click arrive as presses of their own first.
    if (event->type == GDK_BUTTON_PRESS && w->OnButtonPress) w->OnButtonPress(event);
    return TRUE;
}

gboolean TreeWindow::DeleteRequested(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<TreeWindow*>(self);
    if (w->OnCloseRequest) w->OnCloseRequest();
    return TRUE; // never destroyed by GTK: the tree ends by its own close path
}

void TreeWindow::Realized(GtkWidget*, gpointer self) {
    auto* w = static_cast<TreeWindow*>(self);
    w->ApplyShape();
    w->ApplyOpacity();
    gtk_window_set_keep_above(w->Window(), w->above_);
}

void TreeWindow::VisibilityFrom(bool before) {
    const bool now = Visible();
    if (now != before && OnVisibility) OnVisibility(now);
}

gboolean TreeWindow::MapChanged(GtkWidget*, GdkEvent* event, gpointer self) {
    auto* w = static_cast<TreeWindow*>(self);
    const bool before = w->Visible();
    w->mapped_ = event->type == GDK_MAP;
    // An unmapped window has no visibility; the server tells it again once mapped.
    w->obscured_ = false;
    // A window made again keeps its place: the manager may have put it elsewhere.
    if (w->mapped_) {
        gtk_window_move(w->Window(), w->left_ / w->Scale(), w->top_ / w->Scale());
        w->ApplyShape();
    }
    w->VisibilityFrom(before);
    return FALSE;
}

gboolean TreeWindow::StateChanged(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* w = static_cast<TreeWindow*>(self);
    const bool before = w->Visible();
    w->iconified_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    w->VisibilityFrom(before);
    return FALSE;
}

gboolean TreeWindow::VisibilityNotified(GtkWidget*, GdkEventVisibility* event, gpointer self) {
    auto* w = static_cast<TreeWindow*>(self);
    const bool before = w->Visible();
    const bool was = w->obscured_;
    w->obscured_ = event->state == GDK_VISIBILITY_FULLY_OBSCURED;
    w->VisibilityFrom(before);
    if (was && !w->obscured_ && w->OnSeen) w->OnSeen();
    return FALSE;
}

gboolean TreeWindow::PointerCame(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<TreeWindow*>(self);
    if (w->OnSeen) w->OnSeen();
    return FALSE;
}

void TreeWindow::ScreenComposited(GdkScreen*, gpointer self) {
    auto* w = static_cast<TreeWindow*>(self);
    if (w->OnCompositedChanged) w->OnCompositedChanged();
}

void TreeWindow::ScaleNotified(GObject*, GParamSpec*, gpointer self) {
    auto* w = static_cast<TreeWindow*>(self);
    w->ApplyGeometry();
    if (w->OnScaleChanged) w->OnScaleChanged();
}

} // namespace plat::gtk
