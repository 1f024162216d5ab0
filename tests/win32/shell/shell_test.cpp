/*
 * Drives the main tree form through its settings life, with a RecordingRenderer standing in for
 * the view: it logs the calls the form makes around LoadSettings and sets the sizes the form gets.
 * The fixture gives each test its own settings key and its own value name in the per-user Run key.
 * It creates the plat::Application before any form and builds the form lazily from
 * LoadFormDescription, so a test can store values first and reset form_ to load them into a fresh
 * form. Helpers read values back through plat::Registry or the raw API to check what LoadSettings
 * applied and what SaveSettings and the menu items wrote.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/win32/application.h"
#include "platform/win32/registry.h"
#include "shell/frm_main_win32.h"
#include "shell/placement.h"
#include "test_keys.h"

namespace shell {
namespace {

// Records what the shell asks of a renderer, and sizes the form as the animated one does.
class RecordingRenderer : public Renderer {
public:
    // One entry per renderer call in the order made: "before", "after" or "level N".
    std::vector<std::string> calls;
    int viewWidth = 190, viewHeight = 225;
    // The form's height at the moment ApplyLevel ran, or -1 until it runs.
    int heightAtLoad = -1;

    // Sets only the width, so the height the load places the form with is still the one from the
    // description.
    void BeforeLoadSettings(TfrmMain& f) override {
        calls.push_back("before");
        f.SetWidth(viewWidth);
    }
    void AfterLoadSettings(TfrmMain& f) override {
        calls.push_back("after");
        f.SetWidth(viewWidth);
        f.SetHeight(viewHeight);
    }
    void ApplyLevel(TfrmMain& f, int level) override {
        calls.push_back("level " + std::to_string(level));
        heightAtLoad = f.Height();
    }
};

class ShellTest : public testing::Test {
protected:
    void SetUp() override {
        settingsKey_ = testing_keys::UniqueKey(L"shell");
        runName_ = L"TreeTest" + std::to_wstring(::GetCurrentProcessId());
        profile_ = TreeProfile{settingsKey_, runName_, "abouttag", "downtag"};
        // A Run value that an earlier process with this name left behind is removed before any
        // form can see it.
        DeleteRunValue();
        app_ = std::make_unique<plat::Application>();
    }
    // The form is destroyed before the application, then the key and the Run value are removed,
    // whatever the test's outcome.
    void TearDown() override {
        form_.reset();
        app_.reset();
        testing_keys::RemoveKey(settingsKey_);
        DeleteRunValue();
    }

    TfrmMain& Form() {
        // Built on first use; after form_ is reset, the next call builds a fresh form from a
        // freshly loaded description.
        if (!form_) form_ = std::make_unique<TfrmMain>(profile_, renderer_, LoadFormDescription());
        return *form_;
    }

    void Store(const wchar_t* name, int value) {
        plat::Registry reg;
        ASSERT_TRUE(reg.OpenKey(settingsKey_, true));
        reg.WriteInteger(name, value);
    }
    // Writes a raw REG_SZ including its zero, so a later integer read of that name fails.
    void StoreString(const char* name, const char* value) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, settingsKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                    nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                         DWORD(strlen(value) + 1));
        ::RegCloseKey(key);
    }
    // False when the key or the value is missing; a value of another type makes ReadInteger throw
    // out of here.
    bool Stored(const wchar_t* name, int& value) {
        plat::Registry reg;
        if (!reg.OpenKey(settingsKey_, false) || !reg.ValueExists(name)) return false;
        value = reg.ReadInteger(name);
        return true;
    }
    // The tests pass -9, so a value that is missing reads as -9.
    int StoredOr(const wchar_t* name, int fallback) {
        int v = fallback;
        Stored(name, v);
        return v;
    }
    std::wstring RunValue() {
        wchar_t buf[1024] = {};
        DWORD size = sizeof buf, type = 0;
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, std::wstring(kRunKey).c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return L"<none>";
        LONG rc =
            ::RegQueryValueExW(key, runName_.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
        ::RegCloseKey(key);
        if (rc != ERROR_SUCCESS) return L"<none>";
        return type == REG_SZ ? std::wstring(buf) : L"<type>";
    }
    void DeleteRunValue() {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, std::wstring(kRunKey).c_str(), runName_.c_str());
    }

    bool Topmost() { return (::GetWindowLongPtrW(Form().Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
    // The number of values in the settings key, or -1 when the key does not exist.
    int SettingsValueCount() {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, settingsKey_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return -1;
        DWORD values = 0;
        LONG rc = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                     nullptr, nullptr, nullptr, nullptr);
        ::RegCloseKey(key);
        // -2 tells a failed query apart from a missing key.
        return rc == ERROR_SUCCESS ? int(values) : -2;
    }
    // Gives -1 when no level item is marked, -2 when more than one is, and otherwise the index of
    // the marked one.
    int MarkedLevel() {
        int marked = -1, count = 0;
        for (int n = 0; n < kLevels; ++n)
            if (Form().pmiLevel[size_t(n)]->Checked()) marked = n, ++count;
        return count > 1 ? -2 : marked;
    }
    std::string LoadError() {
        try {
            Form().LoadSettings();
        } catch (const plat::Error& e) {
            return e.what();
        }
        return "no error";
    }

    std::wstring settingsKey_, runName_;
    TreeProfile profile_{};
    RecordingRenderer renderer_;
    std::unique_ptr<plat::Application> app_;
    std::unique_ptr<TfrmMain> form_;
};

TEST_F(ShellTest, TheFormComesFromItsDescription) {
    TfrmMain& f = Form();
    EXPECT_EQ(frmMain, &f);
    EXPECT_EQ(f.Caption(), L"Orvella");
    EXPECT_EQ(f.Width(), 182); // stored client size
    EXPECT_EQ(f.Height(), 223);
    EXPECT_TRUE(::GetWindowLongPtrW(f.Handle(), GWL_EXSTYLE) & WS_EX_LAYERED); // AlphaBlend
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(::GetLayeredWindowAttributes(f.Handle(), nullptr, &alpha, &flags));
    // The layered window's alpha must equal the blend value the description sets.
    EXPECT_EQ(alpha, kDescriptionBlendValue);
    EXPECT_EQ(::GetWindow(f.Handle(), GW_OWNER), app_->Handle());

    // The taskbar window and the form show the program's icon, large and small, one copy
    // of each shared by both classes.
    const auto classIcon = [](HWND h, int which) {
        return reinterpret_cast<HICON>(::GetClassLongPtrW(h, which));
    };
    const HICON large = classIcon(app_->Handle(), GCLP_HICON),
                small = classIcon(app_->Handle(), GCLP_HICONSM);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(classIcon(f.Handle(), GCLP_HICON), large);
    EXPECT_EQ(classIcon(f.Handle(), GCLP_HICONSM), small);
    // GetIconInfo hands back bitmaps the caller must delete, which is done below.
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(small, &info));
    BITMAP bm{};
    ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, ::GetSystemMetrics(SM_CXSMICON));
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);

    // The menu, in order, with its design marks.
    HMENU m = f.PopupMenu.Handle();
    std::vector<std::wstring> captions;
    for (int i = 0; i < ::GetMenuItemCount(m); ++i) {
        wchar_t buf[128] = {};
        ::GetMenuStringW(m, UINT(i), buf, 128, MF_BYPOSITION);
        // Separators read back as empty captions.
        captions.push_back(buf);
    }
    EXPECT_EQ(captions, (std::vector<std::wstring>{L"About...", L"Download", L"", L"Transparent", L"OnTop",
                                                   L"StartUp", L"Add Xmas tree", L"", L"Exit"}));
    // Position 0, the About... item, is the default item.
    EXPECT_EQ(::GetMenuDefaultItem(m, TRUE, 0), 0u);
    // At design the description marks level 1 and checks OnTop and StartUp.
    EXPECT_EQ(MarkedLevel(), 1);
    EXPECT_TRUE(f.pmiOnTop->Checked());
    EXPECT_TRUE(f.pmiStartUp->Checked());
    plat::MenuItem* heading = f.PopupMenu.Find("Software1");
    ASSERT_NE(heading, nullptr);
    EXPECT_FALSE(heading->Enabled());
    EXPECT_EQ(heading->Caption(), std::wstring(22, L' ') + L">>> Software <<<");
}

TEST_F(ShellTest, FirstRunPlacesBottomRightRegistersAndAppliesTheDefaults) {
    TfrmMain& f = Form();
    ASSERT_EQ(SettingsValueCount(), -1); // no settings key before the first show
    f.Show();                            // runs FormShow: the renderer's steps around LoadSettings
    Measures m = CurrentMeasures();
    // BeforeLoadSettings runs first, then the one level LoadSettings applies, then
    // AfterLoadSettings.
    EXPECT_EQ(renderer_.calls, (std::vector<std::string>{"before", "level 1", "after"}));
    // Placed with the view's width and the stored height; the final height comes after.
    EXPECT_EQ(renderer_.heightAtLoad, 223);
    // With no stored position the form goes 5 pixels in from the right of the work area, using the
    // width 190 set before the load, and flush with its bottom, using the description's height
    // 223; AfterLoadSettings then sets 225.
    EXPECT_EQ(f.Left(), m.workWidth - 190 - 5);
    EXPECT_EQ(f.Top(), m.workHeight - 223);
    EXPECT_EQ(f.Height(), 225);
    // A first run registers the executable in the Run key.
    EXPECT_EQ(RunValue(), plat::ModuleFileName());
    EXPECT_TRUE(f.pmiStartUp->Checked());
    EXPECT_EQ(MarkedLevel(), 1);
    EXPECT_TRUE(Topmost());
    // No taskbar button, and the desktop owns the tree.
    EXPECT_FALSE(::IsWindowVisible(app_->Handle()));
    EXPECT_EQ(::GetWindow(f.Handle(), GW_OWNER), ::GetDesktopWindow());
    // The first load already created the settings key, and left it empty.
    EXPECT_EQ(SettingsValueCount(), 0);
}

TEST_F(ShellTest, OnlyTopStoredIsAFirstRunAndRegistersAgain) {
    // Only Top is stored and Left is missing, and the expectations below show this still counts as
    // a first run.
    Store(L"Top", 100);
    Form().LoadSettings();
    Measures m = CurrentMeasures();
    EXPECT_EQ(Form().Left(), m.workWidth - Form().Width() - 5);
    EXPECT_EQ(Form().Top(), m.workHeight - Form().Height());
    EXPECT_EQ(RunValue(), plat::ModuleFileName());
}

TEST_F(ShellTest, AStoredPositionIsUsedAndPulledBackOnlyBeyondTheBounds) {
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    // A left of -70 or a top of -140 stays, and one pixel further is replaced by 550 or 350;
    // likewise sw - 30 and sh - 30 stay while sw - 29 and sh - 29 are replaced. Each coordinate is
    // judged on its own, so {-71, 0} moves only the left.
    struct {
        int left, top, expLeft, expTop;
    } cases[] = {
        {-70, -140, -70, -140}, {-71, -141, 550, 350},  {sw - 30, sh - 30, sw - 30, sh - 30},
        {sw - 29, 10, 550, 10}, {10, sh - 29, 10, 350}, {-71, 0, 550, 0},
        {0, -141, 0, 350},
    };
    for (const auto& c : cases) {
        Store(L"Left", c.left);
        Store(L"Top", c.top);
        // A fresh form for each case, so nothing from the previous load carries over.
        form_.reset();
        Form().LoadSettings();
        EXPECT_EQ(Form().Left(), c.expLeft) << c.left << "," << c.top;
        EXPECT_EQ(Form().Top(), c.expTop) << c.left << "," << c.top;
    }
    EXPECT_EQ(RunValue(), L"<none>"); // not a first run: nothing registered
    EXPECT_FALSE(Form().pmiStartUp->Checked());
}

TEST_F(ShellTest, StoredLevelAndOnTop) {
    // The fields are the stored TrVal, the level the load must apply (-1 for none) and the item
    // left marked: 9 and 0 apply and mark themselves, and 256 applies and marks 0. 10, 255 and -1
    // apply nothing and keep the design mark on 1.
    struct {
        int trVal;
        int applied;
        int marked;
    } cases[] = {{9, 9, 9}, {0, 0, 0}, {256, 0, 0}, {10, -1, 1}, {255, -1, 1}, {-1, -1, 1}};
    Store(L"Left", 10);
    Store(L"Top", 10);
    for (const auto& c : cases) {
        Store(L"TrVal", c.trVal);
        form_.reset();
        renderer_.calls.clear();
        Form().LoadSettings();
        std::vector<std::string> expected;
        if (c.applied >= 0) expected.push_back("level " + std::to_string(c.applied));
        EXPECT_EQ(renderer_.calls, expected) << c.trVal;
        EXPECT_EQ(MarkedLevel(), c.marked) << c.trVal;
    }
    // Any nonzero value is on; zero is off although the item is marked at design.
    struct {
        int onTop;
        bool on;
    } onTopCases[] = {{0, false}, {7, true}, {1, true}};
    for (const auto& c : onTopCases) {
        Store(L"OnTop", c.onTop);
        form_.reset();
        // A fresh window starts out not topmost, so only the load can make it so.
        ASSERT_FALSE(Topmost());
        Form().LoadSettings();
        EXPECT_EQ(Form().pmiOnTop->Checked(), c.on) << c.onTop;
        EXPECT_EQ(Topmost(), c.on) << c.onTop;
    }
}

TEST_F(ShellTest, AWrongTypeStopsTheLoadWhereItIs) {
    Store(L"Left", 400);
    Store(L"Top", 300);
    // A three-letter string takes four bytes with its zero, the size ReadInteger reports as the
    // wrong type.
    StoreString("TrVal", "abc");
    // "OnTop" comes before the failing value: its mark is set, but the topmost state that
    // the end of the load applies is not (the fresh window is not topmost).
    for (int onTop : {0, 1}) {
        Store(L"OnTop", onTop);
        form_.reset();
        TfrmMain& f = Form();
        // The position before the load, kept to show that the load never reached placement.
        int left = f.Left(), top = f.Top();
        EXPECT_EQ(LoadError(), "Invalid data type for 'TrVal'");
        EXPECT_EQ(f.pmiOnTop->Checked(), onTop != 0);
        EXPECT_FALSE(Topmost()) << onTop;
        EXPECT_EQ(f.Left(), left); // not placed yet
        EXPECT_EQ(f.Top(), top);
        EXPECT_TRUE(renderer_.calls.empty());
    }

    // Five bytes with the zero take the other error path.
    StoreString("TrVal", "abcd");
    form_.reset();
    EXPECT_EQ(LoadError(), "Failed to get data for 'TrVal'");

    // A failing Left leaves the Top that was applied before it.
    Store(L"TrVal", 2);
    // Top is read and applied before Left, so the failing Left leaves 300 in place.
    StoreString("Left", "x");
    form_.reset();
    EXPECT_EQ(LoadError(), "Invalid data type for 'Left'");
    EXPECT_EQ(Form().Top(), 300);
}

TEST_F(ShellTest, SaveWritesTheMarksAndThePosition) {
    TfrmMain& f = Form();
    // The negative left is stored as it is, with no pulling back on save.
    f.SetBounds(-20, 33, f.Width(), f.Height());
    f.pmiLevel[4]->SetChecked(true);
    f.pmiOnTop->SetChecked(false);
    f.pmiStartUp->SetChecked(true);
    f.SaveSettings();
    EXPECT_EQ(StoredOr(L"OnTop", -9), 0);
    // The stored level is the index of the checked level item, here 4.
    EXPECT_EQ(StoredOr(L"TrVal", -9), 4);
    EXPECT_EQ(StoredOr(L"Top", -9), 33);
    EXPECT_EQ(StoredOr(L"Left", -9), -20);
    EXPECT_EQ(RunValue(), plat::ModuleFileName());

    f.pmiStartUp->SetChecked(false);
    f.pmiOnTop->SetChecked(true);
    f.SaveSettings();
    // Unchecking StartUp removes the Run value on the next save.
    EXPECT_EQ(RunValue(), L"<none>");
    EXPECT_EQ(StoredOr(L"OnTop", -9), 1);
    f.SaveSettings(); // deleting a missing value is silent
}

TEST_F(ShellTest, ChoosingTheMarkedLevelAgainSavesTheLevelAppliedNow) {
    Store(L"Left", 10);
    Store(L"Top", 10);
    Store(L"TrVal", 6);
    TfrmMain& f = Form();
    f.LoadSettings();
    f.pmiLevel[6]->Click(); // the marked item: none is marked now, level 6 applied again
    EXPECT_EQ(MarkedLevel(), -1);
    EXPECT_EQ(renderer_.calls.back(), "level 6");
    f.SaveSettings();
    // What is saved is the level last applied, 6, even though no item carries the mark.
    EXPECT_EQ(StoredOr(L"TrVal", -9), 6);
}

// The description of the menu item with that name, to change before the form is built.
plat::form::Component* Item(plat::form::Component& c, std::string_view name) {
    if (c.name == name) return &c;
    for (auto& child : c.children)
        if (auto* found = Item(child, name)) return found;
    return nullptr;
}

// Rewrites the named item's OnClick handler name in place; when the item is absent, ASSERT_NE
// returns from this function early and the description stays as it was.
void BindClick(plat::form::Component& description, std::string_view item, const std::string& handler) {
    plat::form::Component* c = Item(description, item);
    ASSERT_NE(c, nullptr) << item;
    // An item with no OnClick property is left without one.
    for (auto& p : c->properties)
        if (p.name == "OnClick") p.value.text = handler;
}

// The level items run the handler their description names, whatever item carries it, and
// an unknown name stops the form with the error that names it.
TEST_F(ShellTest, LevelItemsRunTheHandlersTheDescriptionNamesAndAnUnknownNameIsAnError) {
    {
        plat::form::Component description = LoadFormDescription();
        // pmi30 is bound to pmi70's handler, so the level-3 item must apply 7 and every other item
        // its own level.
        BindClick(description, "pmi30", "pmi70Click");
        TfrmMain f(profile_, renderer_, std::move(description));
        for (int n = 0; n < kLevels; ++n) {
            renderer_.calls.clear();
            f.pmiLevel[size_t(n)]->Click();
            EXPECT_EQ(renderer_.calls, std::vector<std::string>{"level " + std::to_string(n == 3 ? 7 : n)});
        }
    }
    // An unknown name, a name differing only in case and FormShow are each refused while the form
    // is being built.
    for (const char* name : {"pmi100Click", "pmi90click", "FormShow"}) {
        plat::form::Component description = LoadFormDescription();
        BindClick(description, "pmi90", name);
        try {
            TfrmMain f(profile_, renderer_, std::move(description));
            ADD_FAILURE() << name << " was bound";
        } catch (const plat::Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Method ") + name + " not found");
        }
    }
}

TEST_F(ShellTest, AFailedWriteAbandonsTheSaveAndTheClose) {
    Store(L"TrVal", 3);
    ASSERT_TRUE(testing_keys::MakeReadOnly(settingsKey_));
    TfrmMain& f = Form();
    try {
        // With the key read-only, the first write, OnTop, throws and ends SaveSettings there.
        f.SaveSettings();
        ADD_FAILURE() << "no error";
    } catch (const plat::Error& e) {
        EXPECT_STREQ(e.what(), "Failed to set data for 'OnTop'");
    }
    // Through the close query the close is abandoned as well.
    EXPECT_THROW(f.CloseQuery(), plat::Error);
    EXPECT_EQ(RunValue(), L"<none>"); // the Run key comes after: never reached
}

TEST_F(ShellTest, OnTopFromTheMenuBothWays) {
    TfrmMain& f = Form();
    f.Show(); // as in the program: owned by the desktop once shown
    ASSERT_TRUE(Topmost());
    // Each click flips both the item's check and the window's topmost state.
    f.pmiOnTop->Click();
    EXPECT_FALSE(f.pmiOnTop->Checked());
    EXPECT_FALSE(Topmost());
    f.pmiOnTop->Click();
    EXPECT_TRUE(Topmost());
}

} // namespace
} // namespace shell
