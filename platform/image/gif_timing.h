#pragma once
// How long a frame of an animated GIF stays on screen: its delay in hundredths of a second,
// clamped to 50 ... 10 000 ms, so that a delay of 0 (meant as "as fast as you can" by some
// writers) does not spin.
namespace plat {

constexpr unsigned kGifMinDelayMs = 50;
constexpr unsigned kGifMaxDelayMs = 10000;

constexpr unsigned GifFrameDelayMs(int delayCs) {
    const long long ms = (long long)delayCs * 10;
    return ms < kGifMinDelayMs ? kGifMinDelayMs : ms > kGifMaxDelayMs ? kGifMaxDelayMs : unsigned(ms);
}

} // namespace plat
