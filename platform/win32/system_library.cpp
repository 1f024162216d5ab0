/*
 * Looks up a function in a system library, reusing the module if loaded or loading it by full
 * system-folder path.
 */
#include "platform/win32/system_library.h"

#include <string>

namespace plat {

FARPROC SystemFunction(const wchar_t* library, const char* name) {
    HMODULE module = ::GetModuleHandleW(library);
    if (!module) {
        wchar_t folder[MAX_PATH];
        const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
        // A zero or over-long length leaves no usable folder path.
        if (n == 0 || n >= MAX_PATH) return nullptr;
        module = ::LoadLibraryW((std::wstring(folder, n) + L"\\" + library).c_str());
    }
    return module ? ::GetProcAddress(module, name) : nullptr;
}

} // namespace plat
