#pragma once
// Popup menus on GTK 3 that keep the check marks by the same rules as the Windows
// programs (platform/menu_marks.h): choosing an item with AutoCheck inverts its mark and
// then runs its handler, marking a radio item clears the others of its group, choosing
// the marked radio item clears it and still runs its handler, and a mark set from code
// runs no handler. GTK's own radio items stay marked when chosen and its check items run
// their handlers when marked from code, so the marks live here, the items are plain
// check items (drawn as radio items where they are), and their state is copied to GTK
// with our handling held off.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/menu_marks.h"

namespace plat::gtk {

class PopupMenu;

class MenuItem {
public:
    std::string Name;
    std::function<void(MenuItem& sender)> OnClick;

    void SetCaption(std::string caption) { caption_ = std::move(caption); }
    const std::string& Caption() const { return caption_; }
    void SetDefault(bool on) { default_ = on; }
    void SetAutoCheck(bool on) { mark_.autoCheck = on; }
    void SetRadioItem(bool on) { mark_.radioItem = on; }
    void SetGroupIndex(int index) { mark_.groupIndex = index; }
    bool RadioItem() const { return mark_.radioItem; }

    bool Checked() const { return mark_.checked; }
    // As code sets it: the radio rule applies, no handler runs.
    void SetChecked(bool checked);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    MenuItem& Add(std::unique_ptr<MenuItem> child);
    const std::vector<std::unique_ptr<MenuItem>>& Items() const { return children_; }
    // This item or one below it with that name, or nullptr.
    MenuItem* Find(std::string_view name);

    // What the user's choice does: the marks, then the handler.
    void Click();

    GtkWidget* Widget() const { return widget_; }

private:
    friend class PopupMenu;
    bool Separator() const { return caption_ == "-"; }
    bool Checkable() const { return mark_.autoCheck || mark_.radioItem || mark_.checked; }
    std::vector<marks::MarkState*> Siblings(std::size_t& index);
    void BuildWidget(PopupMenu& menu);
    void CopyMarksToWidgets();
    static void Activated(GtkMenuItem* widget, gpointer self);

    std::string caption_;
    bool default_ = false, enabled_ = true;
    marks::MarkState mark_;
    MenuItem* parent_ = nullptr;
    PopupMenu* menu_ = nullptr;
    std::vector<std::unique_ptr<MenuItem>> children_;
    GtkWidget* widget_ = nullptr;
};

class PopupMenu {
public:
    PopupMenu();
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    MenuItem& Items() { return root_; }
    MenuItem* Find(std::string_view name) { return root_.Find(name); }

    // The window the menu belongs to, once the items are all added.
    void AttachTo(GtkWidget* attach) { attach_ = attach; }
    // Opens the menu at the pointer, for the event that asked for it. The GTK menu is made
    // from the items at the first popup: until then the items keep their marks alone, and
    // a tree that is never right-clicked never pays for the widgets.
    void Popup(const GdkEvent* trigger);

private:
    friend class MenuItem;
    void Build();

    MenuItem root_;
    GtkWidget* attach_ = nullptr;
    GtkWidget* widget_ = nullptr;
    bool copying_ = false; // our own changes to GTK's marks, which run no handler
};

} // namespace plat::gtk
