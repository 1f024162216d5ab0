#include "layered/tree_layer_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/win32/application.h"
#include "platform/win32/dpi.h"
#include "platform/win32/handles.h"
#include "platform/win32/resource_stream.h"
#include "shell/frm_main_win32.h"
#include "shell/opacity.h"
#include "tests/win32/layered/test_files.h"

namespace {

using layered::TreeLayer;
using layered_test::ScratchFile;

class TestForm : public plat::Form {
public:
    explicit TestForm(DWORD exStyle = WS_EX_CONTROLPARENT)
        : plat::Form(L"TLayerTestForm"), exStyle_(exStyle) {
        SetBounds(30, 40, 280, 207);
    }

protected:
    void CreateParams(plat::CreateParams& p) override { p.exStyle = exStyle_; }

private:
    DWORD exStyle_;
};

// A layer whose message boxes are recorded instead of shown.
struct RecordingLayer : TreeLayer {
    std::vector<std::wstring> messages;
    RecordingLayer() {
        ShowMessage = [this](const std::wstring& text) { messages.push_back(text); };
    }
};

LONG_PTR ExStyle(HWND h) { return ::GetWindowLongPtrW(h, GWL_EXSTYLE); }

// A 3 x 2 image whose every pixel differs, top row opaque-ish, bottom row faint.
pngtest::Image SmallRgba() {
    pngtest::Image im;
    im.width = 3;
    im.height = 2;
    im.colorType = 6;
    im.samples = {255, 0,   0,   255, 0,   255, 0,   200, 0, 0, 255, 128,
                  50,  100, 200, 128, 250, 250, 250, 0,   9, 9, 9,   1};
    return im;
}

TEST(PrepareTreeBitmap, PremultipliesAndKeepsRowsTopToTop) {
    ScratchFile file(pngtest::Encode(SmallRgba()));
    RecordingLayer layer;
    layer.SetTreeFileName(file.Path());
    layer.PrepareTreeBitmap();
    const plat::DibBitmap* bmp = layer.TreeBitmap();
    ASSERT_NE(bmp, nullptr);
    ASSERT_EQ(bmp->Width(), 3);
    ASSERT_EQ(bmp->Height(), 2);
    struct Px {
        int x, y;
        std::uint8_t b, g, r, a;
    } expected[] = {
        {0, 0, 0, 0, 255, 255},                           // top-left keeps its colour at alpha 255
        {1, 0, 0, 200, 0, 200},   {2, 0, 128, 0, 0, 128}, // 255 * 128 / 255
        {0, 1, 100, 50, 25, 128},                         // 200, 100, 50 at 128 give 100, 50, 25
        {1, 1, 0, 0, 0, 0},                               // alpha 0: four zero bytes
        {2, 1, 0, 0, 0, 1},                               // bottom-right: 9 * 1 / 255 is 0
    };
    for (const auto& e : expected) {
        const std::uint8_t* p = bmp->Row(e.y) + e.x * 4;
        EXPECT_EQ(p[0], e.b) << e.x << "," << e.y;
        EXPECT_EQ(p[1], e.g) << e.x << "," << e.y;
        EXPECT_EQ(p[2], e.r) << e.x << "," << e.y;
        EXPECT_EQ(p[3], e.a) << e.x << "," << e.y;
    }
    // Row 0 of the section is the top of the image in memory too: the section is top-down.
    BITMAP info{};
    ASSERT_TRUE(::GetObjectW(bmp->Handle(), sizeof info, &info));
    EXPECT_EQ(info.bmBitsPixel, 32);
    EXPECT_EQ(static_cast<const std::uint8_t*>(info.bmBits), bmp->Row(0));
}

// Images without an alpha channel compose opaque; a colour key never becomes alpha.
TEST(PrepareTreeBitmap, ColourTypesByAlphaChannel) {
    struct Case {
        const char* name;
        pngtest::Image image;
        std::uint8_t b, g, r, a; // the first pixel once prepared
    };
    pngtest::Image gray;
    gray.colorType = 0;
    gray.samples = {77};
    pngtest::Image rgb;
    rgb.colorType = 2;
    rgb.samples = {10, 20, 30};
    rgb.trns = {0, 10, 0, 20, 0, 30}; // keys exactly this pixel
    pngtest::Image palette;
    palette.colorType = 3;
    palette.samples = {0};
    palette.plte = {200, 100, 50};
    palette.trns = {0}; // entry 0 fully transparent by its key
    pngtest::Image grayAlpha;
    grayAlpha.colorType = 4;
    grayAlpha.samples = {200, 128};
    pngtest::Image rgba16;
    rgba16.colorType = 6;
    rgba16.depth = 16;
    rgba16.samples = {0xFFFF, 0x8080, 0, 0x8080};
    const Case cases[] = {
        {"gray", gray, 77, 77, 77, 255},
        {"rgb with key", rgb, 30, 20, 10, 255},
        {"palette with key", palette, 50, 100, 200, 255},
        {"gray with alpha", grayAlpha, 100, 100, 100, 128},
        {"rgba 16 bit", rgba16, 0, 64, 128, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFile file(pngtest::Encode(c.image));
        RecordingLayer layer;
        layer.SetTreeFileName(file.Path());
        layer.PrepareTreeBitmap();
        const std::uint8_t* p = layer.TreeBitmap()->Row(0);
        EXPECT_EQ(p[0], c.b);
        EXPECT_EQ(p[1], c.g);
        EXPECT_EQ(p[2], c.r);
        EXPECT_EQ(p[3], c.a);
    }
}

TEST(PrepareTreeBitmap, MissingFileLeavesAnEmptyImageAndNoBitmap) {
    RecordingLayer layer;
    layer.SetTreeFileName(layered_test::TempDir() + L"gone-tree.png");
    EXPECT_THROW(layer.PrepareTreeBitmap(), plat::Error);
    ASSERT_NE(layer.TreePng(), nullptr);
    EXPECT_TRUE(layer.TreePng()->Empty());
    EXPECT_EQ(layer.TreeBitmap(), nullptr);
}

TEST(MakeTempFileName, NewEmptyTmpFileInTheTemporaryFolder) {
    std::wstring a = TreeLayer::MakeTempFileName();
    std::wstring b = TreeLayer::MakeTempFileName();
    EXPECT_NE(a, b);
    for (const auto& name : {a, b}) {
        std::wstring dir = layered_test::TempDir();
        ASSERT_EQ(name.compare(0, dir.size(), dir), 0) << std::string(name.begin(), name.end());
        EXPECT_EQ(name.compare(dir.size(), 3, L"TMP"), 0);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data));
        EXPECT_EQ(data.nFileSizeLow, 0u);
        ::DeleteFileW(name.c_str());
    }
}

