/*
 * Tests of PopupMenu and MenuItem against the system menus they build. Helpers read an item's
 * state, type and text by position straight from the HMENU, so marks are checked as the user sees
 * them, not only as the items store them. A fixture builds a Transparent submenu of three radio
 * items in group 1 plus an auto-check OnTop item, and records each handler call with the mark the
 * handler saw. Further tests check captions, default, disabled and separator items, command
 * lookup, submenus built before joining a parent, and teardown, where DestroyMenuCalls redirects
 * this executable's import of DestroyMenu to record which menus are destroyed.
 */
#include "platform/win32/menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace plat {
namespace {

// TRUE selects the item by position; the result of GetMenuItemInfoW is not checked, so a position
// with no item reads as state 0 from the zeroed structure.
UINT StateOf(HMENU menu, int pos) {
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_STATE;
    ::GetMenuItemInfoW(menu, UINT(pos), TRUE, &mii);
    return mii.fState;
}

UINT TypeOf(HMENU menu, int pos) {
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE;
    ::GetMenuItemInfoW(menu, UINT(pos), TRUE, &mii);
    return mii.fType;
}

// Text longer than 127 characters is cut off; a failed call leaves the zeroed buffer, an empty
// string.
std::wstring TextOf(HMENU menu, int pos) {
    wchar_t buf[128] = {};
    ::GetMenuStringW(menu, UINT(pos), buf, 128, MF_BYPOSITION);
    return buf;
}

// The Transparent submenu with three levels and two plain auto-check items, as the trees have.
class MenuTest : public testing::Test {
protected:
    // The three levels are captioned "0%", "10%" and "20%"; with level[1] and OnTop marked, both
    // mark strings start as ".X.X".
    void SetUp() override {
        transparent = &menu.Items().Add(L"Transparent");
        for (int i = 0; i < 3; ++i) {
            MenuItem& item = transparent->Add(std::to_wstring(i * 10) + L"%");
            item.SetAutoCheck(true);
            item.SetRadioItem(true);
            item.SetGroupIndex(1);
            // Recording the mark at call time shows whether the mark had already moved when the
            // handler ran.
            item.OnClick = [this, i](MenuItem& sender) { clicks.push_back({i, sender.Checked()}); };
            level[i] = &item;
        }
        level[1]->SetChecked(true);
        onTop = &menu.Items().Add(L"OnTop");
        onTop->SetAutoCheck(true);
        onTop->SetChecked(true);
        // 9 stands for OnTop in clicks, apart from the level indexes 0 to 2.
        onTop->OnClick = [this](MenuItem& sender) { clicks.push_back({9, sender.Checked()}); };
    }

    // What the user sees: the marks in the system menus.
    std::string Marks() {
        std::string out;
        for (int i = 0; i < 3; ++i)
            out.push_back((StateOf(transparent->Handle(), i) & MFS_CHECKED) ? 'X' : '.');
        out.push_back((StateOf(menu.Handle(), 1) & MFS_CHECKED) ? 'X' : '.');
        return out;
    }

    std::string ItemMarks() {
        std::string out;
        for (int i = 0; i < 3; ++i)
            out.push_back(level[i]->Checked() ? 'X' : '.');
        out.push_back(onTop->Checked() ? 'X' : '.');
        return out;
    }

    PopupMenu menu;
    MenuItem* transparent = nullptr;
    MenuItem* level[3] = {};
    MenuItem* onTop = nullptr;
    std::vector<std::pair<int, bool>> clicks; // (item, its mark as the handler saw it)
};

TEST_F(MenuTest, DesignMarksShowInTheSystemMenus) {
    EXPECT_EQ(Marks(), ".X.X");
    EXPECT_EQ(ItemMarks(), ".X.X");
    EXPECT_TRUE(TypeOf(transparent->Handle(), 0) & MFT_RADIOCHECK);
    EXPECT_FALSE(TypeOf(menu.Handle(), 1) & MFT_RADIOCHECK);
    EXPECT_EQ(::GetSubMenu(menu.Handle(), 0), transparent->Handle());
}

// Clicking level 2 moves the group's mark from 1 to 2, giving "..XX", and its handler already sees
// true.
TEST_F(MenuTest, ChoosingARadioItemMovesTheMarkBeforeItsHandlerRuns) {
    level[2]->Click();
    EXPECT_EQ(ItemMarks(), "..XX");
    EXPECT_EQ(Marks(), "..XX");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], std::make_pair(2, true));
}

// Auto-check inverts the marked item, so the group is left with no mark at all: "...X", with the
// handler seeing false.
TEST_F(MenuTest, ChoosingTheMarkedRadioItemClearsItAndStillRunsItsHandler) {
    level[1]->Click();
    EXPECT_EQ(ItemMarks(), "...X");
    EXPECT_EQ(Marks(), "...X");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], std::make_pair(1, false));
}

