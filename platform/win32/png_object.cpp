/*
 * Loads a PNG by reading the whole file into memory and decoding it, and hands its colours to a
 * 32-bit bitmap section. The read refuses files larger than 256 MiB before allocating. It keeps
 * reading until the file's reported size is filled or no more bytes come. Failures become
 * plat::Error messages that include the file name and, when available, the system's text for the
 * error code.
 */
#include "platform/win32/png_object.h"

#include <cstring>

#include "platform/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/system_error.h"
#include "platform/win32/text.h"

namespace plat {

namespace {

// Larger files are refused before anything is allocated for them.
constexpr LONGLONG kMaxFileSize = 256ll << 20;

// For example, "Cannot open file \"a.png\"", followed by ". " and the system's reason when it has
// one.
[[noreturn]] void RaiseFileError(const char* what, const std::wstring& fileName, DWORD code) {
    std::string message = std::string(what) + " \"" + Narrow(fileName) + "\"";
    std::wstring reason = SystemErrorText(code);
    if (!reason.empty()) message += ". " + Narrow(reason);
    throw Error(message);
}

} // namespace

std::string ReadFileDenyingWriters(const std::wstring& fileName) {
    // FILE_SHARE_READ lets others read the file but not write or delete it while it is open.
    UniqueFile file(::CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) RaiseFileError("Cannot open file", fileName, ::GetLastError());
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) RaiseFileError("Cannot read file", fileName, ::GetLastError());
    if (size.QuadPart > kMaxFileSize) throw Error("File \"" + Narrow(fileName) + "\" is too large");
    std::string bytes(size_t(size.QuadPart), '\0');
    size_t done = 0;
    // ReadFile may return fewer bytes than asked, so the loop continues until the buffer is full.
    while (done < bytes.size()) {
        DWORD got = 0;
        DWORD want = DWORD(bytes.size() - done);
        if (!::ReadFile(file.get(), bytes.data() + done, want, &got, nullptr))
            RaiseFileError("Cannot read file", fileName, ::GetLastError());
        if (got == 0) break; // shorter than it was a moment ago
        done += got;
    }
    // Drops the unfilled tail when the file shrank during the read.
    bytes.resize(done);
    return bytes;
}

void PngObject::LoadFromFile(const std::wstring& fileName) {
    // Cleared first, so a throw from reading or decoding leaves the object empty.
    image_ = PngImage{};
    std::string bytes = ReadFileDenyingWriters(fileName); // closed again here
    image_ = DecodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void PngObject::AssignTo(DibBitmap& bitmap) const {
    if (Empty()) throw Error("PNG: no image to assign");
    // Source rows are read at four bytes per pixel, the same layout as the section's rows.
    DibBitmap section(Width(), Height());
    const Bitmap& source = image_.bitmap;
    for (int y = 0; y < Height(); ++y) {
        const std::uint8_t* from = source.Row(y);
        std::uint8_t* to = section.Row(y);
        for (int x = 0; x < Width(); ++x) {
            to[x * 4 + 0] = from[x * 4 + 0];
            to[x * 4 + 1] = from[x * 4 + 1];
            to[x * 4 + 2] = from[x * 4 + 2];
            to[x * 4 + 3] = 255;
        }
    }
    bitmap = std::move(section);
}

} // namespace plat
