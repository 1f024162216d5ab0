/*
 * Computes the colour of a decorated tree scene at any scene point. shadeSurface tries the star,
 * the props (snowman and presents), baubles, beads, needle tiers, pot, trunk and snow drift in
 * that order, and the first surface hit wins. For a Lit surface with a frame state, shade passes
 * the colour through light, which adds bulb halos, bulb glass and falling flakes. prepare must run
 * before any shading: it sets the per-thread memo key and fills the three 8-unit bucket grids that
 * shadeSurface and light search. frame builds the time-dependent state, and dynamicDiscs lists the
 * discs that this state can change.
 */
#include "tools/treeart/scene.h"

#include "tools/treeart/noise.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace art {
namespace {

// Needle colours from deep shadow to the lit tips.
Col needleRamp(double v) {
    // Each row is a position followed by r, g, b, with positions rising, so the loop stops at the
    // first stop at or above v; for example v = 0.35 lies between 0.22 and 0.48, giving t = 0.13 /
    // 0.26 = 0.5 and red = 16 + 14 * 0.5 = 23.
    static const double stop[][4] = {
        {0.00, 9, 34, 24},   {0.22, 16, 54, 37},  {0.48, 30, 86, 52},
        {0.72, 50, 118, 66}, {0.90, 74, 146, 82}, {1.00, 104, 170, 96},
    };
    // After clamping, v = 0 takes t = 0 against the first two stops and returns the first stop's
    // colour exactly.
    v = clamp01(v);
    for (int i = 1; i < 6; ++i) {
        if (v <= stop[i][0]) {
            double t = (v - stop[i - 1][0]) / (stop[i][0] - stop[i - 1][0]);
            return {stop[i - 1][1] + (stop[i][1] - stop[i - 1][1]) * t,
                    stop[i - 1][2] + (stop[i][2] - stop[i - 1][2]) * t,
                    stop[i - 1][3] + (stop[i][3] - stop[i - 1][3]) * t};
        }
    }
    return {stop[5][1], stop[5][2], stop[5][3]};
}

// Across u in [-1, 1] there are n scallops, and p is the position inside one; sin(pi p) is 0 at
// the joins and 1 mid-scallop, and the 0.55 power flattens the round part so the joins become
// sharp cusps. Example: n = 4, phase 0, u = -0.75 gives s = 0.5 and bulge 1, while u = 0 gives p =
// 0, which is a cusp.
double scallopBulge(double u, int n, double phase) {
    double s = (u + 1) * 0.5 * n + phase;
    double p = s - std::floor(s);
    return std::pow(std::sin(kPi * p), 0.55);
}

// Index of the scallop a point lies under, for per-scallop variation.
int scallopIndex(double u, int n, double phase) {
    // Uses the same position s as scallopBulge, so the index changes exactly where the bulge
    // reaches 0; for example u = -0.75, n = 4 gives floor(100.5) - 100 = 0.
    return int(std::floor((u + 1) * 0.5 * n + phase + 100)) - 100;
}

// Distance from p to the segment a-b.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    double vx = bx - ax, vy = by - ay, wx = px - ax, wy = py - ay;
    // Clamping the projection parameter to [0, 1] keeps the nearest point on the segment, so
    // points beyond an end measure their distance to that end point.
    double t = clamp01((wx * vx + wy * vy) / (vx * vx + vy * vy));
    double dx = wx - vx * t, dy = wy - vy * t;
    return std::sqrt(dx * dx + dy * dy);
}

// Glossy sphere: radial gradient toward a highlight at the upper left, darker rim, one
// small specular spot.
Col shadeSphere(Col base, double px, double py) {
    // px and py are offsets in units of the radius, so d <= 1 covers the disc; the highlight
    // centre sits at (-0.38, -0.42), up and to the left because y grows downward.
    double d = std::sqrt(px * px + py * py);
    double hx = px + 0.38, hy = py + 0.42;
    double dh = std::sqrt(hx * hx + hy * hy);
    Col lit = mix(base, Col{255, 255, 255}, 0.35);
    Col c = mix(lit, base, smoothstep(0.0, 1.0, dh));
    // The rim darkening grows with the cube of d: at d = 0.5 the factor is about 0.93, and at the
    // edge d = 1 it is 0.45.
    c = c * (1.0 - 0.55 * std::pow(clamp01(d), 3.0));
    // A little light bounced from the needles along the lower right rim.
    double rim = smoothstep(0.6, 1.0, d) * clamp01(0.5 * (px + py) + 0.2);
    c = c + Col{8, 22, 12} * rim;
    double sx = px + 0.36, sy = py + 0.40;
    double ds = std::sqrt(sx * sx + sy * sy);
    // The specular spot is 1 at (-0.36, -0.40) and falls to 0 at 0.26 radius units from there.
    double specular = std::pow(clamp01(1.0 - ds / 0.26), 1.6);
    return mix(c, Col{255, 255, 252}, specular);
}