TEST(ExtractTreeImage, CopiesTheResourceByteForByte) {
    RecordingLayer layer;
    layer.ExtractTreeImage();
    std::vector<std::uint8_t> copy = layered_test::ReadAll(layer.TreeFileName());
    std::vector<std::uint8_t> source = layered_test::ReadAll(TREE_PNG_FILE);
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(copy, source);
    ::DeleteFileW(layer.TreeFileName().c_str());
}

// The form's window starts with no extended style at all: the style change returns 0
// for a success, and that is no error, even with an error code left over from an
// earlier call.
TEST(RenderLayer, ZeroPreviousStyleIsNoFailure) {
    ScratchFile file(pngtest::Encode(SmallRgba()));
    TestForm form(0);
    HWND h = form.Handle();
    ASSERT_EQ(ExStyle(h), 0);
    RecordingLayer layer;
    layer.SetTreeFileName(file.Path());
    ::SetLastError(ERROR_ACCESS_DENIED); // stale, from some earlier call
    layer.RenderLayer(form);
    EXPECT_TRUE(layer.messages.empty()) << std::string(layer.messages[0].begin(), layer.messages[0].end());
    EXPECT_TRUE(ExStyle(h) & WS_EX_LAYERED);
}

// Finds the message boxes captioned `caption` one after the other, notes each one's text
// and buttons, and presses OK on it.
struct BoxWatcher {
    struct Box {
        std::wstring text;
        int visibleButtons = 0;
        bool okButton = false, icon = false;
    };
    std::wstring caption;
    std::vector<Box> boxes;
    std::thread thread;

    BoxWatcher(std::wstring c, size_t expected) : caption(std::move(c)) {
        thread = std::thread([this, expected] {
            const DWORD start = ::GetTickCount();
            while (boxes.size() < expected && ::GetTickCount() - start < 20000) {
                HWND box = ::FindWindowW(L"#32770", caption.c_str());
                if (!box || !::IsWindowVisible(box)) {
                    ::Sleep(20);
                    continue;
                }
                Box b;
                wchar_t buf[512] = {};
                ::GetDlgItemTextW(box, 0xFFFF, buf, 512); // the message text
                b.text = buf;
                for (HWND child = ::GetWindow(box, GW_CHILD); child;
                     child = ::GetWindow(child, GW_HWNDNEXT)) {
                    wchar_t cls[32] = {};
                    ::GetClassNameW(child, cls, 32);
                    if (!::IsWindowVisible(child)) continue;
                    if (lstrcmpiW(cls, L"Button") == 0) {
                        ++b.visibleButtons;
                        b.okButton = b.okButton || ::GetDlgCtrlID(child) == IDOK;
                    } else if (lstrcmpiW(cls, L"Static") == 0 &&
                               (::GetWindowLongW(child, GWL_STYLE) & SS_ICON)) {
                        b.icon = b.icon || ::SendMessageW(child, STM_GETICON, 0, 0) != 0;
                    }
                }
                boxes.push_back(b);
                ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                while (::IsWindow(box) && ::GetTickCount() - start < 20000)
                    ::Sleep(10);
            }
        });
    }
    ~BoxWatcher() {
        if (thread.joinable()) thread.join();
    }
};

