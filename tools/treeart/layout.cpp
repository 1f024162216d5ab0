/*
 * Lays out a fir's tiers from a FirSpec and places baubles, lights, beads and falling snow on a
 * Scene. BuildFir must run first, since the placers read s.tiers and s.cx and ask the Scene where
 * needles lie. Each placer checks new items against those already placed, so the order of the
 * calls decides which items win a crowded spot. Each random placer seeds its own Rng from the seed
 * it is given.
 */
#include "tools/treeart/layout.h"

#include "tools/treeart/noise.h"

#include <algorithm>
#include <cmath>

namespace art {

const Col kRed{206, 28, 40}, kBlue{34, 84, 206}, kSilver{184, 192, 206}, kGold{232, 178, 52},
    kPurple{150, 48, 170};
const Col kWarmWhite{255, 214, 128}, kLightRed{255, 72, 64}, kLightBlue{90, 150, 255},
    kLightAmber{255, 156, 40}, kLightPink{250, 96, 200}, kLightGreen{120, 255, 140};

// Tier bases follow a curve of the tier index: with 5 tiers the first frac is 0.16 + 0.84 ×
// 0.2^1.08 ≈ 0.31, and the last is always 1, so the lowest tier ends at f.base.
void BuildFir(Scene& s, const FirSpec& f) {
    s.cx = f.cx;
    s.tiers.clear();
    const double H = f.base - f.apex;
    double prevBase = f.apex;
    for (int i = 0; i < f.tiers; ++i) {
        double frac = double(i + 1) / f.tiers;
        // Lower tiers are a little taller, as on a real fir.
        frac = 0.16 + 0.84 * std::pow(frac, 1.08);
        // Keeps the top tier at least 22 % of the height even when there are many tiers.
        if (i == 0) frac = std::max(frac, 0.22);
        Tier t;
        t.base = f.apex + H * frac;
        double height = t.base - prevBase;
        // Each later tier starts 0.92 of its own height above the previous base, so the tiers
        // overlap.
        t.top = i == 0 ? f.apex : prevBase - height * 0.92;
        t.halfWidth = f.halfWidth * (0.26 + 0.74 * std::pow(frac, 1.05));
        t.droop = height * 0.16;
        t.scallopDepth = std::max(1.6, height * 0.15);
        // For i = 0..4 this gives 3, 5, 5, 9 and 9 scallops.
        t.scallops = 3 + 2 * ((i + 1) / 2) + (i >= 3 ? 2 : 0);
        t.seed = f.seed * 31 + std::uint32_t(i);
        s.tiers.push_back(t);
        prevBase = t.base;
    }
    s.trunkHalf = f.trunkHalf;
    s.trunkTop = f.base - 6;
    s.trunkBottom = f.trunkBottom;
}

// True only if the disc clears every bauble by 1.5, every light by 2.5, every bead by 0.8 and the
// star by more than 2 units.
bool ClearOf(const Scene& s, double x, double y, double r) {
    for (const Bauble& b : s.baubles)
        if (std::hypot(b.x - x, b.y - y) < b.r + r + 1.5) return false;
    for (const Light& l : s.lights)
        if (std::hypot(l.x - x, l.y - y) < l.r + r + 2.5) return false;
    for (const Bauble& b : s.beads)
        if (std::hypot(b.x - x, b.y - y) < b.r + r + 0.8) return false;
    double sx = s.star.x - x, sy = s.star.y - y;
    return std::hypot(sx, sy) > s.star.outer + r + 2;
}

// The top tier gets none; tier i gets perTierBase + i / 2 baubles, so perTierBase 2 on 5 tiers
// asks for 2, 3, 3 and 4. After 30 failed attempts a spot outside tier i is accepted, and after 40
// the bauble is dropped.
void PlaceBaubles(Scene& s, const std::vector<Col>& colours, double radius, int perTierBase,
                  std::uint32_t seed) {
    Rng rng(seed);
    std::size_t colour = rng.Next() % colours.size();
    for (std::size_t i = 1; i < s.tiers.size(); ++i) {
        const Tier& t = s.tiers[i];
        int count = perTierBase + int(i) / 2;
        double r = radius * (0.85 + 0.1 * double(i));
        for (int k = 0; k < count; ++k) {
            for (int attempt = 0; attempt < 40; ++attempt) {
                // Spreads the baubles evenly across −1..1 with jitter: k = 0 of 2 gives −0.5 ±
                // 0.3.
                double u = (double(k) + 0.5 + rng.Range(-0.3, 0.3)) / count * 2 - 1;
                double x = s.cx + u * t.halfWidth * 0.78;
                double y = s.TierBottom(int(i), x) - r - rng.Range(2.0, 3.0 + 0.18 * (t.base - t.top));
                if (s.TierAt(x, y) != int(i) && attempt < 30) continue;
                if (!s.DiscInNeedles(x, y, r + 1.2) || !s.DiscInNeedles(x, y - r * 1.3, 1.0) ||
                    !ClearOf(s, x, y, r))
                    continue;
                s.baubles.push_back({x, y, r, colours[colour % colours.size()]});
                // The colour moves on by 1 or 2 only when a bauble is placed.
                colour += 1 + rng.Next() % 2;
                break;
            }
        }
    }
}

// Tries up to count × 200 spots, so fewer than count lights may be placed; colours cycle by the
// number placed so far.
void ScatterLights(Scene& s, int count, const std::vector<Col>& colours, double r, std::uint32_t seed) {
    Rng rng(seed);
    double apex = s.tiers.front().top, base = s.tiers.back().base;
    int placed = 0;
    for (int attempt = 0; attempt < count * 200 && placed < count; ++attempt) {
        double y = rng.Range(apex + 14, base + 2);
        double hw = s.HullHalfWidth(y);
        double x = s.cx + rng.Range(-hw, hw);
        if (!s.DiscInNeedles(x, y, r + 1.5) || !ClearOf(s, x, y, r + 1.5)) continue;
        Light l;
        l.x = x;
        l.y = y;
        l.r = r;
        l.colour = colours[std::size_t(placed) % colours.size()];
        l.phase = rng.Unit();
        l.speed = 1 + int(rng.Next() % 2);
        l.steady = 0.45 + 0.55 * rng.Unit();
        s.lights.push_back(l);
        ++placed;
    }
}

void LightsOnGarland(Scene& s, const std::vector<Scene::PathPoint>& points, const std::vector<Col>& colours,
                     double r) {
    std::size_t k = 0;
    for (const Scene::PathPoint& p : points) {
        // Lights placed earlier on this garland count in ClearOf, so points too close to one are
        // skipped, and the colours cycle over placed lights only.
        if (!ClearOf(s, p.x, p.y, r)) continue;
        Light l;
        l.x = p.x;
        l.y = p.y;
        l.r = r;
        l.colour = colours[k % colours.size()];
        l.phase = p.s; // used by the chase; blink and twinkle override it
        l.steady = 1;
        s.lights.push_back(l);
        ++k;
    }
}

// Beads keep clear only of baubles and lights, not of the star or of each other.
void BeadsOnGarland(Scene& s, const std::vector<Scene::PathPoint>& points, double r) {
    for (const Scene::PathPoint& p : points) {
        bool free = true;
        for (const Bauble& b : s.baubles)
            if (std::hypot(b.x - p.x, b.y - p.y) < b.r + r + 0.3) free = false;
        for (const Light& l : s.lights)
            if (std::hypot(l.x - p.x, l.y - p.y) < l.r + r + 0.2) free = false;
        if (free) s.beads.push_back({p.x, p.y, r, kGold});
    }
}

void FallingSnow(Scene& s, int count, std::uint32_t seed) {
    Rng rng(seed);
    double apex = s.tiers.front().top, base = s.tiers.back().base;
    int placed = 0;
    for (int attempt = 0; attempt < count * 300 && placed < count; ++attempt) {
        double x = s.cx + rng.Range(-0.9, 0.9) * s.HullHalfWidth(base);
        // Fall from where the column first lies well inside the needles down to near the base.
        double top = -1, bottom = -1;
        // The fall starts where a 3.5-unit disc first fits in the needles; the scan stops at the
        // first misfit more than 20 units below that start, and columns under 24 units long are
        // rejected.
        for (double y = apex + 16; y < base + 4; y += 1.0) {
            bool ok = s.DiscInNeedles(x, y, 3.5);
            if (ok && top < 0) top = y;
            if (ok)
                bottom = y;
            else if (top >= 0 && y - top > 20)
                break;
        }
        if (top < 0 || bottom - top < 24) continue;
        Flake f;
        f.x = x;
        f.yTop = top;
        f.yBottom = bottom;
        f.r = rng.Range(1.0, 1.55);
        f.phase = rng.Unit();
        f.sway = rng.Range(0.4, 1.2);
        s.flakes.push_back(f);
        ++placed;
    }
}

} // namespace art