// Values that depend on one coordinate only (the lower edge of a tier at a column, its
// half width at a row) are asked for again and again: the sub-samples of a pixel share
// four columns and four rows. A small table per thread remembers the last ones, keyed by
// the exact coordinate, so what it returns is the very value the computation gives.
class AxisMemo {
public:
    template <typename Compute>
    double get(std::uint64_t scene, int kind, int tier, double at, Compute compute) {
        // Key 0 bypasses the table; lastMemoKey starts at 0 and prepare pre-increments it, so any
        // scene that has been prepared has a nonzero key.
        if (scene == 0) return compute();
        std::uint64_t bits;
        // The raw bits of the double, mixed with tier and kind and multiplied by an odd constant,
        // choose one of 1024 slots from the top kBits bits. The table is direct-mapped: a clash
        // simply overwrites the slot.
        std::memcpy(&bits, &at, sizeof bits);
        bits ^= (std::uint64_t(tier) << 48) ^ (std::uint64_t(kind) << 56);
        bits *= 0xFF51AFD7ED558CCDull;
        Slot& s = slots_[bits >> (64 - kBits)];
        // A hit needs all four fields equal and uses exact double equality, so the hash only picks
        // a slot and can never return another coordinate's value.
        if (s.scene == scene && s.kind == kind && s.tier == tier && s.at == at) return s.value;
        double v = compute();
        s = Slot{scene, kind, tier, at, v};
        return v;
    }

private:
    static constexpr int kBits = 10;
    struct Slot {
        std::uint64_t scene = 0;
        int kind = 0, tier = 0;
        double at = 0, value = 0;
    };
    // 1024 slots of 32 bytes each, so each thread holds 32 KiB.
    Slot slots_[std::size_t(1) << kBits];
};

// thread_local gives every rendering thread its own table, so lookups need no locking.
thread_local AxisMemo memo;
// Atomic so that scenes prepared on different threads get distinct keys; calling prepare again
// after editing the tiers gives a new key, and entries computed for the old geometry stop
// matching.
std::atomic<std::uint64_t> lastMemoKey{0};

// Ridge rows use kind kRidgeBulge + k, so values 2 to 5 are in use beyond the last enumerator;
// kind is placed in the top byte of the hash.
enum MemoKind { kTierBottom, kTierHalfWidth, kRidgeBulge };

} // namespace

// A shared empty list returned by reference for points that fall outside the grid.
static const std::vector<int> kNoElements;

const std::vector<int>& Scene::Grid::at(double x, double y) const {
    // Cells are 8 scene units square; floor rather than truncation sends x = -0.5 to column -1,
    // which is rejected, instead of into column 0.
    int cx = int(std::floor(x / 8)), cy = int(std::floor(y / 8));
    if (cx < 0 || cy < 0 || cx >= cols || cy >= rows) return kNoElements;
    return cells[std::size_t(cy) * cols + cx];
}

void Scene::fill(Grid& g, const std::vector<Box>& boxes) const {
    // The grid covers the picture rounded up to whole cells, so a width of 100 gives 13 columns.
    g.cols = (width + 7) / 8;
    g.rows = (height + 7) / 8;
    g.cells.assign(std::size_t(g.cols) * g.rows, {});
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        // Each element's index is added to every cell its box overlaps, clipped to the grid, so
        // Grid::at returns every element that could cover a point in that cell, in list order.
        for (int cy = std::max(0, b.y0 / 8); cy <= std::min(g.rows - 1, b.y1 / 8); ++cy)
            for (int cx = std::max(0, b.x0 / 8); cx <= std::min(g.cols - 1, b.x1 / 8); ++cx)
                g.cells[std::size_t(cy) * g.cols + cx].push_back(int(i));
    }
}

void Scene::prepare() {
    // Must be rerun after changing baubles, beads, lights, haloRadius or tiers: the grids and the
    // memo key are built only here.
    memoKey_ = ++lastMemoKey;
    auto around = [](double x, double y, double r) {
        // floor and ceil, with one extra unit of padding on each side, keep every covered point
        // inside the box.
        return Box{int(std::floor(x - r)) - 1, int(std::floor(y - r)) - 1, int(std::ceil(x + r)) + 1,
                   int(std::ceil(y + r)) + 1};
    };
    std::vector<Box> b;
    for (const Bauble& e : baubles)
        b.push_back(around(e.x, e.y - e.r * 0.4, e.r * 1.45));
    fill(baubleGrid_, b);
    b.clear();
    for (const Bauble& e : beads)
        b.push_back(around(e.x, e.y, e.r));
    fill(beadGrid_, b);
    b.clear();
    for (const Light& e : lights)
        b.push_back(around(e.x, e.y, std::max(e.r, haloRadius)));
    fill(lightGrid_, b);
}

double Scene::tierBottom(int i, double x) const {
    // The lower edge of tier i at column x is a parabola that droops by droop at the tier's sides,
    // plus one scallop bulge whose depth is varied per scallop index k. Example: u = 0.5 and droop
    // 10 add 2.5. The result depends only on x, so the memo is keyed by x.
    return memo.get(memoKey_, kTierBottom, i, x, [&] {
        const Tier& t = tiers[std::size_t(i)];
        double u = (x - cx) / t.halfWidth;
        int k = scallopIndex(u, t.scallops, 0.0);
        double depth = t.scallopDepth * (0.8 + 0.4 * hashUnit(k, i, t.seed));
        return t.base + t.droop * u * u + depth * scallopBulge(u, t.scallops, 0.0);
    });
}