// The message table's text for a code, with the trailing line break, blanks and full
// stop a user should not see taken off.
std::wstring TrimmedSystemText(DWORD code) {
    char buf[256] = {};
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                               buf, sizeof buf, nullptr);
    std::string text(buf, n);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    return std::wstring(text.begin(), text.end());
}

// The style change really fails when the form's handle no longer names a window (it
// was destroyed behind the form's back): the system's text for the error is shown in a
// plain box, the composition carries on, and the failed layer update says "No!!!!!".
TEST(RenderLayer, FailedStyleChangeShowsTheSystemTextInAPlainBox) {
    plat::Application app;
    app.SetTitle(L"TreeLayerStyleFailure");
    ScratchFile file(pngtest::Encode(SmallRgba()));
    TestForm form;
    HWND h = form.Handle();
    ::SetWindowLongPtrW(h, GWLP_USERDATA, 0); // the form no longer hears of its window
    ASSERT_TRUE(::DestroyWindow(h));
    ASSERT_FALSE(::IsWindow(h));
    ASSERT_EQ(form.Handle(), h);

    const std::wstring expected = TrimmedSystemText(ERROR_INVALID_WINDOW_HANDLE);
    ASSERT_FALSE(expected.empty()) << "the system has no text for the error";

    TreeLayer layer; // its message boxes are the real ones
    layer.SetTreeFileName(file.Path());
    BoxWatcher watcher(app.Title(), 2);
    layer.RenderLayer(form); // each box returns once the watcher pressed OK
    watcher.thread.join();

    ASSERT_EQ(watcher.boxes.size(), 2u);
    EXPECT_EQ(watcher.boxes[0].text, expected);
    EXPECT_EQ(watcher.boxes[1].text, L"No!!!!!");
    for (const auto& box : watcher.boxes) {
        EXPECT_EQ(box.visibleButtons, 1) << "only OK";
        EXPECT_TRUE(box.okButton);
        EXPECT_FALSE(box.icon) << "a plain box has no icon";
    }
    EXPECT_NE(layer.TreeBitmap(), nullptr) << "the composition went on after the first box";
}

TEST(FormCreate, LayerOfTheImagesSizeAtTheFormsPlaceWithAlphaZero) {
    TestForm form;
    RecordingLayer layer;
    layer.FormCreate(form);
    EXPECT_TRUE(layer.messages.empty());
    EXPECT_EQ(layer.LayerAlpha(), 0);
    EXPECT_EQ(form.Width(), 200);
    EXPECT_EQ(form.Height(), 250);
    EXPECT_EQ(form.Left(), 30);
    EXPECT_EQ(form.Top(), 40);
    EXPECT_TRUE(ExStyle(form.Handle()) & WS_EX_LAYERED);
    // The constant alpha travels only in the blend function: no layered attributes.
    BYTE alpha = 0;
    DWORD flags = 0;
    COLORREF key = 0;
    EXPECT_FALSE(::GetLayeredWindowAttributes(form.Handle(), &key, &alpha, &flags));
    ::DeleteFileW(layer.TreeFileName().c_str());
}

// A window given whole-window alpha cannot take a per-pixel layer: "No!!!!!", and both
// device contexts go back all the same.
TEST(RenderLayer, FailedUpdateSaysSoAndReleasesTheDeviceContexts) {
    ScratchFile file(pngtest::Encode(SmallRgba()));
    TestForm form;
    form.SetAlphaBlendValue(200);
    form.SetAlphaBlend(true);
    form.Handle();
    RecordingLayer layer;
    layer.SetTreeFileName(file.Path());
    const long before = plat::gdi::LiveObjects();
    layer.RenderLayer(form);
    EXPECT_EQ(layer.messages, std::vector<std::wstring>{L"No!!!!!"});
    EXPECT_EQ(plat::gdi::LiveObjects(), before + 1); // the prepared bitmap only
    layer.FormDestroy();
    EXPECT_EQ(plat::gdi::LiveObjects(), before);
}

