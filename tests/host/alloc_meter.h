#pragma once
// Counts the bytes the process holds through operator new, so that a test can bound what
// a decoder takes. Linking alloc_meter.cpp into a test replaces the global operator new
// and delete of that test program.
#include <cstddef>

namespace allocmeter {

// Starts a measurement from the bytes held now.
void Start();
// Since Start(): the most bytes held at once beyond those held at Start().
std::size_t Peak();
// Since Start(): the largest single request.
std::size_t Largest();

} // namespace allocmeter