double Scene::tierHalfWidth(int i, double y) const {
    // Width grows as the 0.8 power of the fraction of the way from top to base: halfway down,
    // 0.5^0.8 gives about 0.574 of halfWidth. Below the base v exceeds 1 and the width keeps
    // growing, which covers the drooping edge; at or above the top it is 0.
    return memo.get(memoKey_, kTierHalfWidth, i, y, [&] {
        const Tier& t = tiers[std::size_t(i)];
        double v = (y - t.top) / (t.base - t.top);
        if (v <= 0) return 0.0;
        return t.halfWidth * std::pow(v, 0.8);
    });
}

// The scallops of the k-th row of needle tips inside tier i, at column x.
double Scene::ridgeBulge(int i, int k, double x) const {
    // Row k has k more scallops, is stretched by 1 + 0.18 k and is shifted by half a scallop per
    // row, so the cusps of successive rows do not line up.
    return memo.get(memoKey_, kRidgeBulge + k, i, x, [&] {
        const Tier& t = tiers[std::size_t(i)];
        double uw = (x - cx) / t.halfWidth;
        return scallopBulge(uw * (1.0 + 0.18 * k), t.scallops + k, 0.5 * k);
    });
}

int Scene::tierAt(double x, double y) const {
    // Tiers are tested in vector order and the first one that contains the point is returned, so
    // earlier tiers lie in front where tiers overlap; -1 means no tier.
    for (std::size_t i = 0; i < tiers.size(); ++i) {
        const Tier& t = tiers[i];
        // A loose vertical bound, with margins on droop and scallop depth, rejects most tiers
        // before any memo lookup.
        if (y < t.top || y > t.base + t.droop * 1.7 + t.scallopDepth * 1.3) continue;
        if (std::abs(x - cx) > tierHalfWidth(int(i), y)) continue;
        if (y > tierBottom(int(i), x)) continue;
        return int(i);
    }
    return -1;
}

bool Scene::inTree(double x, double y) const {
    if (tierAt(x, y) >= 0) return true;
    return y >= trunkTop && y <= trunkBottom && std::abs(x - cx) <= trunkHalf;
}

bool Scene::discInNeedles(double x, double y, double r) const {
    // Only the centre and 12 rim points, 30 degrees apart, are tested; each must lie in some tier,
    // not necessarily the same one, and the first miss returns false.
    for (int k = 0; k < 12; ++k) {
        double a = 2 * kPi * k / 12;
        if (tierAt(x + r * std::cos(a), y + r * std::sin(a)) < 0) return false;
    }
    return tierAt(x, y) >= 0;
}

double Scene::hullHalfWidth(double y) const {
    // A straight cone from the first tier's top to the last tier's base, as wide at the base as
    // the widest tier; clamp01 makes it 0 above the apex and full width below the base. At least
    // one tier must exist.
    double apex = tiers.front().top, base = tiers.back().base;
    double w = 0;
    for (const Tier& t : tiers)
        w = std::max(w, t.halfWidth);
    return w * clamp01((y - apex) / (base - apex));
}

std::vector<Scene::PathPoint> Scene::garland(double yStart, double yEnd, double turns, double phase,
                                             double sag, double step, double clearance) const {
    std::vector<PathPoint> out;
    // The helix is sampled at 40001 fixed points, so the placed points land on samples and their
    // spacing is step rounded up to the sample spacing.
    const int n = 40000;
    double travelled = 0, px = 0, py = 0;
    bool have = false;
    for (int i = 0; i <= n; ++i) {
        double p = double(i) / n;
        double theta = 2 * kPi * (turns * p + phase);
        double yc = yStart + (yEnd - yStart) * p;
        double r = hullHalfWidth(yc) * 0.78;
        double x = cx + r * std::sin(theta);
        // sag moves the front of each turn (cos theta = 1) down by sag * r, so the garland dips
        // toward the viewer.
        double y = yc + sag * r * std::cos(theta);
        bool front = std::cos(theta) > 0.08;
        if (!front) {
            // Points behind the tree are skipped, and the next visible run starts over.
            have = false;
            continue;
        }
        if (!have) {
            have = true;
            // Each visible run starts with half a step already travelled, so with step 10 its
            // first point falls about 5 units in.
            travelled = step * 0.5;
        } else {
            travelled += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
        }
        px = x;
        py = y;
        if (travelled >= step) {
            // Subtracting keeps the leftover distance, so spacing does not drift; a point that
            // fails the clearance test is dropped but still uses up its step, which leaves a gap.
            travelled -= step;
            if (discInNeedles(x, y, clearance)) out.push_back({x, y, p});
        }
    }
    return out;
}

