/*
 * Builds GIF byte streams for tests. WriteGif emits the header, screen descriptor, optional global
 * palette, optional looping block and unknown extensions. Then, for each frame, it writes the
 * control extensions, image descriptor, optional local palette and LZW data in sub-blocks,
 * followed by an optional trailer. LzwEncode and PackCodes both write through BitWriter, which
 * packs variable-width codes least significant bit first. Every finished file may also be saved as
 * a fuzzer seed.
 */
#include "gif_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace giftest {

namespace {

class BitWriter {
public:
    // Each code is ORed in above the bits still pending, and whole bytes are flushed. Fewer than 8
    // bits remain after each call, so codes up to 12 bits fit the 32-bit accumulator. For example,
    // Put(4,3) then Put(1,3) leaves acc 12 with 6 bits pending and nothing flushed.
    void Put(int code, int bits) {
        acc_ |= std::uint32_t(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            out_.push_back(std::uint8_t(acc_));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    std::vector<std::uint8_t> Finish() {
        // The last partial byte goes out with its high bits zero, and the state is reset.
        if (count_ > 0) out_.push_back(std::uint8_t(acc_));
        count_ = 0;
        acc_ = 0;
        return std::move(out_);
    }

private:
    std::vector<std::uint8_t> out_;
    std::uint32_t acc_ = 0;
    int count_ = 0;
};

void Word(std::vector<std::uint8_t>& out, int v) {
    out.push_back(std::uint8_t(v & 0xFF));
    out.push_back(std::uint8_t((v >> 8) & 0xFF));
}

// Returns the smallest bits with 2 << bits at least entries: 4 entries give 1, 5 give 2, and 0 or
// 1 entries give 0.
int SizeBits(std::size_t entries) { // packed-field size: 2^(bits+1) entries
    int bits = 0;
    while ((std::size_t(2) << bits) < entries)
        ++bits;
    return bits;
}

void Palette(std::vector<std::uint8_t>& out, const std::vector<Rgb>& pal) {
    // The palette is padded with black entries up to the power of two that the packed field
    // declares.
    const std::size_t entries = std::size_t(2) << SizeBits(pal.size());
    for (std::size_t i = 0; i < entries; ++i)
        for (int k = 0; k < 3; ++k)
            out.push_back(i < pal.size() ? pal[i][k] : 0);
}

// Data is written as runs of at most 255 bytes, each preceded by its length, followed by a
// zero-length terminator. For example, 300 bytes become 255, 45, then 0, and empty data gives only
// the terminator.
void SubBlocks(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& data) {
    for (std::size_t pos = 0; pos < data.size(); pos += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - pos);
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), data.begin() + pos, data.begin() + pos + n);
    }
    out.push_back(0);
}

} // namespace

// Empty input yields only the clear and end codes, and one index yields clear, that literal and
// end.
std::vector<std::uint8_t> LzwEncode(const std::vector<std::uint8_t>& indices, int minCodeSize) {
    BitWriter bw;
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    int size = minCodeSize + 1;
    int next = end + 1;
    std::unordered_map<std::uint32_t, int> dict;
    bw.Put(clear, size);
    if (!indices.empty()) {
        int cur = indices[0];
        for (std::size_t i = 1; i < indices.size(); ++i) {
            const int c = indices[i];
            // A prefix code below 4096 shifted past an index below 256 gives each (string, next
            // index) pair a distinct key.
            const std::uint32_t key = (std::uint32_t(cur) << 8) | std::uint32_t(c);
            const auto it = dict.find(key);
            if (it != dict.end()) {
                cur = it->second;
                continue;
            }
            // The current string plus c is not in the table, so its code is emitted and c starts
            // the next string.
            bw.Put(cur, size);
            if (next < 4096) {
                dict[key] = next++;
                // The decoder defines each entry one code later than the encoder, so the width
                // grows one entry late. For example, with code size 2, widths go from 3 to 4 bits
                // only after codes 6, 7 and 8 are defined.
                if (next > (1 << size) && size < 12) ++size;
            } else {
                // Once 4096 codes exist, no entry is added; a clear is sent at the current width
                // and the table, width and next code start over.
                bw.Put(clear, size);
                dict.clear();
                size = minCodeSize + 1;
                next = end + 1;
            }
            cur = c;
        }
        bw.Put(cur, size);
        // The decoder defines one more entry on reading the last code.
        if (next < 4096 && ++next > (1 << size) && size < 12) ++size;
    }
    // The end code uses the width after the extra entry the decoder defines on the last code.
    bw.Put(end, size);
    return bw.Finish();
}

// Widths come from the caller unchecked, so streams the encoder would never produce can be built.
std::vector<std::uint8_t> PackCodes(const std::vector<std::pair<int, int>>& codes) {
    BitWriter bw;
    for (const auto& [code, bits] : codes)
        bw.Put(code, bits);
    return bw.Finish();
}

std::vector<Rgb> TestPalette(int n) {
    std::vector<Rgb> pal;
    for (int i = 0; i < n; ++i)
        pal.push_back({std::uint8_t(i * 37 + 11), std::uint8_t(255 - i), std::uint8_t(i * 91 + 3)});
    return pal;
}

