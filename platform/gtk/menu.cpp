/*
 * Keeps a tree of menu items whose check marks live in each item's mark_ and change only through
 * the marks functions, applied to the item's siblings; GTK widgets mirror those marks. PopupMenu
 * owns the root item and builds the widgets once, at the first Popup, so items should be added
 * before then. After any mark change, the parent copies its children's marks to their check
 * widgets with the menu's copying_ flag set. Activated returns at once while that flag is set, so
 * signals raised by the copy run no handler.
 */
#include "platform/gtk/menu.h"

namespace plat::gtk {

// Returns pointers to the marks of the parent's children, in order, and sets index to this item's
// place among them (2 for the third child). An item without a parent, such as the root, is its own
// only sibling at index 0.
std::vector<marks::MarkState*> MenuItem::Siblings(std::size_t& index) {
    std::vector<marks::MarkState*> siblings;
    if (!parent_) {
        index = 0;
        siblings.push_back(&mark_);
        return siblings;
    }
    for (const auto& child : parent_->children_) {
        if (child.get() == this) index = siblings.size();
        siblings.push_back(&child->mark_);
    }
    return siblings;
}

void MenuItem::SetChecked(bool checked) {
    std::size_t index = 0;
    const auto siblings = Siblings(index);
    marks::SetChecked(siblings, index, checked);
    // The whole sibling group is copied, because the radio rule may have cleared another item's
    // mark.
    if (parent_) parent_->CopyMarksToWidgets();
}

void MenuItem::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (widget_) gtk_widget_set_sensitive(widget_, enabled);
}

MenuItem& MenuItem::Add(std::unique_ptr<MenuItem> child) {
    child->parent_ = this;
    child->menu_ = menu_;
    children_.push_back(std::move(child));
    return *children_.back();
}

MenuItem* MenuItem::Find(std::string_view name) {
    if (Name == name) return this;
    for (const auto& child : children_)
        if (MenuItem* found = child->Find(name)) return found;
    return nullptr;
}

void MenuItem::Click() {
    std::size_t index = 0;
    const auto siblings = Siblings(index);
    marks::Choose(siblings, index);
    if (parent_) parent_->CopyMarksToWidgets();
    if (OnClick) OnClick(*this);
}

void MenuItem::CopyMarksToWidgets() {
    if (!menu_) return;
    // Saving and restoring the flag, instead of clearing it, keeps an outer copy's guard in place
    // when copies nest.
    const bool before = menu_->copying_;
    menu_->copying_ = true;
    for (const auto& child : children_)
        if (child->widget_ && GTK_IS_CHECK_MENU_ITEM(child->widget_))
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(child->widget_), child->mark_.checked);
    menu_->copying_ = before;
}

void MenuItem::Activated(GtkMenuItem*, gpointer self) {
    auto* item = static_cast<MenuItem*>(self);
    // GTK has already flipped a check item; our own marks decide, and they are copied back.
    if (item->menu_->copying_) return;
    item->Click();
}

void MenuItem::BuildWidget(PopupMenu& menu) {
    menu_ = &menu;
    if (Separator()) {
        widget_ = gtk_separator_menu_item_new();
    } else if (Checkable() && children_.empty()) {
        widget_ = gtk_check_menu_item_new_with_label(caption_.c_str());
        gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(widget_), mark_.radioItem);
    } else {
        widget_ = gtk_menu_item_new_with_label(caption_.c_str());
    }
    if (default_) {
        // The default item is drawn bold, as the Windows menus draw theirs.
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget_));
        if (GTK_IS_LABEL(label)) {
            // The caption is escaped so that characters such as < or & show as text instead of
            // being parsed as markup.
            gchar* markup = g_markup_printf_escaped("<b>%s</b>", caption_.c_str());
            gtk_label_set_markup(GTK_LABEL(label), markup);
            g_free(markup);
        }
    }
    gtk_widget_set_sensitive(widget_, enabled_);
    if (!children_.empty()) {
        GtkWidget* submenu = gtk_menu_new();
        for (const auto& child : children_) {
            child->BuildWidget(menu);
            gtk_menu_shell_append(GTK_MENU_SHELL(submenu), child->widget_);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget_), submenu);
        // This runs after the children have widgets, since only existing check widgets are set.
        CopyMarksToWidgets();
    } else if (!Separator()) {
        // Only leaves that are not separators get a handler; an item with a submenu just opens it.
        g_signal_connect(widget_, "activate", G_CALLBACK(Activated), this);
    }
}

PopupMenu::PopupMenu() { root_.menu_ = this; }

PopupMenu::~PopupMenu() {
    if (!widget_) return;
    gtk_widget_destroy(widget_);
    // Build sank the floating reference, so the menu holds one: destroy closes the widget and
    // unref releases it.
    g_object_unref(widget_);
}

void PopupMenu::Build() {
    // The widgets are made only once, so an item added after the first popup gets no widget.
    if (widget_) return;
    widget_ = gtk_menu_new();
    g_object_ref_sink(widget_);
    for (const auto& child : root_.children_) {
        child->BuildWidget(*this);
        gtk_menu_shell_append(GTK_MENU_SHELL(widget_), child->widget_);
    }
    root_.CopyMarksToWidgets();
    gtk_widget_show_all(widget_);
    if (attach_) gtk_menu_attach_to_widget(GTK_MENU(widget_), attach_, nullptr);
}

void PopupMenu::Popup(const GdkEvent* trigger) {
    Build();
    gtk_menu_popup_at_pointer(GTK_MENU(widget_), trigger);
}

} // namespace plat::gtk