Col Scene::shadeNeedles(int i, double x, double y) const {
    const Tier& t = tiers[std::size_t(i)];
    // The floor of 1 avoids dividing by a zero width at the tier's apex.
    double hw = std::max(tierHalfWidth(i, y), 1.0);
    double u = std::clamp((x - cx) / hw, -1.0, 1.0);
    double height = t.base - t.top;

    // The tier as a cone lit from the upper left and a little from the front.
    double nx = u, nz = std::sqrt(std::max(0.0, 1 - u * u)), ny = -0.45;
    double nl = std::sqrt(nx * nx + ny * ny + nz * nz);
    double lx = -0.62, ly = -0.50, lz = 0.60;
    double ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    double lambert = std::max(0.0, (nx * lx + ny * ly + nz * lz) / (nl * ll));

    // Rows of needle tips inside the tier, each a scalloped copy of the lower edge; each row
    // is lit at its tips and shadowed where it slips under the row above.
    double rowGap = std::max(5.0, height * 0.30);
    double best = 1e9;
    double uw = (x - cx) / t.halfWidth;
    for (int k = 0; k < 4; ++k) {
        // Row k repeats the lower edge with its droop reduced by 25 % per row, raised by k gaps,
        // with shallower scallops.
        double ridge = t.base + t.droop * uw * uw * (1.0 - 0.25 * k) - k * rowGap +
                       t.scallopDepth * (0.85 - 0.12 * k) * ridgeBulge(i, k, x);
        double d = ridge - y;
        // best is the height of the point above the nearest ridge at or below it; a point below
        // every ridge keeps 1e9.
        if (d >= 0 && d < best) best = d;
    }
    // q is 0 at a row's tips and 1 one gap above, so the tips are bright: half a gap above gives q
    // = 0.5 and row about 0.38. With no ridge below, q = 1 and row is 0.
    double q = best > 1e8 ? 1.0 : clamp01(best / rowGap);
    double row = 1.0 - std::pow(q, 0.7);

    // The tier above casts a soft shadow just under its scalloped edge.
    double shadow = 0;
    if (i > 0) {
        double below = y - tierBottom(i - 1, x);
        // The shadow is full from 0.5 above the upper tier's edge down to the edge and then falls
        // e-fold every 4.5 units: 9 units below it is exp(-2), about 0.14.
        if (below > -0.5) shadow = std::exp(-std::max(below, 0.0) / 4.5);
    }

    // Needles: noise stretched along the branch direction (down and outward).
    double side = x >= cx ? 1.0 : -1.0;
    // (0.55, 0.835) is close to a unit vector pointing down and outward on each side; the scales
    // of 3.2 along and 0.9 across stretch the noise into needle streaks.
    double dx = side * 0.55, dy = 0.835;
    double along = (x * dx + y * dy) / 3.2, across = (-x * dy + y * dx) / 0.9;
    double needles = valueNoise(along, across, t.seed * 7 + 3) - 0.5;
    double grain = valueNoise(x / 2.3, y / 2.3, 11) - 0.5;
    double clumps = valueNoise(x / 9.0, y / 9.0, t.seed + 40) - 0.5;

    double v =
        0.10 + 0.62 * lambert + 0.26 * row - 0.30 * shadow + 0.20 * needles + 0.08 * grain + 0.12 * clumps;
    // Lower tiers stand a little deeper in shadow than the crown.
    v -= 0.05 * double(i) / std::max<std::size_t>(1, tiers.size() - 1);
    return needleRamp(v);
}

