/*
 * Creates the pixels of DibBitmap and the context of MemoryDC, raising plat::Error instead of
 * keeping a null handle. A moved MemoryDC hands over its DC together with the bitmap it must put
 * back.
 */
#include "platform/win32/dib_bitmap.h"

#include <cstring>

#include "platform/error.h"

namespace plat {

DibBitmap::DibBitmap(int width, int height) {
    if (width <= 0 || height <= 0) throw Error("Invalid bitmap size");
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height; // negative: row 0 is the top row
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Both the handle and the pixel pointer are needed. A handle without bits is deleted before
    // raising.
    if (!bmp || !bits) {
        if (bmp) ::DeleteObject(bmp);
        throw Error("Out of system resources");
    }
    bitmap_.reset(bmp);
    width_ = width;
    height_ = height;
    bits_ = static_cast<std::uint8_t*>(bits);
    // Rows have no padding, since 32-bit rows are already aligned: a 10 by 3 bitmap clears 120
    // bytes.
    std::memset(bits_, 0, Stride() * size_t(height));
}

MemoryDC::MemoryDC(HBITMAP bitmap) : dc_(::CreateCompatibleDC(nullptr)) {
    if (!dc_) throw Error("Out of system resources");
    previous_ = ::SelectObject(dc_.get(), bitmap);
    // A null or error result means nothing was selected, so there is nothing to put back and the
    // DC is released.
    if (!previous_ || previous_ == HGDI_ERROR) {
        previous_ = nullptr;
        dc_.reset();
        throw Error("Out of system resources");
    }
}

MemoryDC::MemoryDC(MemoryDC&& other) noexcept
    : dc_(std::move(other.dc_)), previous_(std::exchange(other.previous_, nullptr)) {}

MemoryDC& MemoryDC::operator=(MemoryDC&& other) noexcept {
    if (this != &other) {
        // The DC held here gets its own bitmap back before it takes the other's.
        reset();
        dc_ = std::move(other.dc_);
        previous_ = std::exchange(other.previous_, nullptr);
    }
    return *this;
}

void MemoryDC::reset() {
    if (dc_ && previous_) ::SelectObject(dc_.get(), previous_);
    previous_ = nullptr;
    dc_.reset();
}

} // namespace plat
