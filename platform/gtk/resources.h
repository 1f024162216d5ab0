#pragma once
// The pictures and the form description inside the program (GResource), under /tree/.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::gtk {

// The bytes of one resource, held for as long as this object lives, which is meant to be
// one reading: its pages are given back to the system when it goes. Throws plat::Error
// when the program has no such resource.
class Resource {
public:
    explicit Resource(std::string_view name);
    ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    const std::uint8_t* Data() const;
    std::size_t Size() const;

private:
    GBytes* bytes_ = nullptr;
};

// The scales (per cent) of the resources named "<prefix>-<scale>.<extension>", with 100
// for "<prefix>.<extension>" when the program has it.
std::vector<int> ResourceScales(std::string_view prefix, std::string_view extension);
// "tree-150.gif", or "tree.gif" at 100.
std::string ScaledResourceName(std::string_view prefix, int scale, std::string_view extension);

} // namespace plat::gtk