TEST(ApplyOpacity, RepeatedLevelsKeepTheObjectCountAndThePlace) {
    ScratchFile file(pngtest::Encode(SmallRgba()));
    TestForm form;
    RecordingLayer layer;
    layer.SetTreeFileName(file.Path());
    layer.RenderLayer(form);
    const long settled = plat::gdi::LiveObjects();
    form.SetBounds(300, 310, form.Width(), form.Height()); // as after a drag
    for (int i = 0; i < 200; ++i) {
        layer.ApplyOpacity(form, shell::LayerAlphaOfLevel(i % 10));
        ASSERT_EQ(plat::gdi::LiveObjects(), settled) << "after " << i + 1;
    }
    EXPECT_TRUE(layer.messages.empty());
    EXPECT_EQ(layer.LayerAlpha(), shell::LayerAlphaOfLevel(9));
    RECT r{};
    ::GetWindowRect(form.Handle(), &r);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 310);
    EXPECT_EQ(r.right - r.left, 3);
    EXPECT_EQ(r.bottom - r.top, 2);
    layer.FormDestroy();
    EXPECT_EQ(plat::gdi::LiveObjects(), settled - 1);
}

// The file gone at a later composition: the error reaches the caller before the form is
// resized or a device context is taken, and the next composition tries the file again.
TEST(ApplyOpacity, DeletedFileRaisesAndLeavesTheFormAlone) {
    std::vector<std::uint8_t> bytes = pngtest::Encode(SmallRgba());
    auto file = std::make_unique<ScratchFile>(bytes);
    std::wstring path = file->Path();
    TestForm form;
    RecordingLayer layer;
    layer.SetTreeFileName(path);
    layer.RenderLayer(form);
    const long settled = plat::gdi::LiveObjects();
    file.reset();
    form.SetBounds(50, 60, 120, 90);
    try {
        layer.ApplyOpacity(form, 145);
        FAIL() << "no error";
    } catch (const plat::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file", 0), 0u) << e.what();
    }
    EXPECT_EQ(form.Width(), 120);
    EXPECT_EQ(form.Height(), 90);
    EXPECT_EQ(layer.TreeBitmap(), nullptr);
    EXPECT_EQ(plat::gdi::LiveObjects(), settled - 1); // the old bitmap was freed first
    EXPECT_TRUE(layer.messages.empty());

    ScratchFile again(bytes);
    layer.SetTreeFileName(again.Path());
    layer.ApplyOpacity(form, 145);
    EXPECT_EQ(form.Width(), 3);
    EXPECT_EQ(plat::gdi::LiveObjects(), settled);
}

// Fernlight's form moved to a monitor of 200 %: WM_DPICHANGED with the system's suggested
// rectangle. The window takes that set's size, and the temporary file and the layer hold
// that set's PNG; back at 96 DPI, the first picture again in the same file.
TEST(DpiChanged, TheLayerAndItsFileHoldTheSetOfTheNewScale) {
    const std::vector<int> scales = plat::ResourceScales(L"PNG");
    ASSERT_NE(std::find(scales.begin(), scales.end(), 200), scales.end()) << "no set for 200 %";
    plat::Application app;
    TreeLayer layer;
    const shell::TreeProfile profile{L"Software\\TreeLayerDpiTest", L"TreeLayerDpiTest", "a", "d"};
    shell::TfrmMain form(profile, layer, shell::LoadFormDescription());
    HWND h = form.Handle();
    ASSERT_EQ(layer.Scale(), 100);
    ASSERT_EQ(form.Width(), 200);
    const std::wstring file = layer.TreeFileName();

    ::SetCursorPos(0, 0); // away from the window: the new size is centred on the suggestion
    RECT suggested{300, 200, 300 + 400, 200 + 500};
    ::SendMessageW(h, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(layer.Scale(), 200);
    plat::ResourceStream png200(L"PNG200");
    EXPECT_EQ(layered_test::ReadAll(file),
              std::vector<std::uint8_t>(png200.Memory(), png200.Memory() + png200.Size()));
    EXPECT_EQ(layer.TreeFileName(), file) << "one temporary file for the life of the tree";
    ASSERT_NE(layer.TreePng(), nullptr);
    const int w = layer.TreePng()->Width(), hgt = layer.TreePng()->Height();
    EXPECT_EQ(w, 400);
    EXPECT_EQ(hgt, 500);
    RECT r{};
    ::GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 300 + (400 - w) / 2);
    EXPECT_EQ(r.top, 200 + (500 - hgt) / 2);
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, hgt);

    RECT back{10, 20, 210, 270};
    ::SendMessageW(h, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(layer.Scale(), 100);
    plat::ResourceStream png(L"PNG");
    EXPECT_EQ(layered_test::ReadAll(file),
              std::vector<std::uint8_t>(png.Memory(), png.Memory() + png.Size()));
    ::GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 250);
    form.Destroy();
    ::DeleteFileW(file.c_str());
}

} // namespace
