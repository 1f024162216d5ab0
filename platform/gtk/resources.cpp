#include "platform/gtk/resources.h"

#include <dlfcn.h>
#include <gio/gio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>

#include "platform/error.h"

namespace plat::gtk {

namespace {
constexpr std::string_view kRoot = "/tree/";

std::string PathOf(std::string_view name) { return std::string(kRoot) + std::string(name); }

// The resources lie in the program's file, read-only. Pages of them once read stay counted
// against the process, though each resource is read once (a set is decoded, the form
// description parsed). Given back, a page is read from the file again if ever needed. Only
// whole pages inside the bytes are given back, and only bytes inside a loaded file: a
// resource stored compressed is a copy on the heap.
void GiveBackPages(const void* data, std::size_t size) {
    Dl_info where{};
    if (!data || size == 0 || !dladdr(data, &where)) return;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return;
    const auto page = std::uintptr_t(pageSize);
    const std::uintptr_t first = (std::uintptr_t(data) + page - 1) / page * page;
    const std::uintptr_t end = (std::uintptr_t(data) + size) / page * page;
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}
} // namespace

Resource::Resource(std::string_view name) {
    GError* error = nullptr;
    bytes_ = g_resources_lookup_data(PathOf(name).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
    if (!bytes_) {
        std::string message = "Resource " + std::string(name) + " not found";
        if (error) g_error_free(error);
        throw plat::Error(message);
    }
}

Resource::~Resource() {
    if (!bytes_) return;
    gsize size = 0;
    const void* data = g_bytes_get_data(bytes_, &size);
    GiveBackPages(data, size);
    g_bytes_unref(bytes_);
}

const std::uint8_t* Resource::Data() const {
    return static_cast<const std::uint8_t*>(g_bytes_get_data(bytes_, nullptr));
}

std::size_t Resource::Size() const { return g_bytes_get_size(bytes_); }

std::string ScaledResourceName(std::string_view prefix, int scale, std::string_view extension) {
    std::string name(prefix);
    if (scale != 100) name += "-" + std::to_string(scale);
    name += ".";
    name += extension;
    return name;
}

std::vector<int> ResourceScales(std::string_view prefix, std::string_view extension) {
    std::vector<int> scales;
    gchar** names =
        g_resources_enumerate_children(std::string(kRoot).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!names) return scales;
    const std::string head = std::string(prefix) + "-", tail = "." + std::string(extension);
    for (gchar** n = names; *n; ++n) {
        const std::string_view name(*n);
        if (name == std::string(prefix) + tail) {
            scales.push_back(100);
            continue;
        }
        if (!name.starts_with(head) || !name.ends_with(tail)) continue;
        const std::string_view digits = name.substr(head.size(), name.size() - head.size() - tail.size());
        int scale = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), scale);
        if (ec == std::errc() && end == digits.data() + digits.size() && scale > 0) scales.push_back(scale);
    }
    g_strfreev(names);
    return scales;
}

} // namespace plat::gtk
