/*
 * Wraps one registry key at a time below HKEY_CURRENT_USER, held in key_ so that it is closed on
 * replacement or destruction. Every value call first checks key_. Without a key, the checks return
 * false and the reads and writes throw plat::Error. Integers are read through the ANSI interface
 * into a four-byte buffer and written as REG_DWORD. Strings are written as REG_SZ.
 */
#include "platform/win32/registry.h"

#include "platform/win32/text.h"

namespace plat {

namespace {
// Replaces the first "%s" with the narrowed name, so "Failed to set data for '%s'" with L"Width"
// gives "Failed to set data for 'Width'".
std::string Quoted(const char* format, const std::wstring& name) {
    std::string text = format;
    text.replace(text.find("%s"), 2, Narrow(name));
    return text;
}
} // namespace

// The previous key is closed first, so a failed open leaves no key open. Leading backslashes are
// stripped, because the path is relative to the root: L"\\Software\\X" opens L"Software\\X".
bool Registry::OpenKey(const std::wstring& path, bool create) {
    CloseKey();
    std::wstring rel = path;
    while (!rel.empty() && rel.front() == L'\\')
        rel.erase(0, 1);
    HKEY key = nullptr;
    LONG rc = create ? ::RegCreateKeyExW(root_, rel.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_ALL_ACCESS, nullptr, &key, nullptr)
                     : ::RegOpenKeyExW(root_, rel.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (rc != ERROR_SUCCESS) return false;
    key_.reset(key);
    return true;
}

bool Registry::ValueExists(const std::wstring& name) const {
    if (!key_) return false;
    // With no buffers, the query only tests whether the value exists.
    return ::RegQueryValueExW(key_.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

int Registry::ReadInteger(const std::wstring& name) const {
    // The data is read into a buffer of four bytes first, so any value with more data
    // fails to be read before its type is looked at. Strings are measured as the ANSI
    // interface measures them.
    DWORD type = 0;
    BYTE data[4] = {};
    // Data longer than four bytes makes the query fail with ERROR_MORE_DATA, which is reported as
    // a read failure.
    DWORD size = sizeof data;
    std::string ansiName = Narrow(name);
    LONG rc = key_ ? ::RegQueryValueExA(key_.get(), ansiName.c_str(), nullptr, &type, data, &size)
                   : LONG(ERROR_INVALID_HANDLE);
    if (rc != ERROR_SUCCESS) throw Error(Quoted("Failed to get data for '%s'", name));
    if (type != REG_DWORD) throw Error(Quoted("Invalid data type for '%s'", name));
    // Little-endian: the bytes 0x78 0x56 0x34 0x12 give 0x12345678. The int cast turns 0xFFFFFFFF
    // into -1.
    DWORD value = DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
    return int(value);
}

void Registry::WriteInteger(const std::wstring& name, int value) {
    // A negative int is stored in two's complement, so -1 is stored as 0xFFFFFFFF and ReadInteger
    // returns -1.
    DWORD data = DWORD(value);
    LONG rc = key_ ? ::RegSetValueExW(key_.get(), name.c_str(), 0, REG_DWORD,
                                      reinterpret_cast<const BYTE*>(&data), sizeof data)
                   : LONG(ERROR_INVALID_HANDLE);
    if (rc != ERROR_SUCCESS) throw Error(Quoted("Failed to set data for '%s'", name));
}

void Registry::WriteString(const std::wstring& name, const std::wstring& value) {
    // The count includes the terminating zero, so L"ab" is stored as 6 bytes.
    DWORD bytes = DWORD((value.size() + 1) * sizeof(wchar_t));
    LONG rc = key_ ? ::RegSetValueExW(key_.get(), name.c_str(), 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(value.c_str()), bytes)
                   : LONG(ERROR_INVALID_HANDLE);
    if (rc != ERROR_SUCCESS) throw Error(Quoted("Failed to set data for '%s'", name));
}

bool Registry::DeleteValue(const std::wstring& name) {
    if (!key_) return false;
    // False with no open key and when the delete fails, for example when the value is absent.
    return ::RegDeleteValueW(key_.get(), name.c_str()) == ERROR_SUCCESS;
}

} // namespace plat
