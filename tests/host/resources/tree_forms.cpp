/*
 * Checks a parsed main form against what each of the four trees' programs relies on. Trees() holds
 * the numbers for each tree. CheckForm compares properties, child components and the popup menu as
 * rendered text lines, and checks the clock-info caption by its own rules. CheckPictures takes the
 * GIF and the mask BMP out of the form's binary properties, checks their headers and requires them
 * to equal the committed files byte for byte. CheckMaskBmp reads every BMP field straight from the
 * bytes through Le, so the mask-header test can call it on altered copies.
 */
#include "tests/host/resources/tree_forms.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/opacity.h"

namespace tree_forms {

using plat::form::Component;
using plat::form::Value;

// Built once on first call as a function-local static, so the reference stays valid. The fields
// run app, animated, client width and height, picture width and height, frame index, then mask
// left. Fernlight is not animated and has zeros in the picture fields.
const std::vector<Tree>& Trees() {
    static const std::vector<Tree> trees = {
        {"Fernlight", false, 280, 207, 0, 0, 0, 0},
        {"Glimmerlode", true, 194, 219, 182, 211, 10, 192},
        {"Quorrisk", true, 243, 210, 342, 211, 2, 344},
        {"Vudododoz", true, 182, 223, 190, 225, 5, 192},
    };
    return trees;
}

namespace {

// Spells each value the way the expectations do. Sets print as [a,b] with no spaces, and lists as
// (x y) with each item rendered recursively. Strings are wrapped in single quotes without
// escaping, and binary data shows as <binary>. "?" is reached only for a kind the switch does not
// list.
std::string RenderValue(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Nil: return "nil";
    case Value::Kind::Int: return std::to_string(v.integer);
    case Value::Kind::Bool: return v.boolean ? "True" : "False";
    case Value::Kind::String: return "'" + v.text + "'";
    case Value::Kind::Ident: return v.text;
    case Value::Kind::Binary: return "<binary>";
    case Value::Kind::Set: {
        std::string s = "[";
        for (size_t i = 0; i < v.set.size(); ++i)
            s += (i ? "," : "") + v.set[i];
        return s + "]";
    }
    case Value::Kind::List: {
        std::string s = "(";
        for (size_t i = 0; i < v.list.size(); ++i)
            s += (i ? " " : "") + RenderValue(v.list[i]);
        return s + ")";
    }
    }
    return "?";
}

// A menu item as one row: indentation by depth, name, then its properties sorted by
// name (their order in the stream does not matter for menu items).
void MenuRows(const Component& item, int depth, std::vector<std::string>& rows) {
    std::vector<std::string> props;
    for (const auto& p : item.properties) {
        // The caption becomes a placeholder because CheckForm checks its text separately at its
        // end.
        if (item.name == "pmiClockInfo" && p.name == "Caption")
            props.push_back("Caption=<description>");
        else
            props.push_back(p.name + "=" + RenderValue(p.value));
    }
    // Sorting whole Name=Value strings orders them by name, e.g. AutoCheck, Caption, Checked.
    std::sort(props.begin(), props.end());
    std::string row(size_t(2 * depth), ' ');
    row += item.className + " " + item.name;
    for (const auto& p : props)
        row += " " + p;
    rows.push_back(row);
    // Preorder: each child row follows its parent, indented two more spaces.
    for (const Component& child : item.children)
        MenuRows(child, depth + 1, rows);
}

std::vector<std::string> ExpectedMenu() {
    std::vector<std::string> rows = {
        "TMenuItem pmiAbout Caption='About...' Default=True OnClick=pmiAboutClick",
        "TMenuItem pmiDownload Caption='Download'",
        "  TMenuItem Software1 Caption='                      >>> Software <<<' Enabled=False",
        "  TMenuItem N3 Caption='-'",
        "  TMenuItem pmiDialcraft Caption='Tockwise' OnClick=pmiDialcraftClick",
        "  TMenuItem pmiClockInfo Caption=<description> OnClick=pmiClockInfoClick",
        "TMenuItem N1 Caption='-'",
        "TMenuItem ransparent1 Caption='Transparent'",
    };
    // Adds ten radio items, pmi0 to pmi90 with captions 0% to 90%, under ransparent1. Only level 1
    // (pmi10) is checked, and its Checked=True sits between Caption and GroupIndex to keep the
    // names in order.
    for (int level = 0; level < 10; ++level) {
        std::string n = std::to_string(10 * level);
        rows.push_back("  TMenuItem pmi" + n + " AutoCheck=True Caption='" + n + "%'" +
                       (level == 1 ? " Checked=True" : "") + " GroupIndex=1 OnClick=pmi" + n +
                       "Click RadioItem=True");
    }
    rows.insert(rows.end(),
                {
                    "TMenuItem pmiOnTop AutoCheck=True Caption='OnTop' Checked=True OnClick=pmiOnTopClick",
                    "TMenuItem pmiStartUp AutoCheck=True Caption='StartUp' Checked=True",
                    "TMenuItem pmiAdd Caption='Add Xmas tree' OnClick=pmiAddClick",
                    "TMenuItem N2 Caption='-'",
                    "TMenuItem pmiExit Caption='Exit' OnClick=pmiExitClick",
                });
    return rows;
}

// Direct children only, as "Class name", in stored order.
std::vector<std::string> ChildNames(const Component& c) {
    std::vector<std::string> out;
    for (const Component& child : c.children)
        out.push_back(child.className + " " + child.name);
    return out;
}

} // namespace

