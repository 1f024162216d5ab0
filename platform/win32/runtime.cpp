#include "platform/win32/runtime.h"

#include <windows.h>

#include "platform/win32/application.h"
#include "platform/param_split.h"

namespace plat {

namespace {

// The generator's whole state: a 32-bit counter that every draw advances by an odd step,
// so any seed, 0 included, runs through all 2^32 states before repeating. Each draw then
// mixes the counter with two rounds of xor-shift and multiply, which spreads every bit of
// it over the whole output word.
std::uint32_t g_seed = 0;

std::uint32_t NextWord() {
    g_seed += 0x9E3779B9u;
    std::uint32_t z = g_seed;
    z = (z ^ (z >> 16)) * 0x21F0AAADu;
    z = (z ^ (z >> 15)) * 0x735A2D97u;
    return z ^ (z >> 15);
}

} // namespace

std::wstring ParamStr(int index) {
    if (index < 0) return {};
    if (index == 0) return ModuleFileName();
    return ParamOf<wchar_t>(::GetCommandLineW(), size_t(index));
}

int ParamCount() {
    auto args = SplitParams<wchar_t>(::GetCommandLineW());
    return args.empty() ? 0 : int(args.size() - 1);
}

int Random(int range) {
    if (range <= 0) return 0;
    // The high half of word * range lies below range. Of the 2^32 words, the ones whose low
    // half falls below 2^32 mod range would make some results more likely than others;
    // they are drawn again, so every result below range is equally likely.
    const std::uint32_t n = std::uint32_t(range);
    const std::uint32_t uneven = (0u - n) % n; // 2^32 mod n
    std::uint64_t product = std::uint64_t(NextWord()) * n;
    while (std::uint32_t(product) < uneven)
        product = std::uint64_t(NextWord()) * n;
    return int(product >> 32);
}

void Randomize() {
    LARGE_INTEGER counter{};
    if (::QueryPerformanceCounter(&counter))
        g_seed = std::uint32_t(counter.QuadPart & 0xFFFFFFFFu);
    else
        g_seed = ::GetTickCount();
}

std::uint32_t RandSeed() { return g_seed; }
void SetRandSeed(std::uint32_t seed) { g_seed = seed; }

} // namespace plat