TEST_F(MenuTest, AutoCheckInvertsThePlainItemBothWays) {
    onTop->Click();
    EXPECT_EQ(Marks(), ".X..");
    onTop->Click();
    EXPECT_EQ(Marks(), ".X.X");
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], std::make_pair(9, false));
    EXPECT_EQ(clicks[1], std::make_pair(9, true));
}

TEST_F(MenuTest, MarksSetFromCodeRunNoHandler) {
    level[0]->SetChecked(true);
    EXPECT_EQ(Marks(), "X..X");
    onTop->SetChecked(false);
    EXPECT_EQ(Marks(), "X...");
    EXPECT_TRUE(clicks.empty());
}

TEST_F(MenuTest, RadioGroupsAreScopedByParentAndGroupIndex) {
    // Radio items of the same group under another parent keep their marks.
    MenuItem& other = menu.Items().Add(L"Other");
    MenuItem& a = other.Add(L"a");
    a.SetRadioItem(true);
    a.SetGroupIndex(1);
    a.SetChecked(true);
    // Marking level[0] clears level[1] in group 1 under Transparent, but a, in group 1 under
    // Other, keeps its mark.
    level[0]->SetChecked(true);
    EXPECT_TRUE(a.Checked());
    // A second group under the same parent is separate too.
    MenuItem& b = transparent->Add(L"b");
    b.SetRadioItem(true);
    b.SetGroupIndex(2);
    b.SetChecked(true);
    EXPECT_TRUE(level[0]->Checked());
    EXPECT_TRUE(b.Checked());
}

TEST(MenuItems, CaptionsDefaultDisabledAndSeparators) {
    PopupMenu menu;
    MenuItem& about = menu.Items().Add(L"About...");
    about.SetDefault(true);
    MenuItem& sub = menu.Items().Add(L"Download");
    MenuItem& heading = sub.Add(L"   >>> Software <<<");
    heading.SetEnabled(false);
    sub.Add(L"-");
    sub.Add(L"Tockwise");
    menu.Items().Add(L"-");
    menu.Items().Add(L"Exit");

    EXPECT_EQ(::GetMenuItemCount(menu.Handle()), 4);
    EXPECT_EQ(TextOf(menu.Handle(), 0), L"About...");
    // TRUE asks for the position, so 0 means About... is the default item.
    EXPECT_EQ(::GetMenuDefaultItem(menu.Handle(), TRUE, 0), 0u);
    EXPECT_TRUE(StateOf(menu.Handle(), 0) & MFS_DEFAULT);
    HMENU s = ::GetSubMenu(menu.Handle(), 1);
    ASSERT_EQ(s, sub.Handle());
    EXPECT_EQ(::GetMenuItemCount(s), 3);
    EXPECT_EQ(TextOf(s, 0), L"   >>> Software <<<");
    EXPECT_TRUE(StateOf(s, 0) & MFS_DISABLED);
    EXPECT_TRUE(TypeOf(s, 1) & MFT_SEPARATOR);
    EXPECT_TRUE(TypeOf(menu.Handle(), 2) & MFT_SEPARATOR);
    EXPECT_EQ(TextOf(menu.Handle(), 3), L"Exit");

    // The item found by the command the system menu returns is the item itself.
    EXPECT_EQ(menu.Items().FindCommand(::GetMenuItemID(s, 2)), &sub[2]);
}

// The HMENU is taken before the item joins; the same handle must then be the submenu at position
// 0, so joining keeps the submenu the item already built.
TEST(MenuItems, ItemsBuiltBeforeJoiningAParentKeepTheirSubmenu) {
    PopupMenu menu;
    auto detached = std::make_unique<MenuItem>();
    detached->SetCaption(L"Transparent");
    detached->Add(L"0%");
    detached->Add(L"10%");
    HMENU sub = detached->Handle();
    menu.Items().Add(std::move(detached));
    EXPECT_EQ(::GetSubMenu(menu.Handle(), 0), sub);
    EXPECT_EQ(::GetMenuItemCount(sub), 2);
}