// With TREE_FIXTURE_SEEDS naming a folder, every GIF a test writes is also kept there (named
// by its content), as a seed for the fuzzer.
static void KeepAsSeed(const std::vector<std::uint8_t>& gif) {
    // An unset or empty variable turns seed keeping off.
    const char* folder = std::getenv("TREE_FIXTURE_SEEDS");
    if (!folder || !*folder) return;
    // Naming the file by a hash of its bytes makes identical files land on the same seed name.
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (std::uint8_t b : gif)
        hash = (hash ^ b) * 1099511628211ull;
    char name[40];
    std::snprintf(name, sizeof name, "/fixture-%016llx.gif", (unsigned long long)hash);
    // If the file cannot be opened, the seed is skipped without an error.
    if (std::FILE* f = std::fopen((std::string(folder) + name).c_str(), "wb")) {
        std::fwrite(gif.data(), 1, gif.size(), f);
        std::fclose(f);
    }
}

std::vector<std::uint8_t> WriteGif(const GifLayout& layout) {
    std::vector<std::uint8_t> out(layout.signature.begin(), layout.signature.end());
    Word(out, layout.width);
    Word(out, layout.height);
    const bool global = !layout.globalPalette.empty();
    // Bit 0x80 flags the global table, 0x70 sets colour resolution to 7, and the low bits give the
    // table size.
    out.push_back(
        std::uint8_t((global ? 0x80 : 0) | 0x70 | (global ? SizeBits(layout.globalPalette.size()) : 0)));
    out.push_back(std::uint8_t(layout.backgroundIndex));
    // The pixel aspect ratio byte is zero.
    out.push_back(0);
    if (global) Palette(out, layout.globalPalette);
    if (layout.loopCount >= 0) {
        const char* id = "NETSCAPE2.0";
        out.insert(out.end(), {0x21, 0xFF, 11});
        out.insert(out.end(), id, id + 11);
        // A 3-byte sub-block: id 1, then the loop count as a little-endian word.
        out.insert(out.end(), {3, 1});
        Word(out, layout.loopCount);
        out.push_back(0);
    }
    if (layout.unknownExtensions) {
        out.insert(out.end(), {0x21, 0xFE});
        SubBlocks(out, std::vector<std::uint8_t>(300, 'c')); // comment over two sub-blocks
        out.insert(out.end(), {0x21, 0x99});
        SubBlocks(out, {1, 2, 3});
        const char* id = "XMP DataXMP";
        out.insert(out.end(), {0x21, 0xFF, 11});
        out.insert(out.end(), id, id + 11);
        SubBlocks(out, std::vector<std::uint8_t>(20, 'x'));
    }
    for (const FrameLayout& f : layout.frames) {
        for (const Control& c : f.controls) {
            out.insert(out.end(), {0x21, 0xF9, 4});
            // Disposal goes in bits 2 to 4, and bit 0 flags a transparent index.
            out.push_back(std::uint8_t((c.disposal << 2) | (c.transparentIndex >= 0 ? 1 : 0)));
            Word(out, c.delayCs);
            out.push_back(std::uint8_t(c.transparentIndex >= 0 ? c.transparentIndex : 0));
            out.push_back(0);
        }
        out.push_back(0x2C);
        Word(out, f.left);
        Word(out, f.top);
        Word(out, f.width);
        Word(out, f.height);
        const bool local = !f.localPalette.empty();
        out.push_back(std::uint8_t((local ? 0x80 : 0) | (f.interlaced ? 0x40 : 0) |
                                   (local ? SizeBits(f.localPalette.size()) : 0)));
        if (local) Palette(out, f.localPalette);
        const std::size_t palSize = local ? f.localPalette.size() : layout.globalPalette.size();
        // The default width covers the palette with at least 2 bits: 4 colours give 2 and 16 give
        // 4.
        const int mcs = f.minCodeSize >= 0 ? f.minCodeSize : std::max(2, SizeBits(palSize) + 1);
        out.push_back(std::uint8_t(mcs));
        // Raw data is written as given, so a frame may declare any rectangle regardless of how
        // much data follows.
        if (!f.rawData.empty()) {
            SubBlocks(out, f.rawData);
            continue;
        }
        std::vector<std::uint8_t> stored;
        if (!f.interlaced) {
            stored = f.indices;
        } else {
            // Interlaced rows are stored in four passes: every eighth row from 0, every eighth
            // from 4, every fourth from 2, then the odd rows. For height 5 the order is 0, 4, 2,
            // 1, 3.
            static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < f.height; y += step[pass])
                    stored.insert(stored.end(), f.indices.begin() + std::size_t(y) * f.width,
                                  f.indices.begin() + std::size_t(y + 1) * f.width);
        }
        SubBlocks(out, LzwEncode(stored, mcs));
    }
    // Leaving out the trailer produces a file that ends without its closing byte.
    if (layout.trailer) out.push_back(0x3B);
    KeepAsSeed(out);
    return out;
}

} // namespace giftest
