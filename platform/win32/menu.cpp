/*
 * Keeps a tree of MenuItem objects mirrored in system popup menus. An item that has children owns
 * an HMENU holding them, in the same order as its items_. Each setter stores its field and then
 * rewrites the item's entry in the parent's menu by position. Checking and clicking hand the mark
 * states of all siblings to the marks functions, so group rules may change other items, and then
 * resync every sibling. PopupMenu holds a root item whose menu exists from the start. It shows
 * that menu, gets back the chosen command id and finds the item by searching the tree.
 */
#include "platform/win32/menu.h"

#include <atomic>

namespace plat {

namespace {
// Shared by every item in the process and atomic, so items made on any thread get distinct ids.
// Ids start at 100 and rise by one per item.
std::atomic<UINT> g_nextId{100};
} // namespace

MenuItem::MenuItem() : id_(g_nextId++) {}

MenuItem::~MenuItem() {
    // Sub-items go first; a menu that joined its parent's menu is destroyed with it.
    items_.clear();
}

// Each setter reaches the screen only through Sync, which does nothing while the item has no
// parent menu.
void MenuItem::SetCaption(std::wstring caption) {
    caption_ = std::move(caption);
    Sync();
}
void MenuItem::SetDefault(bool v) {
    default_ = v;
    Sync();
}
void MenuItem::SetEnabled(bool v) {
    enabled_ = v;
    Sync();
}
void MenuItem::SetRadioItem(bool v) {
    mark_.radioItem = v;
    Sync();
}

// Without a parent only this item's flag changes. With one, the marks rules may uncheck or check
// siblings, so all of them are resynced. No OnClick runs.
void MenuItem::SetChecked(bool v) {
    if (!parent_) {
        mark_.checked = v;
        return;
    }
    std::vector<marks::MarkState*> siblings;
    for (auto& item : parent_->items_)
        siblings.push_back(&item->mark_);
    marks::SetChecked(siblings, size_t(Index()), v);
    SyncSiblings();
}

// A root item has no siblings and only toggles when it auto-checks. The handler runs last, so it
// sees the new check state.
void MenuItem::Click() {
    if (parent_) {
        std::vector<marks::MarkState*> siblings;
        for (auto& item : parent_->items_)
            siblings.push_back(&item->mark_);
        marks::Choose(siblings, size_t(Index()));
        SyncSiblings();
    } else if (mark_.autoCheck) {
        mark_.checked = !mark_.checked;
    }
    if (OnClick) OnClick(*this);
}

// Returns the position in the parent's items_, which is also the position in the parent's system
// menu, or -1 for a root or an item not found.
int MenuItem::Index() const {
    if (!parent_) return -1;
    for (size_t i = 0; i < parent_->items_.size(); ++i)
        if (parent_->items_[i].get() == this) return int(i);
    return -1;
}

MenuItem& MenuItem::Add(std::wstring caption) {
    auto item = std::make_unique<MenuItem>();
    item->caption_ = std::move(caption);
    return Add(std::move(item));
}

// The first child creates this item's menu. If this item already sits in a parent menu, Sync puts
// the new submenu into that entry and ownership passes to the parent menu. Otherwise ownedMenu_
// keeps it until this item is itself added somewhere.
MenuItem& MenuItem::Add(std::unique_ptr<MenuItem> item) {
    if (!submenu_) {
        ownedMenu_.reset(::CreatePopupMenu());
        submenu_ = ownedMenu_.get();
        // This item now opens a submenu. Once it sits in its parent's menu, that menu owns
        // the submenu and destroys it with itself.
        if (parent_ && parent_->submenu_) {
            Sync();
            ownedMenu_.release();
        }
    }
    item->parent_ = this;
    MenuItem& ref = *item;
    items_.push_back(std::move(item));
    MENUITEMINFOW mii{};
    ref.Fill(mii);
    ::InsertMenuItemW(submenu_, UINT(items_.size() - 1), TRUE, &mii);
    // The system menu now owns the item's submenu and destroys it with this one.
    if (ref.ownedMenu_) ref.ownedMenu_.release();
    // The default is applied by position, as well as through MFS_DEFAULT in Fill.
    if (ref.default_) ::SetMenuDefaultItem(submenu_, UINT(items_.size() - 1), TRUE);
    return ref;
}

// Depth-first, this item before its children. When names repeat, the first in that order wins.
MenuItem* MenuItem::Find(const std::string& name) {
    if (Name == name) return this;
    for (auto& item : items_)
        if (MenuItem* found = item->Find(name)) return found;
    return nullptr;
}

MenuItem* MenuItem::FindCommand(UINT id) {
    if (id_ == id) return this;
    for (auto& item : items_)
        if (MenuItem* found = item->FindCommand(id)) return found;
    return nullptr;
}

// The item's whole state is rewritten every time. hSubMenu is null for an item without children.
void MenuItem::Fill(MENUITEMINFOW& mii) {
    mii = MENUITEMINFOW{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    if (IsSeparator()) {
        mii.fType = MFT_SEPARATOR;
        // A separator carries no caption string.
        mii.fMask &= ~UINT(MIIM_STRING);
    } else {
        mii.fType = mark_.radioItem ? MFT_RADIOCHECK : 0;
        mii.dwTypeData = const_cast<wchar_t*>(caption_.c_str());
    }
    mii.fState = (mark_.checked ? MFS_CHECKED : MFS_UNCHECKED) | (enabled_ ? MFS_ENABLED : MFS_DISABLED) |
                 (default_ ? MFS_DEFAULT : 0);
    mii.wID = id_;
    mii.hSubMenu = submenu_;
}

// Roots and items whose parent has no menu yet have no entry to update.
void MenuItem::Sync() {
    if (!parent_ || !parent_->submenu_) return;
    MENUITEMINFOW mii{};
    Fill(mii);
    ::SetMenuItemInfoW(parent_->submenu_, UINT(Index()), TRUE, &mii);
}

void MenuItem::SyncSiblings() {
    if (!parent_) return;
    for (auto& item : parent_->items_)
        item->Sync();
}

// The root's menu exists before any item is added, so Handle is never null. With no parent, it
// stays owned by ownedMenu_.
PopupMenu::PopupMenu() {
    root_.ownedMenu_.reset(::CreatePopupMenu());
    root_.submenu_ = root_.ownedMenu_.get();
}

void PopupMenu::Popup(int x, int y, HWND owner) {
    // The owner must be in the foreground, or the menu would not close when the user
    // clicks elsewhere.
    ::SetForegroundWindow(owner);
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and TPM_NONOTIFY sends no
    // menu messages to the owner.
    UINT id = UINT(
        ::TrackPopupMenuEx(Handle(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, owner, nullptr));
    ::PostMessageW(owner, WM_NULL, 0, 0);
    // 0 means the menu closed with nothing chosen.
    if (id == 0) return;
    if (MenuItem* item = root_.FindCommand(id)) item->Click();
}

} // namespace plat
