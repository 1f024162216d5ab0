// The desktop changes under a running tree: monitors come and go, the resolution shrinks. The
// form asks for the desktop through its seam (TfrmMain::DesktopNow), so the monitors here are
// whatever the test says, while the window, the settings file and GDK's own "monitors-changed"
// signal are the real ones.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gtk/application.h"
#include "shell/frm_main_gtk.h"

namespace shell {
namespace {

// A renderer that draws nothing and ignores level changes, so the form can be built and shown
// without any picture.
class StillRenderer : public Renderer {
public:
    void ApplyLevel(TfrmMain&, int) override {}
    void Draw(TfrmMain&, cairo_t*, int) override {}
};

// Each builder sets the kind and only the matching field; the other fields keep whatever a
// default-constructed Value holds.
plat::form::Value Text(const std::string& text) {
    plat::form::Value v;
    v.kind = plat::form::Value::Kind::String;
    v.text = text;
    return v;
}

plat::form::Value Number(int n) {
    plat::form::Value v;
    v.kind = plat::form::Value::Kind::Int;
    v.integer = n;
    return v;
}

plat::form::Value True() {
    plat::form::Value v;
    v.kind = plat::form::Value::Kind::Bool;
    v.boolean = true;
    return v;
}

// With radio set, the item gets AutoCheck, RadioItem and GroupIndex 1, so all level items built
// this way share one group.
plat::form::Component Item(const std::string& name, const std::string& caption, bool radio = false) {
    plat::form::Component c{"TMenuItem", name, {}, {}};
    c.properties.push_back({"Caption", Text(caption)});
    if (radio) {
        c.properties.push_back({"AutoCheck", True()});
        c.properties.push_back({"RadioItem", True()});
        c.properties.push_back({"GroupIndex", Number(1)});
    }
    return c;
}

// The smallest form the shell accepts: a popup menu with the items it looks up.
plat::form::Component Description() {
    plat::form::Component menu{"TPopupMenu", "PopupMenu", {}, {}};
    plat::form::Component transparent = Item("ransparent1", "Transparent");
    // One radio item per kLevelItems entry, nested under the Transparent item, using the entry's
    // name as both name and caption.
    for (const auto& level : kLevelItems)
        transparent.children.push_back(Item(std::string(level.item), std::string(level.item), true));
    menu.children.push_back(transparent);
    menu.children.push_back(Item("pmiOnTop", "OnTop"));
    menu.children.push_back(Item("pmiStartUp", "StartUp"));
    plat::form::Component form{"TfrmMain", "frmMain", {}, {menu}};
    form.properties.push_back({"ClientWidth", Number(190)});
    form.properties.push_back({"ClientHeight", Number(225)});
    return form;
}

const TreeProfile kProfile{"desktopchangetest", "Desktopchangetest", "a", "d"};
// The third and fourth numbers are the right and bottom edges, as 1280 + 1024 in kRight shows;
// kLeft lies wholly at negative x.
const Rect kPrimary{0, 0, 1280, 1024};
const Rect kRight{1280, 0, 1280 + 1024, 768};
const Rect kLeft{-1920, 0, 0, 1080};

class DesktopChange : public testing::Test {
protected:
    // XDG_CONFIG_HOME is set to a folder named after this process before the display opens, so the
    // settings file PlaceAfter writes never touches the user's own; the strings are static so argv
    // stays valid after this returns.
    static void SetUpTestSuite() {
        static std::string config =
            std::string(g_get_tmp_dir()) + "/desktop-change-" + std::to_string(getpid());
        g_setenv("XDG_CONFIG_HOME", config.c_str(), TRUE);
        int argc = 1;
        static char name[] = "desktop_change_test";
        static char* args[] = {name, nullptr};
        char** argv = args;
        ASSERT_TRUE(plat::gtk::OpenDisplay(argc, argv, kProfile.Program, kProfile.ClassName));
    }

    // A tree stored at `stored`, shown on `before`; then the desktop becomes `after`.
    Position PlaceAfter(Position stored, const Desktop& before, const Desktop& after) {
        const std::string folder = std::string(g_get_user_config_dir()) + "/" + std::string(kProfile.Program);
        g_mkdir_with_parents(folder.c_str(), 0700);
        // The file is written before the form is built, so the form finds the stored Left and Top.
        std::ofstream(folder + "/settings.ini")
            << "[Tree]\nLeft=" << stored.left << "\nTop=" << stored.top << "\n";
        TfrmMain form(kProfile, renderer_, Description(), false);
        Desktop now = before;
        // The lambda captures now by reference, so assigning now later changes what the seam
        // returns without touching the form.
        form.DesktopNow = [&now] { return now; };
        form.Show();
        // Before the change the form must sit where CorrectedPlace puts the stored place on the
        // first desktop, so any later move comes from the signal alone.
        EXPECT_EQ((Position{form.Left(), form.Top()}), CorrectedPlace(stored, before));
        now = after;
        // Handlers run during the emit, so the position read just after already reflects the new
        // desktop.
        g_signal_emit_by_name(gtk_widget_get_screen(form.Window().Widget()), "monitors-changed");
        return {form.Left(), form.Top()};
    }

    StillRenderer renderer_;
};

TEST_F(DesktopChange, ATreeStaysOnAMonitorThatStaysAndComesBackFromOneThatWent) {
    // Each Desktop is two rectangles and the list of monitors; in these cases both rectangles
    // equal the primary.
    const Desktop two{kPrimary, kPrimary, {kPrimary, kRight}};
    const Desktop one{kPrimary, kPrimary, {kPrimary}};
    const Desktop leftAndPrimary{
        {1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, {kLeft, {1920, 0, 3200, 1024}}};
    const Desktop small{{0, 0, 1024, 768}, {0, 0, 1024, 768}, {{0, 0, 1024, 768}}};
    struct {
        const char* what;
        Position stored;
        Desktop before, after;
        Position expected;
    } cases[] = {
        {"on the primary, a monitor added", {300, 200}, one, two, {300, 200}},
        {"on the second monitor, which went away", {1500, 300}, two, one, {550, 300}},
        {"on the second monitor, which stayed", {1500, 300}, two, two, {1500, 300}},
        {"left of a primary that is not at the origin, that monitor gone",
         {-1000, 500},
         leftAndPrimary,
         {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, {{1920, 0, 3200, 1024}}},
         {1920 + 550, 500}},
        {"the resolution shrank under it", {1200, 900}, one, small, {550, 350}},
        {"the resolution shrank, it still fits", {600, 300}, one, small, {600, 300}},
    };
    // Each case builds a fresh form and overwrites the settings file, so no case inherits a window
    // or place; the left-monitor case shows the new x is taken from the primary's left edge, 1920
    // + 550.
    for (const auto& c : cases)
        EXPECT_EQ(PlaceAfter(c.stored, c.before, c.after), c.expected) << c.what;
}

} // namespace
} // namespace shell