bool Scene::shadeStar(double x, double y, double gain, bool glint, Col& out) const {
    const Star& s = star;
    double px = x - s.x, py = y - s.y;
    double rho = std::sqrt(px * px + py * py);
    // Points beyond the outer radius plus one unit are rejected before any angle work.
    if (rho > s.outer + 1) return false;
    // Since y grows downward, a point straight above gets 0 and a point to the right gets pi / 2.
    double theta = std::atan2(px, -py); // 0 at the top, clockwise
    double sector = 2 * kPi / 5;
    // Folds the angle into one half-arm: 0 on a tip's centre line, sector / 2 (36 degrees) at an
    // inner corner. Example: -10 degrees becomes 350, then 62 after fmod, then 72 - 62 = 10.
    double a = std::fmod(theta + 2 * kPi, sector);
    if (a > sector / 2) a = sector - a;
    // Folded point against the edge from the tip to the inner corner.
    double fx = rho * std::sin(a), fy = rho * std::cos(a);
    // The tip and corner are pulled in by round and the distance test then grows the edge back out
    // by round, which rounds the points.
    double outer = s.outer - s.round, inner = s.inner - s.round * 0.3;
    double tx = 0, ty = outer;
    double vx = inner * std::sin(sector / 2), vy = inner * std::cos(sector / 2);
    double d = segmentDistance(fx, fy, tx, ty, vx, vy);
    // The sign of the cross product tells which side of the edge line the point is on; the point
    // is kept while sd <= round.
    double cross = (vx - tx) * (fy - ty) - (vy - ty) * (fx - tx);
    double sd = cross < 0 ? -d : d; // negative inside
    if (sd - s.round > 0) return false;

    // Two facets per arm: the half that faces the upper left is lit.
    double arm = std::round(theta / sector) * sector;
    double half = theta - arm;
    double normal = arm + (half >= 0 ? 1.0 : -1.0) * kPi / 2.2;
    double lightDir = -kPi / 4;
    double facet = 0.5 + 0.5 * std::cos(normal - lightDir);
    double radial = clamp01(rho / s.outer);
    Col deep{196, 128, 34}, mid{240, 200, 90}, bright{255, 243, 188};
    Col c = mix(deep, mid, 0.35 + 0.65 * facet);
    // The centre is the bright colour, fading to the facet colour by 0.75 of the outer radius.
    c = mix(bright, c, smoothstep(0.0, 0.75, radial));
    // Raised ridge along each arm's centre line.
    double ridge = std::exp(-std::abs(fx) / 0.6) * (1 - radial);
    c = mix(c, bright, 0.5 * ridge);
    c = c * gain + Col{255, 250, 220} * (0.0);
    if (glint) {
        // A small four-point glint at the heart of the star, brighter with the pulse.
        double g = std::max(0.0, gain - 0.8) * 5.0;
        // Two crossed streaks, narrow (0.7) across and long (3.2) along, one horizontal and one
        // vertical.
        double cross4 = std::exp(-std::abs(px) / 0.7) * std::exp(-std::abs(py) / 3.2) +
                        std::exp(-std::abs(py) / 0.7) * std::exp(-std::abs(px) / 3.2);
        c = mix(c, Col{255, 253, 240}, clamp01(g * cross4));
    }
    // Darker gold toward the outline so the hard edge reads crisp.
    c = mix(c, Col{150, 96, 24}, smoothstep(-1.1, 0.0, sd - s.round) * 0.55);
    out = c;
    return true;
}

