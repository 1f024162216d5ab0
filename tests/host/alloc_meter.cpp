/*
 * Replaces the global operator new and delete with malloc-based versions. Each block is prefixed
 * with its size, and a running total of held bytes raises a high-water mark and a largest-request
 * mark. Start rebases both marks, so Peak and Largest report only what happens after it.
 */
#include "tests/host/alloc_meter.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Each block starts with its size, so that delete knows what it gives back.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::atomic<std::size_t> g_held{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_base{0};
std::atomic<std::size_t> g_largest{0};

// Lifts a to v unless it already holds at least v. A failed compare_exchange_weak reloads old, so
// the loop ends once old >= v or the store lands.
void RaiseTo(std::atomic<std::size_t>& a, std::size_t v) {
    std::size_t old = a.load(std::memory_order_relaxed);
    while (v > old && !a.compare_exchange_weak(old, v, std::memory_order_relaxed)) {}
}

} // namespace

namespace allocmeter {

void Start() {
    const std::size_t now = g_held.load();
    g_base = now;
    g_peak = now;
    g_largest = 0;
}

std::size_t Peak() { return g_peak.load() - g_base.load(); }

std::size_t Largest() { return g_largest.load(); }

} // namespace allocmeter

// The replacement pairs malloc with free, which GCC cannot see through.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
    // The check keeps n + kHeader from wrapping; a too-large n falls through to nullptr and so to
    // bad_alloc.
    void* raw = n <= SIZE_MAX - kHeader ? std::malloc(n + kHeader) : nullptr;
    if (!raw) throw std::bad_alloc();
    *static_cast<std::size_t*>(raw) = n;
    // fetch_add returns the total before this block, so with 100 bytes held and n = 40 the peak is
    // raised to at least 140.
    RaiseTo(g_peak, g_held.fetch_add(n, std::memory_order_relaxed) + n);
    RaiseTo(g_largest, n);
    return static_cast<char*>(raw) + kHeader;
}

void operator delete(void* p) noexcept {
    if (!p) return;
    void* raw = static_cast<char*>(p) - kHeader;
    // Subtracts the size the matching new stored in the header.
    g_held.fetch_sub(*static_cast<std::size_t*>(raw), std::memory_order_relaxed);
    std::free(raw);
}

// The size argument is ignored because the header already records it.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
