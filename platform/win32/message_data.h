#pragma once
// Data a message points to. Any program can send any message to our windows, so an
// address that came with one is read by a call that fails, rather than faults, where the
// address is not readable.
#include <windows.h>

namespace plat {

// Copies sizeof(T) bytes from the address into `out`; false, leaving `out` as it was
// read so far, when the address is 0 or not wholly readable.
template <class T>
bool CopyFromMessage(LPARAM address, T& out) {
    SIZE_T read = 0;
    return address != 0 &&
           ::ReadProcessMemory(::GetCurrentProcess(), reinterpret_cast<LPCVOID>(address), &out, sizeof out,
                               &read) &&
           read == sizeof out;
}

} // namespace plat