bool Scene::shadeProps(double x, double y, Col& out) const {
    // Snowman: three balls, hat, face, scarf, twig arms.
    if (hasSnowman) {
        const Snowman& m = snowman;
        // Balls are stacked from groundY, each sinking into the one below by 0.35 r1 or 0.3 r2.
        // Example: r0 = 20, r1 = 14, r2 = 10, ground 200 give centres 180, 150.9 and 129.9.
        double c0 = m.groundY - m.r0, c1 = c0 - m.r0 - m.r1 + m.r1 * 0.35, c2 = c1 - m.r1 - m.r2 + m.r2 * 0.3;
        double hx = m.x;
        // Hat.
        double brimY = c2 - m.r2 * 0.62;
        // The brim is a band 1.8 units tall, 1.05 r2 to each side, lighter on the left.
        if (std::abs(x - hx) <= m.r2 * 1.05 && y >= brimY - 1.6 && y <= brimY + 0.2) {
            out = mix(Col{70, 62, 80}, Col{36, 32, 44}, clamp01((x - hx) / (m.r2 * 1.05) * 0.5 + 0.5));
            return true;
        }
        if (std::abs(x - hx) <= m.r2 * 0.68 && y >= brimY - m.r2 * 1.05 && y < brimY - 1.6) {
            Col c = mix(Col{74, 66, 86}, Col{34, 30, 42}, clamp01((x - hx) / (m.r2 * 0.68) * 0.5 + 0.5));
            // The lowest 3 units of the crown form the red hat band.
            if (y > brimY - 4.6)
                c = mix(Col{205, 40, 46}, Col{130, 22, 30}, clamp01((x - hx) / (m.r2 * 0.68) * 0.5 + 0.5));
            out = c;
            return true;
        }
        // Carrot nose.
        {
            double nx0 = hx + 1.0, ny0 = c2 + 0.8, len = m.r2 * 0.95;
            // t runs from 0 at the base to 1 at the tip, pointing right and sloping down 1.2
            // units; the half-thickness narrows from 1.8 to 0.2.
            double t = (x - nx0) / len;
            if (t >= 0 && t <= 1 && std::abs(y - (ny0 + t * 1.2)) <= 1.6 * (1 - t) + 0.2) {
                out = mix(Col{250, 140, 50}, Col{200, 90, 30}, t);
                return true;
            }
        }
        // Eyes and buttons: coal.
        auto coal = [&](double ex, double ey, double r) {
            double dx = x - ex, dy = y - ey;
            return dx * dx + dy * dy <= r * r;
        };
        // Two eyes on the head, two buttons on the middle ball and one on the bottom ball.
        if (coal(hx - m.r2 * 0.38, c2 - m.r2 * 0.22, 1.3) || coal(hx + m.r2 * 0.30, c2 - m.r2 * 0.22, 1.3) ||
            coal(hx, c1 - m.r1 * 0.05, 1.5) || coal(hx, c1 + m.r1 * 0.45, 1.5) ||
            coal(hx, c0 - m.r0 * 0.35, 1.7)) {
            out = Col{44, 44, 54};
            return true;
        }
        // Scarf round the neck, with a tail hanging on the left.
        {
            double sy = c2 + m.r2 * 0.86;
            bool band = std::abs(x - hx) <= m.r2 * 0.98 && std::abs(y - sy) <= 2.4;
            bool tail = x >= hx - m.r2 * 0.75 && x <= hx - m.r2 * 0.22 && y >= sy && y <= sy + m.r1 * 0.9;
            if (band || tail) {
                // Stripes repeat every 5 units at half duty; the band stripes by x and the tail by
                // y, so the stripes cross each piece.
                double stripe = std::fmod(std::abs((band ? x : y) - hx) + 100, 5.0) < 2.5 ? 1.0 : 0.0;
                Col c = mix(Col{200, 34, 44}, Col{236, 236, 228}, 0.85 * stripe);
                c = c * (band ? 1.0 - 0.25 * clamp01((x - hx) / m.r2) : 0.9);
                out = c;
                return true;
            }
        }
        // Twig arms.
        {
            double sx = hx, sy = c1 - m.r1 * 0.25;
            struct Seg {
                double ax, ay, bx, by;
            } segs[] = {
                {sx - m.r1 * 0.8, sy, sx - m.r1 * 2.0, sy - m.r1 * 0.75},
                {sx - m.r1 * 1.7, sy - m.r1 * 0.55, sx - m.r1 * 1.95, sy - m.r1 * 1.05},
                {sx + m.r1 * 0.8, sy, sx + m.r1 * 2.0, sy - m.r1 * 0.55},
                {sx + m.r1 * 1.75, sy - m.r1 * 0.45, sx + m.r1 * 2.15, sy - m.r1 * 0.35},
            };
            for (const Seg& s : segs)
                if (segmentDistance(x, y, s.ax, s.ay, s.bx, s.by) <= 1.05) {
                    out = Col{104, 70, 44};
                    return true;
                }
        }
        // Snow balls, the head first.
        double cs[3] = {c2, c1, c0}, rs[3] = {m.r2, m.r1, m.r0};
        for (int k = 0; k < 3; ++k) {
            double dx = (x - hx) / rs[k], dy = (y - cs[k]) / rs[k];
            double d2 = dx * dx + dy * dy;
            if (d2 <= 1) {
                // Lit from the upper left, with a small bulge term toward the centre.
                double lit = clamp01(0.55 - 0.45 * dx - 0.35 * dy + 0.1 * std::sqrt(std::max(0.0, 1 - d2)));
                Col c = mix(Col{150, 168, 204}, Col{250, 251, 253}, std::pow(lit, 0.8));
                c = c * (1.0 - 0.18 * std::pow(d2, 2.0));
                double n = valueNoise(x / 1.7, y / 1.7, 90 + k) - 0.5;
                out = c + Col{1, 1, 1} * (6 * n);
                out.r = std::min(out.r, 251.0);
                return true;
            }
        }
    }
    // Presents: front face, top face, ribbon and bow.
    for (const Present& p : presents) {
        double w = p.x1 - p.x0;
        // Bow: two loops above the lid.
        double bx = (p.x0 + p.x1) * 0.5, by = p.y0 - p.lid - 0.5;
        for (int side = -1; side <= 1; side += 2) {
            // Two ellipses, 3.6 by 2.4, centred 3.2 to each side and 1.6 up.
            double lx = (x - (bx + side * 3.2)) / 3.6, ly = (y - (by - 1.6)) / 2.4;
            if (lx * lx + ly * ly <= 1) {
                out = mix(p.ribbon, p.ribbon * 0.6, clamp01(0.5 + 0.5 * (lx + ly)));
                return true;
            }
        }
        // Top face: a parallelogram leaning to the right.
        if (y >= p.y0 - p.lid && y < p.y0) {
            // t is 0 at the front edge and 1 at the back, and the face shifts right by 0.8 per
            // unit of lid height, matching the side face's lean.
            double t = (p.y0 - y) / p.lid;
            double l = p.x0 + t * p.lid * 0.8, r = p.x1 + t * p.lid * 0.8;
            if (x >= l && x <= r) {
                // The top ribbon follows the shifted centre line, and a cross ribbon runs through
                // the middle of the lid's depth.
                bool ribbon = std::abs(x - (bx + t * p.lid * 0.8)) <= w * 0.07 || std::abs(t - 0.5) <= 0.16;
                Col c =
                    ribbon ? mix(p.ribbon, Col{255, 255, 255}, 0.25) : mix(p.box, Col{255, 255, 255}, 0.22);
                out = c;
                return true;
            }
        }
        // Side face on the right.
        if (x > p.x1 && x <= p.x1 + p.lid * 0.8 && y >= p.y0 - (x - p.x1) / 0.8 &&
            y <= p.y1 - (x - p.x1) / 0.8) {
            bool ribbon = std::abs(y - (p.y0 + p.y1) * 0.5 + (x - p.x1) / 0.8) <= (p.y1 - p.y0) * 0.08;
            out = (ribbon ? p.ribbon : p.box) * 0.62;
            return true;
        }
        if (x >= p.x0 && x <= p.x1 && y >= p.y0 && y <= p.y1) {
            double u = (x - p.x0) / w, v = (y - p.y0) / (p.y1 - p.y0);
            bool ribbon = std::abs(x - bx) <= w * 0.07 || std::abs(v - 0.5) <= 0.08;
            Col c = ribbon ? p.ribbon : p.box;
            // The front face runs from 1.08 at the top left to 0.68 at the bottom right.
            c = c * (1.08 - 0.28 * u - 0.12 * v);
            out = c;
            return true;
        }
    }
    return false;
}

