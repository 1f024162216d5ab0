#pragma once
// What the floors under Wine share: their picture format and the outline they take from a
// tree's mask picture, the same region the tree gives itself. Plain Win32, nothing of ours.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace floors {

// 32 bits a pixel, rows top-down.
inline BITMAPINFO TopDown32(int width, int height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    return bi;
}

// The outline of a mask picture: every pixel that is not pure white, one rectangle per run
// of a row, made into a region in one call.
inline HRGN MaskRegion(const char* path) {
    HBITMAP bmp = static_cast<HBITMAP>(
        LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!bmp) return nullptr;
    BITMAP info{};
    GetObjectW(bmp, sizeof info, &info);
    const int w = info.bmWidth, h = info.bmHeight;
    std::vector<std::uint32_t> px(std::size_t(w) * h);
    BITMAPINFO bi = TopDown32(w, h);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bmp, 0, UINT(h), px.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(bmp);
    std::vector<RECT> rects;
    for (int y = 0; y < h; ++y) {
        int x = 0;
        while (x < w) {
            while (x < w && (px[std::size_t(y) * w + x] & 0xFFFFFF) == 0xFFFFFF)
                ++x;
            const int start = x;
            while (x < w && (px[std::size_t(y) * w + x] & 0xFFFFFF) != 0xFFFFFF)
                ++x;
            if (x > start) rects.push_back(RECT{start, y, x, y + 1});
        }
    }
    std::vector<std::uint8_t> buffer(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = DWORD(rects.size());
    data->rdh.nRgnSize = DWORD(rects.size() * sizeof(RECT));
    data->rdh.rcBound = RECT{0, 0, w, h};
    if (!rects.empty()) std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return ExtCreateRegion(nullptr, DWORD(buffer.size()), data);
}

} // namespace floors