// Stored order is kept, unlike in menu rows, so CheckForm's lists also fix the property order.
std::vector<std::string> Render(const Component& c) {
    std::vector<std::string> out;
    for (const auto& p : c.properties)
        out.push_back(p.name + "=" + RenderValue(p.value));
    return out;
}

void CheckForm(const Tree& t, const Component& root) {
    using V = std::vector<std::string>;
    const std::string cw = std::to_string(t.clientWidth), ch = std::to_string(t.clientHeight);
    EXPECT_EQ(root.className, "TfrmMain");
    EXPECT_EQ(root.name, "frmMain");
    if (!t.animated) {
        EXPECT_EQ(Render(root),
                  (V{"Left=0", "Top=0", "BorderStyle=bsNone", "Caption='frmMain'", "ClientHeight=" + ch,
                     "ClientWidth=" + cw, "Color=clBtnFace", "PopupMenu=PopupMenu", "OnCreate=FormCreate",
                     "OnCloseQuery=FormCloseQuery", "OnDestroy=FormDestroy", "OnMouseDown=FormMouseDown",
                     "OnShow=FormShow"}));
        EXPECT_EQ(ChildNames(root), (V{"TPopupMenu PopupMenu"}));
    } else {
        const std::string gw = std::to_string(t.gifWidth), gh = std::to_string(t.gifHeight);
        // The blend value is taken from shell::kDescriptionBlendValue, so this expectation follows
        // that constant.
        EXPECT_EQ(Render(root),
                  (V{"Left=0", "Top=0", "BorderIcons=[]", "BorderStyle=bsNone", "AlphaBlend=True",
                     "AlphaBlendValue=" + std::to_string(shell::kDescriptionBlendValue), "Caption='Orvella'",
                     "ClientHeight=" + ch, "ClientWidth=" + cw, "Color=clBtnFace", "Position=poDefault",
                     "OnCloseQuery=FormCloseQuery", "OnShow=FormShow"}));
        EXPECT_EQ(ChildNames(root),
                  (V{"TRxGIFAnimator Gif", "TImage Image1", "TPopupMenu PopupMenu", "TTimer Timer"}));
        const Component* gif = root.FindComponent("Gif");
        const Component* mask = root.FindComponent("Image1");
        const Component* timer = root.FindComponent("Timer");
        // When any of the three is not found, this ends CheckForm before the menu checks.
        ASSERT_TRUE(gif && mask && timer);
        EXPECT_EQ(Render(*gif), (V{"Left=0", "Top=0", "Width=" + gw, "Height=" + gh, "Animate=True",
                                   "FrameIndex=" + std::to_string(t.frameIndex), "Image.Data=<binary>",
                                   "Stretch=True", "ShowHint=True", "ParentShowHint=False",
                                   "PopupMenu=PopupMenu", "OnMouseDown=GifMouseDown"}));
        // The mask has the GIF's size, placed maskLeft across, e.g. 192 for Glimmerlode's 182-wide
        // GIF.
        EXPECT_EQ(Render(*mask), (V{"Left=" + std::to_string(t.maskLeft), "Top=0", "Width=" + gw,
                                    "Height=" + gh, "AutoSize=True", "Picture.Data=<binary>"}));
        EXPECT_EQ(Render(*timer), (V{"Interval=65555", "OnTimer=TimerTimer"}));
    }

    const Component* menu = root.FindComponent("PopupMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->properties.empty());
    std::vector<std::string> rows;
    for (const Component& item : menu->children)
        MenuRows(item, 0, rows);
    // The items are rendered in preorder and compared with ExpectedMenu as one list, so extra,
    // missing or reordered items all fail.
    EXPECT_EQ(rows, ExpectedMenu());

    // The product line: one line of text that ends with a full stop.
    if (const Component* info = root.FindComponent("pmiClockInfo")) {
        std::string caption = info->Text("Caption", "");
        // Beyond the full stop and single line, the caption must exceed 10 characters and name
        // Tockwise.
        EXPECT_GT(caption.size(), 10u);
        EXPECT_EQ(caption.back(), '.');
        EXPECT_EQ(caption.find_first_of("\r\n"), std::string::npos);
        EXPECT_NE(caption.find("Tockwise"), std::string::npos);
    }
}

} // namespace tree_forms

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tree_forms {
namespace {

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint32_t(b.at(at + size_t(i))) << (8 * i);
    return v;
}

// Searches properties, then children recursively, stopping at the first binary value.
bool HoldsBinary(const Component& c) {
    for (const auto& p : c.properties)
        if (p.value.kind == Value::Kind::Binary) return true;
    for (const Component& child : c.children)
        if (HoldsBinary(child)) return true;
    return false;
}

} // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An unopenable file and an empty one both give an empty vector.
    if (!in) return {};
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void CheckPictures(const Tree& t, const Component& root, const std::string& sourceDir) {
    if (!t.animated) {
        EXPECT_FALSE(HoldsBinary(root)) << t.app << "'s form carries no picture";
        return;
    }
    const std::string dir = sourceDir + "/" + t.app + "/";
    const Component* gifView = root.FindComponent("Gif");
    const Component* maskImage = root.FindComponent("Image1");
    ASSERT_TRUE(gifView && maskImage);

    const Value* image = gifView->Find("Image.Data");
    ASSERT_TRUE(image && image->kind == Value::Kind::Binary);
    const size_t l = image->bytes.size();
    ASSERT_GE(l, 4u);
    // The first four bytes count the bytes that follow, so the payload must be exactly n + 4 long.
    const size_t n = Le(image->bytes, 0, 4);
    EXPECT_EQ(l, n + 4);
    std::vector<uint8_t> gif = plat::form::GifFromImageData(*image);
    // 13 bytes cover the GIF signature and the logical screen descriptor, whose 16-bit width and
    // height sit at offsets 6 and 8.
    ASSERT_GE(gif.size(), 13u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    // The trailer is checked at index n - 1, the last of the n counted bytes.
    EXPECT_EQ(gif[n - 1], 0x3B) << "the GIF ends with its trailer";
    EXPECT_EQ(Le(gif, 6, 2), uint32_t(t.gifWidth));
    EXPECT_EQ(Le(gif, 8, 2), uint32_t(t.gifHeight));
    ExpectCommittedFile(gif, dir + "tree.gif");

    const Value* picture = maskImage->Find("Picture.Data");
    ASSERT_TRUE(picture && picture->kind == Value::Kind::Binary);
    std::vector<uint8_t> bmp = plat::form::BmpFromPictureData(*picture);
    const size_t m = bmp.size();
    // One length byte, the seven letters of TBitmap, four more bytes, then the m bytes of the BMP.
    EXPECT_EQ(picture->bytes.size(), 1 + 7 + 4 + m);
    EXPECT_EQ(std::string(picture->bytes.begin(), picture->bytes.begin() + 8), std::string("\x07TBitmap"));
    CheckMaskBmp(bmp, t.gifWidth, t.gifHeight);
    ExpectCommittedFile(bmp, dir + "mask.bmp");
}

void CheckMaskBmp(const std::vector<uint8_t>& bmp, int width, int height) {
    const uint32_t w = uint32_t(width), h = uint32_t(height);
    const uint32_t stride = (w + 31) / 32 * 4; // whole 32-bit words per row
    const size_t m = bmp.size();
    // Guards the fixed-offset reads below against a short buffer.
    ASSERT_GE(m, 62u) << "file and info headers and the two-colour table";
    // File header.
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le(bmp, 2, 4), m) << "file size field";
    EXPECT_EQ(Le(bmp, 6, 2), 0u) << "first reserved word";
    EXPECT_EQ(Le(bmp, 8, 2), 0u) << "second reserved word";
    EXPECT_EQ(Le(bmp, 10, 4), 62u) << "offset of the pixels";
    // Info header.
    EXPECT_EQ(Le(bmp, 14, 4), 40u) << "info header size";
    EXPECT_EQ(Le(bmp, 18, 4), w) << "width";
    EXPECT_EQ(Le(bmp, 22, 4), h) << "height, positive: rows bottom-up";
    EXPECT_EQ(Le(bmp, 26, 2), 1u) << "planes";
    EXPECT_EQ(Le(bmp, 28, 2), 1u) << "bits per pixel";
    EXPECT_EQ(Le(bmp, 30, 4), 0u) << "compression";
    EXPECT_EQ(Le(bmp, 34, 4), stride * h) << "image size";
    EXPECT_EQ(Le(bmp, 38, 4), 3780u) << "horizontal pixels per metre";
    EXPECT_EQ(Le(bmp, 42, 4), 3780u) << "vertical pixels per metre";
    EXPECT_EQ(Le(bmp, 46, 4), 2u) << "colours used";
    EXPECT_EQ(Le(bmp, 50, 4), 0u) << "colours important";
    // Colour table: blue, green, red, zero.
    EXPECT_EQ(Le(bmp, 54, 4), 0x00000000u) << "index 0 is black";
    EXPECT_EQ(Le(bmp, 58, 4), 0x00FFFFFFu) << "index 1 is white";
    // Rows: the stride is a multiple of 4 and the bits past the width are zero.
    EXPECT_EQ(stride % 4, 0u);
    // Guards the padding loop's reads; 182 x 211 needs 62 + 24 * 211 = 5126 bytes.
    ASSERT_EQ(m, 62u + size_t(stride) * h) << "pixel rows of " << stride << " bytes";
    int paddingBitsSet = 0;
    for (uint32_t row = 0; row < h; ++row)
        for (uint32_t bit = w; bit < stride * 8; ++bit)
            paddingBitsSet += (bmp[62 + size_t(row) * stride + bit / 8] >> (7 - bit % 8)) & 1;
    EXPECT_EQ(paddingBitsSet, 0) << "padding bits set";
}

void ExpectCommittedFile(const std::vector<uint8_t>& embedded, const std::string& path) {
    // The pictures are committed: a missing one is a fault, not a reason to skip.
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing from the source tree";
    EXPECT_TRUE(embedded == ReadFileBytes(path)) << "the embedded bytes are " << path << " byte for byte";
}

} // namespace tree_forms