double Scene::lightLevel(const Light& l, const FrameState* fs) const {
    // The still picture, or steady mode, uses l.steady; otherwise x is the light's fractional
    // position in its cycle.
    if (!fs || lightMode == LightMode::Steady) return l.steady;
    double x = fs->t * l.speed + l.phase;
    x -= std::floor(x);
    switch (lightMode) {
    case LightMode::Twinkle: {
        double c = 0.5 + 0.5 * std::cos(2 * kPi * x);
        // Ranges from 0.22 to 1: at x = 0.25, c = 0.5 and the level is 0.22 + 0.78 * 0.25 = 0.415.
        return 0.22 + 0.78 * c * c;
    }
    case LightMode::Blink: return x < 0.5 ? 1.0 : 0.14;
    case LightMode::Chase: {
        double c = 0.5 + 0.5 * std::cos(2 * kPi * x);
        // The cube makes a short bright flash, between 0.2 and 1.
        return 0.2 + 0.8 * std::pow(c, 3.0);
    }
    default: return l.steady;
    }
}

double Scene::starGain(const FrameState* fs) const {
    if (!fs || !star.pulses) return 1.0;
    // Ranges from 0.70 at t = 0.5 to 1.02 at whole t; without a frame or pulsing, it is 1.
    return 0.86 + 0.16 * std::cos(2 * kPi * fs->t);
}

bool Scene::shade(double x, double y, const FrameState* fs, Col& out) const {
    Col c;
    const Surface kind = shadeSurface(x, y, fs, c);
    if (kind == Surface::None) return false;
    // The star and the still picture (fs null) skip light, so halos, bulbs and flakes appear only
    // in animation frames.
    out = kind == Surface::Lit && fs ? light(x, y, *fs, c) : c;
    return true;
}

Scene::Surface Scene::shadeSurface(double x, double y, const FrameState* fs, Col& out) const {
    bool dynamicOn = fs != nullptr;
    Col c;
    bool hit = false;

    // A star with outer <= 0 is never drawn; its glint appears only when animating a pulsing star.
    if (star.outer > 0 && shadeStar(x, y, starGain(fs), dynamicOn && star.pulses, c)) {
        out = c;
        return Surface::Star;
    }
    if (shadeProps(x, y, c)) hit = true;
    if (!hit) {
        // The first candidate in the cell's list whose sphere or cap holds the point wins; the cap
        // overlaps the sphere top only where the sphere test has already matched.
        for (int k : baubleGrid_.at(x, y)) {
            const Bauble& b = baubles[std::size_t(k)];
            double px = (x - b.x) / b.r, py = (y - b.y) / b.r;
            if (px * px + py * py <= 1) {
                c = shadeSphere(b.colour, px, py);
                hit = true;
                break;
            }
            // Cap on top of the bauble.
            if (std::abs(px) <= 0.34 && py >= -1.32 && py < -0.82) {
                c = mix(Col{236, 214, 150}, Col{140, 112, 60}, clamp01(px / 0.34 * 0.5 + 0.5));
                hit = true;
                break;
            }
        }
    }
    if (!hit) {
        for (int k : beadGrid_.at(x, y)) {
            const Bauble& b = beads[std::size_t(k)];
            double px = (x - b.x) / b.r, py = (y - b.y) / b.r;
            if (px * px + py * py <= 1) {
                c = shadeSphere(Col{226, 178, 70}, px, py);
                hit = true;
                break;
            }
        }
    }
    if (!hit) {
        int tier = tierAt(x, y);
        if (tier >= 0) {
            c = shadeNeedles(tier, x, y);
            hit = true;
        }
    }
    if (!hit && hasPot && y >= pot.y0 && y <= pot.y1) {
        // v is 0 at the pot's top; the half width is interpolated between top and bottom, the band
        // is the top 22 %, and its lowest part (0.17 to 0.22) is darkened as a shadow line.
        double v = (y - pot.y0) / (pot.y1 - pot.y0);
        double hw = pot.topHalf + (pot.bottomHalf - pot.topHalf) * v;
        if (std::abs(x - cx) <= hw) {
            double u = (x - cx) / hw;
            double lit = clamp01(0.62 - 0.55 * u + 0.25 * std::sqrt(std::max(0.0, 1 - u * u)));
            bool band = v < 0.22;
            Col base = band ? pot.band : pot.body;
            c = mix(base * 0.48, mix(base, Col{255, 255, 255}, band ? 0.30 : 0.12), lit);
            if (band && v > 0.17) c = c * 0.7;
            if (!band) {
                // Woven slats of a small tub.
                double slat = std::fmod(std::abs(x - cx) + 1000.0 + (x < cx ? 2.0 : 0.0), 6.0);
                if (slat < 0.8) c = c * 0.78;
            }
            hit = true;
        }
    }
    // The trunk shows only where the tiers and pot missed.
    if (!hit && y >= trunkTop && y <= trunkBottom && std::abs(x - cx) <= trunkHalf) {
        double u = (x - cx) / trunkHalf;
        double lit = clamp01(0.6 - 0.5 * u);
        double bark = valueNoise(x / 0.9, y / 4.0, 5) - 0.5;
        c = mix(Col{54, 34, 22}, Col{128, 86, 52}, clamp01(lit + 0.3 * bark));
        hit = true;
    }
    if (!hit && hasDrift && x >= driftX0 && x <= driftX1) {
        double u = (x - (driftX0 + driftX1) * 0.5) / ((driftX1 - driftX0) * 0.5);
        // The 0.35 power makes the drift's ends steep, and cos(9 u) adds ripples of up to 20 %; at
        // u = +/-1 the top equals driftBottom, and the 0.01 keeps the depth division finite there.
        double top = driftBottom - (driftBottom - driftTop) * std::pow(std::max(0.0, 1 - u * u), 0.35) *
                                       (0.8 + 0.2 * std::cos(u * 9.0));
        if (y >= top && y <= driftBottom) {
            double depth = clamp01((y - top) / (driftBottom - top + 0.01));
            c = mix(Col{250, 251, 253}, Col{176, 192, 222}, 0.15 + 0.6 * depth + 0.15 * clamp01(u));
            hit = true;
        }
    }
    if (!hit) return Surface::None;
    out = c;
    return Surface::Lit;
}

