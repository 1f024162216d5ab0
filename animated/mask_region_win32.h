#pragma once
// The window outline from the mask picture: the mask's rectangle minus every maximal
// horizontal run of pure white, owned by the caller until it is released into
// SetWindowRgn, which takes it over.
#include <windows.h>

#include "platform/image/bitmap.h"
#include "platform/win32/handles.h"

namespace animated {

// An empty region for a mask of width or height 0. Null only when the system has no
// room for a region at all.
plat::UniqueRegion MaskRegion(const plat::Bitmap& mask);

} // namespace animated