// Records this program's calls of DestroyMenu while it lives: the import of that function
// is pointed at a recorder that calls the real one.
class DestroyMenuCalls {
public:
    // When the import is not found, for example because DestroyMenu is imported only by ordinal,
    // slot_ stays null and nothing is patched; tests check Hooked() before relying on calls.
    DestroyMenuCalls() {
        slot_ = ImportSlot("DestroyMenu");
        if (!slot_) return;
        real_ = reinterpret_cast<Fn>(*slot_);
        // current_ is set before the slot is patched, so Record never runs without a recorder.
        current_ = this;
        Patch(reinterpret_cast<void*>(&Record));
    }
    ~DestroyMenuCalls() {
        if (!slot_) return;
        // The slot is restored before current_ is cleared, so Record cannot run with current_
        // null; current_ being one static allows one recorder at a time.
        Patch(reinterpret_cast<void*>(real_));
        current_ = nullptr;
    }
    bool Hooked() const { return slot_ != nullptr; }
    std::vector<HMENU> calls;

private:
    using Fn = BOOL(WINAPI*)(HMENU);
    // Static, since it replaces a plain function pointer in the slot; it forwards to the real
    // function and returns its result, so the menus are still destroyed.
    static BOOL WINAPI Record(HMENU menu) {
        current_->calls.push_back(menu);
        return current_->real_(menu);
    }
    // The import slots usually sit in read-only memory, so the page is made writable for the one
    // write and then given back its old protection.
    void Patch(void* value) {
        DWORD old = 0;
        ::VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &old);
        *slot_ = value;
        ::VirtualProtect(slot_, sizeof *slot_, old, &old);
    }
    // The address slot of an imported function of this executable, found by its name.
    static void** ImportSlot(const char* name) {
        // Each import descriptor names a DLL; OriginalFirstThunk lists the imported names and
        // FirstThunk the parallel slots the loader filled with addresses, so the same index i
        // links a name to its slot.
        auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name;
             ++imp) {
            // Without a name table the names cannot be matched, so that DLL is skipped.
            if (!imp->OriginalFirstThunk) continue;
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
            auto* slots = reinterpret_cast<void**>(base + imp->FirstThunk);
            for (size_t i = 0; names[i].u1.AddressOfData; ++i) {
                // An import by ordinal carries no name to compare.
                if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) continue;
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
                // The search goes over every imported DLL and returns the first slot whose name
                // matches.
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0) return &slots[i];
            }
        }
        return nullptr;
    }
    static inline DestroyMenuCalls* current_ = nullptr;
    void** slot_ = nullptr;
    Fn real_ = nullptr;
};

// Each system menu is destroyed once: a submenu that joined its parent's menu goes with
// that menu, whether the item got its sub-items before or after it joined its parent.
TEST(MenuItems, TeardownDestroysTheRootMenuOnceAndItTakesEverySubmenuAlong) {
    // Each pass gets its own recorder, so the calls of one way of building do not mix with the
    // other's.
    for (bool itemsBeforeJoining : {false, true}) {
        SCOPED_TRACE(itemsBeforeJoining ? "sub-items added before joining" : "sub-items added after joining");
        DestroyMenuCalls destroyed;
        ASSERT_TRUE(destroyed.Hooked());
        HMENU root = nullptr, sub = nullptr, inner = nullptr;
        {
            PopupMenu menu;
            MenuItem* transparent = nullptr;
            if (itemsBeforeJoining) {
                auto item = std::make_unique<MenuItem>();
                item->SetCaption(L"Transparent");
                item->Add(L"0%");
                item->Add(L"More").Add(L"10%");
                transparent = &menu.Items().Add(std::move(item));
            } else {
                transparent = &menu.Items().Add(L"Transparent");
                transparent->Add(L"0%");
                transparent->Add(L"More").Add(L"10%");
            }
            root = menu.Handle();
            sub = transparent->Handle();
            inner = (*transparent)[1].Handle();
            ASSERT_EQ(::GetSubMenu(root, 0), sub);
            ASSERT_EQ(::GetSubMenu(sub, 1), inner);
        }
        // Exactly one DestroyMenu call, for the root: the submenus must not be destroyed by their
        // items once joined, yet IsMenu shows the system removed them along with the root.
        EXPECT_EQ(destroyed.calls, std::vector<HMENU>{root});
        EXPECT_FALSE(::IsMenu(root));
        EXPECT_FALSE(::IsMenu(sub)); // nothing left behind either
        EXPECT_FALSE(::IsMenu(inner));
    }
}

// A detached item that never joins a menu still destroys its own submenu.
TEST(MenuItems, ADetachedItemDestroysItsOwnSubmenu) {
    DestroyMenuCalls destroyed;
    ASSERT_TRUE(destroyed.Hooked());
    HMENU sub = nullptr;
    {
        // This item never joins a menu, so its own destructor has to destroy the submenu; the one
        // recorded call is for sub.
        MenuItem detached;
        detached.Add(L"0%");
        sub = detached.Handle();
    }
    EXPECT_EQ(destroyed.calls, std::vector<HMENU>{sub});
    EXPECT_FALSE(::IsMenu(sub));
}

} // namespace
} // namespace plat