Col Scene::light(double x, double y, const FrameState& frame, Col c) const {
    const FrameState* fs = &frame;
    {
        // Light of nearby bulbs falls on the needles and the decorations.
        double r2max = haloRadius * haloRadius;
        Col add;
        const std::vector<int>& near = lightGrid_.at(x, y);
        for (int k : near) {
            const Light& l = lights[std::size_t(k)];
            double dx = x - l.x, dy = y - l.y;
            double d2 = dx * dx + dy * dy;
            if (d2 >= r2max) continue;
            // The halo falls as (1 - d^2 / R^2) cubed: at d = R / 2 the factor is 0.42, so a light
            // at full level adds about 0.23 of its colour.
            double fall = 1 - d2 / r2max;
            add = add + l.colour * (0.55 * lightLevel(l, fs) * fall * fall * fall);
        }
        c = c + add;
        // Halos from all near lights are summed first; then the first bulb containing the point
        // replaces the colour with its glass.
        for (int k : near) {
            const Light& l = lights[std::size_t(k)];
            double dx = (x - l.x) / l.r, dy = (y - l.y) / l.r;
            double d2 = dx * dx + dy * dy;
            if (d2 > 1) continue;
            double level = lightLevel(l, fs);
            Col glass = mix(l.colour * 0.42, l.colour, std::sqrt(level));
            Col hot = mix(l.colour, Col{255, 252, 236}, 0.8);
            c = mix(glass, hot, level * (1 - d2) * (1 - d2));
            break;
        }
        // fs.flakes is built in the order of flakes, so index k matches; every flake is tested
        // without the grid and blends over everything, bulbs included.
        for (std::size_t k = 0; k < fs->flakes.size(); ++k) {
            const FrameState::FlakeAt& f = fs->flakes[k];
            double dx = x - f.x, dy = y - f.y;
            double rr = flakes[k].r;
            double d2 = (dx * dx + dy * dy) / (rr * rr);
            if (d2 < 1) c = mix(c, Col{244, 248, 255}, f.alpha * 0.9 * (1 - d2));
        }
    }
    return c;
}

FrameState Scene::frame(double t) const {
    FrameState fs;
    fs.t = t;
    for (const Flake& f : flakes) {
        // Each flake falls its whole path once per loop and fades in and out at the ends,
        // so the jump back to the top is never seen.
        double s = t + f.phase;
        // s is the flake's fractional position along its fall; the alpha sin(pi s)^0.6 is 0 at
        // both ends. Example: phase 0.25 at t = 0.5 gives s = 0.75 and alpha of about 0.81.
        s -= std::floor(s);
        fs.flakes.push_back({f.x + f.sway * std::sin(2 * kPi * (2 * t + f.phase)),
                             f.yTop + (f.yBottom - f.yTop) * s, std::pow(std::sin(kPi * s), 0.6)});
    }
    return fs;
}

void Scene::dynamicDiscs(const FrameState& fs, std::vector<Disc>& out) const {
    // A light reaches as far as its halo or its bulb, a flake as far as its radius, the star
    // as far as its rounded tips.
    for (const Light& l : lights)
        out.push_back({l.x, l.y, std::max(haloRadius, l.r)});
    for (std::size_t k = 0; k < fs.flakes.size(); ++k)
        out.push_back({fs.flakes[k].x, fs.flakes[k].y, flakes[k].r});
    // The star's radius matches the early reject in shadeStar.
    if (star.pulses) out.push_back({star.x, star.y, star.outer + 1});
}

} // namespace art
