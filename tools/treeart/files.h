#pragma once
#include "tools/encoders/byte_writer.h"

#include <string>

namespace art {

void MakeFolders(const std::string& folder);
void WriteFile(const std::string& path, const enc::Bytes& bytes); // creates parent folders
enc::Bytes ReadFile(const std::string& path);                     // throws when missing

} // namespace art
