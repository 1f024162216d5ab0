#pragma once
// Functions of system libraries the programs do not import, looked up when first used: a
// library loads only once something needs it, and a program still starts on a system where
// a function is missing.
#include <windows.h>

namespace plat {

// `name` in the system library `library` (a file name, such as L"wtsapi32.dll"): from the
// module if it is loaded already, otherwise from the library loaded out of the system folder,
// never from the program's folder or the current one, and kept for the life of the process.
// nullptr when the library or the function is missing.
FARPROC SystemFunction(const wchar_t* library, const char* name);

template <typename F>
F SystemFunctionAs(const wchar_t* library, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(SystemFunction(library, name)));
}

} // namespace plat
