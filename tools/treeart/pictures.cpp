/*
 * Builds the tree scenes and turns them into finished files: each Make function lays out a fir
 * from a FirSpec, adds decorations with the layout helpers, calls Prepare, renders at the
 * requested percent and encodes the result as a PNG still, an animation or an ICO. FinishAnimation
 * is shared by the three animated trees. It renders the still once and then lets FrameRenderer
 * redraw only the pixels that change. MakeArtwork queues one job per picture and scale, runs them
 * on all cores with RunJobs, and Files then maps the finished bytes to output paths.
 */
#include "tools/treeart/pictures.h"

#include "tools/encoders/ico_writer.h"
#include "tools/encoders/png_writer.h"
#include "tools/treeart/icons.h"
#include "tools/treeart/layout.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace art {
namespace {

// The still is rendered once without a frame state, and FrameRenderer copies it for every frame,
// so only the pixels under the scene's dynamic discs cost work per frame.
Animation FinishAnimation(const Scene& s, const AnimationLayout& layout, enc::Rgb ground, int percent) {
    const Raster still = RenderAll(s, nullptr, percent);
    FrameRenderer frames(s, still);
    std::vector<bool> inside;
    RimDistance rim;
    std::vector<std::vector<enc::Rgb>> finished;
    for (int f = 0; f < layout.frames; ++f) {
        // Frame times are f / frames, so the last frame stops one step short of 1 and the loop
        // closes without a repeated frame.
        Raster r = frames.Render(s.Frame(double(f) / layout.frames));
        // The mask and rim distance come from frame 0 only and are reused for every frame. Every
        // finished frame therefore shares one inside mask, which is then moved into
        // BuildAnimation.
        if (f == 0) {
            inside = MaskFromCoverage(r);
            rim = MeasureRimDistance(inside, r.width, r.height, r.scale);
        }
        finished.push_back(FinishFrame(r, inside, rim, ground));
    }
    return BuildAnimation(layout, still.width, still.height, std::move(inside), finished, still.scale);
}

// Runs job(0) ... job(count - 1) on as many threads as there are cores; the first
// exception thrown by a job is thrown again here once all have stopped.
void RunJobs(std::size_t count, const std::function<void(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto worker = [&] {
        // Each index is claimed once through the atomic counter, so jobs are spread across workers
        // without a lock. A job that throws does not stop its worker, which goes on to the next
        // index.
        for (std::size_t i; (i = next++) < count;) {
            try {
                job(i);
            } catch (...) {
                std::lock_guard<std::mutex> hold(failureLock);
                // Only the first exception is kept; any later ones are dropped.
                if (!failure) failure = std::current_exception();
            }
        }
    };
    // hardware_concurrency may return 0, so the count is floored at 1, and it is capped at count
    // so that no idle threads are started. With count 0 no thread is spawned and the inline worker
    // returns at once.
    const std::size_t threads =
        std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    // The calling thread works as well, which is why only threads - 1 extra threads are started.
    worker();
    for (std::thread& t : pool)
        t.join();
    if (failure) std::rethrow_exception(failure);
}

} // namespace

StillPicture MakeFernlight(int percent) {
    Scene s;
    s.width = 200;
    s.height = 250;
    FirSpec f;
    f.cx = 100;
    f.apex = 47;
    f.base = 198;
    f.halfWidth = 77;
    f.tiers = 6;
    f.trunkHalf = 7;
    f.trunkBottom = 212;
    f.seed = 3;
    // Scene coordinates are in units of the 100 % picture; percent only changes how many pixels
    // sample them.
    BuildFir(s, f);
    s.hasPot = true;
    s.pot = Pot{206, 224, 21, 16, Col{168, 30, 40}, Col{236, 190, 84}};
    s.star = Star{100, 41, 14, 5.8, 1.4, false};
    s.lightMode = LightMode::Steady;
    s.haloRadius = 6;
    PlaceBaubles(s, {kRed, kBlue, kSilver, kGold, kPurple}, 4.2, 2, 17);
    BeadsOnGarland(s, s.Garland(62, 192, 4.3, 0.72, 0.2, 2.1, 1.6), 1.15);
    ScatterLights(s, 30, {kWarmWhite, kLightRed, kWarmWhite, kLightBlue, kLightAmber, kLightPink}, 1.6, 5);
    // Prepare comes after every decoration has been added, and the same holds in each Make
    // function below.
    s.Prepare();

    FrameState fs = s.Frame(0);
    Raster r = RenderAll(s, &fs, percent);
    // A 16 × 16 grid re-samples only the pixels next to a change in coverage, so that thin edges
    // come out exact.
    RefineEdges(s, &fs, r, 16);
    const int w = r.width, h = r.height;
    const double k = r.scale;
    const std::size_t n = std::size_t(w) * h;

    // Warm glow round the silhouette and a brighter one round the star; alpha carries it.
    // The glows are as wide in scene units at every scale. The softening of the edge and
    // of the colours is about a pixel wide at every scale (one pixel at 100 %, growing with
    // the fourth root of the scale), so a larger set is a sharper picture, not a blurred one.
    std::vector<double> aura = Blur(r.coverage, w, h, 2 * k, 3);
    // For example, k = 2 at 200 % gives a softening radius of about 1.19 pixels, and k = 3 gives
    // about 1.32.
    const double softening = std::sqrt(std::sqrt(k));
    // A soft edge: half the exact coverage, half a blur of it.
    std::vector<double> soft = Blur(r.coverage, w, h, softening, 1);
    // The colour is premultiplied by coverage before blurring, so pixels outside the tree (colour
    // zero, coverage zero) do not pull the edge colour toward black.
    std::vector<double> pr(n), pg(n), pb(n);
    for (std::size_t i = 0; i < n; ++i) {
        pr[i] = r.colour[i].r * r.coverage[i];
        pg[i] = r.colour[i].g * r.coverage[i];
        pb[i] = r.colour[i].b * r.coverage[i];
    }
    pr = Blur(pr, w, h, softening, 1);
    pg = Blur(pg, w, h, softening, 1);
    pb = Blur(pb, w, h, softening, 1);
    std::vector<double> near = Blur(r.coverage, w, h, 5 * k, 3);
    StillPicture p;
    p.width = w;
    p.height = h;
    p.rgba.resize(n * 4);
    const Col glowColour{255, 232, 160};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::size_t i = std::size_t(y) * w + x;
            double cov = 0.5 * (r.coverage[i] + soft[i]);
            // The exponent 1.1 slightly thins the faint outer tail of the aura.
            double glow = 0.36 * std::pow(aura[i], 1.1);
            double ds = std::hypot((x + 0.5) / k - s.star.x, (y + 0.5) / k - s.star.y);
            // Within 4 units of the star centre the star glow is the full 0.85, and from 22 units
            // out it is 0.
            double starGlow = 0.85 * std::pow(1 - Smoothstep(4.0, 22.0, ds), 1.6);
            // The two glows are combined as 1 - (1 - a)(1 - b), so overlapping glows brighten
            // without going past 1.
            glow = 1 - (1 - glow) * (1 - starGlow);
            // Where the tree does not cover, glow fills the rest. For example, cov = 0 and aura =
            // 0.5 give glow ≈ 0.36 × 0.47 ≈ 0.17, which is about 43 in alpha, with star glow 0 far
            // from the star.
            double alpha = cov + (1 - cov) * glow;
            Col c;
            // Premultiplied tree colour of the softened edge.
            Col tree = (r.colour[i] * r.coverage[i] + Col{pr[i], pg[i], pb[i]}) * 0.5;
            // Dividing the premultiplied sum by alpha gives the straight-alpha colour that rgba
            // stores. Where alpha is 0 the colour is left as the default and then replaced below.
            if (alpha > 0) c = (tree + glowColour * ((1 - cov) * glow)) * (1.0 / alpha);
            std::uint8_t a = ToByte(alpha * 255);
            if (a == 0) {
                // Invisible, but light: pale yellow close to the tree, white further out.
                c = near[i] > 0.002 ? Col{255, 246, 208} : Col{255, 255, 255};
            }
            p.rgba[i * 4 + 0] = ToByte(c.r);
            p.rgba[i * 4 + 1] = ToByte(c.g);
            p.rgba[i * 4 + 2] = ToByte(c.b);
            p.rgba[i * 4 + 3] = a;
        }
    static const char* xmp =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\"\n"
        "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
        "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "   <xmp:CreatorTool>Orvella treeart</xmp:CreatorTool>\n"
        "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Fernlight tree</rdf:li></rdf:Alt></dc:title>\n"
        "   <dc:creator><rdf:Seq><rdf:li>Orvella</rdf:li></rdf:Seq></dc:creator>\n"
        "  </rdf:Description>\n"
        " </rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?>";
    // The PNG carries two text entries: a software name and an XMP packet under its standard
    // keyword.
    p.png = enc::EncodePngRgba(w, h, p.rgba,
                               {{"Software", "Orvella treeart", false}, {"XML:com.adobe.xmp", xmp, true}});
    return p;
}

Animation MakeGlimmerlode(int percent) {
    Scene s;
    s.width = 182;
    s.height = 211;
    FirSpec f;
    f.cx = 91;
    f.apex = 21;
    f.base = 178;
    f.halfWidth = 74;
    f.tiers = 5;
    f.trunkHalf = 6.5;
    f.trunkBottom = 190;
    f.seed = 8;
    BuildFir(s, f);
    s.hasPot = true;
    s.pot = Pot{185, 205, 19, 14.5, Col{40, 76, 168}, Col{226, 196, 120}};
    s.star = Star{91, 15.5, 12.5, 5.2, 1.3, true};
    s.lightMode = LightMode::Twinkle;
    s.haloRadius = 6.5;
    PlaceBaubles(s, {kRed, kSilver, kBlue, kGold, kPurple}, 4.0, 2, 23);
    BeadsOnGarland(s, s.Garland(36, 176, 3.6, 0.70, 0.2, 2.1, 1.6), 1.15);
    ScatterLights(s, 26, {kWarmWhite, kLightBlue, kLightRed, kWarmWhite, kLightAmber, kLightPink}, 1.8, 9);
    s.Prepare();

    // Disposal has one entry per frame; in GIF terms, 1 leaves a frame in place and 2 clears it to
    // the background.
    AnimationLayout L;
    L.frames = 11;
    L.delay = 10;
    L.disposal = {2, 2, 2, 1, 1, 2, 2, 2, 2, 1, 1};
    L.transparency = true;
    L.globalTable = true;
    // With transparency on and a global table, index 91 is taken as the background entry.
    L.backgroundIndex = 91;
    L.backgroundColour = {249, 251, 250};
    L.groundOpaque = false;
    return FinishAnimation(s, L, L.backgroundColour, percent);
}

Animation MakeQuorrisk(int percent) {
    Scene s;
    s.width = 342;
    s.height = 211;
    FirSpec f;
    f.cx = 171;
    f.apex = 20;
    f.base = 176;
    f.halfWidth = 66;
    f.tiers = 5;
    f.trunkHalf = 6.5;
    f.trunkBottom = 194;
    f.seed = 12;
    BuildFir(s, f);
    s.star = Star{171, 14, 11.5, 4.8, 1.2, false};
    s.hasDrift = true;
    s.driftX0 = 16;
    s.driftX1 = 326;
    s.driftTop = 186;
    s.driftBottom = 208;
    s.presents = {
        Present{52, 148, 74, 168, 4, kGold, kRed},
        Present{36, 166, 82, 200, 5, kRed, Col{240, 204, 96}},
        Present{84, 176, 112, 201, 4, kBlue, kSilver},
        Present{214, 182, 236, 201, 4, kPurple, Col{240, 204, 96}},
    };
    s.hasSnowman = true;
    s.snowman = Snowman{276, 202, 21, 15, 11};
    s.lightMode = LightMode::Blink;
    s.haloRadius = 5.5;
    PlaceBaubles(s, {kSilver, kRed, kGold, kBlue}, 3.9, 2, 31);
    LightsOnGarland(s, s.Garland(36, 174, 3.4, 0.68, 0.2, 8.0, 2.0),
                    {kLightRed, kWarmWhite, kLightBlue, kLightAmber, kLightPink}, 1.7);
    ScatterLights(s, 8, {kWarmWhite, kLightRed, kLightBlue}, 1.5, 13);
    BeadsOnGarland(s, s.Garland(36, 174, 3.4, 0.68, 0.2, 2.1, 1.6), 1.15);
    // One group of lights per frame: each frame of the loop switches one group on and
    // another off, so every frame shows a change. Neighbours lie three frames apart, which
    // reads as blinking rather than a chase.
    const int frames = 7;
    for (std::size_t i = 0; i < s.lights.size(); ++i) {
        // Because 3 and 7 share no factor, any seven consecutive lights fall into seven different
        // groups. For example, lights 0, 1, 2 and 3 get groups 0, 3, 6 and 2. The 0.25 offset
        // keeps each phase between the frame times f / 7.
        s.lights[i].phase = (double((3 * i) % frames) + 0.25) / frames;
        s.lights[i].speed = 1;
    }
    s.Prepare();

    AnimationLayout L;
    L.frames = frames;
    L.delay = 20;
    // Disposal is 0 on every frame: the ground is opaque and there is no transparency.
    L.disposal = std::vector<int>(frames, 0);
    L.transparency = false;
    L.globalTable = false;
    L.backgroundIndex = 0;
    L.backgroundColour = {255, 255, 255};
    L.groundOpaque = true;
    L.comment = "Orvella Quorrisk: fir, gifts and snowman";
    return FinishAnimation(s, L, L.backgroundColour, percent);
}

Animation MakeVudododoz(int percent) {
    Scene s;
    s.width = 190;
    s.height = 225;
    FirSpec f;
    f.cx = 95;
    f.apex = 22;
    f.base = 193;
    f.halfWidth = 80;
    f.tiers = 6;
    f.trunkHalf = 7;
    f.trunkBottom = 205;
    f.seed = 21;
    BuildFir(s, f);
    s.hasPot = true;
    s.pot = Pot{200, 221, 21, 16, Col{160, 28, 38}, Col{236, 190, 84}};
    s.star = Star{95, 15.5, 13, 5.4, 1.3, false};
    s.lightMode = LightMode::Chase;
    s.haloRadius = 6;
    PlaceBaubles(s, {kRed, kBlue, kSilver, kGold}, 4.1, 2, 41);
    LightsOnGarland(s, s.Garland(38, 190, 4.0, 0.70, 0.2, 7.0, 2.0), {kWarmWhite, kLightAmber}, 1.8);
    BeadsOnGarland(s, s.Garland(38, 190, 4.0, 0.70, 0.2, 2.1, 1.6), 1.15);
    for (Light& l : s.lights) {
        l.speed = 2;
        // Light phases start in 0..1, so multiplying by 3 spreads the garland over three cycles of
        // the wave.
        l.phase = 3.0 * l.phase; // the wave runs up the garland
    }
    FallingSnow(s, 26, 77);
    s.Prepare();

    AnimationLayout L;
    L.frames = 50;
    L.delay = 7;
    L.disposal = std::vector<int>(50, 1);
    // Only the last frame is cleared to the background before the loop starts again, and
    // lastFrameWhole marks that frame to be stored whole.
    L.disposal[49] = 2;
    L.transparency = true;
    L.globalTable = true;
    L.backgroundIndex = 0;
    L.backgroundColour = {253, 254, 254};
    L.groundOpaque = true;
    L.lastFrameWhole = true;
    return FinishAnimation(s, L, L.backgroundColour, percent);
}

IconPicture MakeIcon() {
    IconPicture out;
    std::vector<enc::IconImage> images;
    for (int size : {16, 32}) {
        Scene s;
        s.width = size;
        s.height = size;
        // Each size scales the 32-pixel layout by k, so 16 pixels uses k = 0.5. The star and
        // baubles below are placed by hand for each size instead.
        double k = size / 32.0;
        FirSpec f;
        f.cx = size * 0.5;
        f.apex = 6.5 * k;
        f.base = 26.5 * k;
        f.halfWidth = 14.2 * k;
        f.tiers = 3;
        f.trunkHalf = std::max(1.0, 2.6 * k);
        f.trunkBottom = 31.0 * k;
        f.seed = 2;
        BuildFir(s, f);
        // The tiers made by BuildFir are overwritten after it returns: at 16 px they get a single
        // shallow scallop so the outline stays readable.
        for (Tier& t : s.tiers) {
            t.scallops = size == 16 ? 1 : 3;
            t.scallopDepth *= size == 16 ? 0.4 : 0.8;
        }
        if (size == 32)
            s.star = Star{16, 5.0, 5.0, 2.1, 0.3, false};
        else
            s.star = Star{8, 2.9, 3.1, 1.45, 0.1, false};
        if (size == 32) {
            s.baubles = {{12.0, 17.5, 1.8, kRed},
                         {19.5, 21.8, 1.8, kBlue},
                         {13.5, 24.8, 1.7, kGold},
                         {17.8, 12.5, 1.5, kSilver}};
        } else {
            s.baubles = {{6.2, 9.6, 1.05, kRed}, {10.0, 11.9, 1.05, kGold}};
        }
        s.Prepare();
        // Icons are rendered at their own pixel size with no frame state and no edge refinement.
        Raster r = RenderAll(s, nullptr);
        std::vector<bool> inside = MaskFromCoverage(r);
        const RimDistance rim = MeasureRimDistance(inside, size, size, 1.0);
        // Small pictures need their colours a little brighter and their rim lighter to read.
        for (Col& c : r.colour)
            c = c * (size == 16 ? 1.3 : 1.12);
        std::vector<enc::Rgb> colour =
            FinishFrame(r, inside, rim, enc::Rgb{0, 0, 0}, size == 16 ? 0.45 : 0.8);
        enc::IconImage img;
        img.size = size;
        img.colour = colour;
        // Transparency is the exact inverse of the coverage mask, one flag per pixel.
        img.transparent.resize(inside.size());
        for (std::size_t i = 0; i < inside.size(); ++i)
            img.transparent[i] = !inside[i];
        out.colour.push_back(colour);
        out.transparent.push_back(img.transparent);
        images.push_back(std::move(img));
    }
    out.ico = enc::EncodeIco(images);
    return out;
}

const std::vector<int>& ScalePercents() {
    static const std::vector<int> percents = {100, 125, 150, 200, 250, 300};
    return percents;
}

std::string ScaledName(const std::string& stem, int percent, const std::string& extension) {
    return percent == 100 ? stem + "." + extension : stem + "-" + std::to_string(percent) + "." + extension;
}

Artwork MakeArtwork(const std::vector<int>& percents) {
    Artwork a;
    // The sets are sized once before any job is queued, because each job keeps a reference into
    // sets and a later resize would leave it dangling.
    a.sets.resize(percents.size());
    // Every picture is drawn on its own, so they share the cores; the largest first, so
    // that no long one is left to run alone at the end.
    struct Job {
        double cost;
        std::function<void()> run;
    };
    std::vector<Job> jobs;
    for (std::size_t k = 0; k < percents.size(); ++k) {
        ScaleSet& set = a.sets[k];
        const int p = percents[k];
        // A bad percent throws while jobs are still being queued, so no picture is drawn when any
        // scale is out of range.
        if (p < 50 || p > 400)
            throw std::invalid_argument("treeart: scale " + std::to_string(p) + " % out of range");
        set.percent = p;
        // Cost follows pixel area: 200 % gives area 4, so its Vudododoz job costs 8.8 and its
        // Fernlight job costs 4.
        const double area = p * p / 10000.0;
        jobs.push_back({area * 1.0, [&set, p] { set.fernlight = MakeFernlight(p); }});
        jobs.push_back({area * 1.1, [&set, p] { set.glimmerlode = MakeGlimmerlode(p); }});
        jobs.push_back({area * 1.0, [&set, p] { set.quorrisk = MakeQuorrisk(p); }});
        jobs.push_back({area * 2.2, [&set, p] { set.vudododoz = MakeVudododoz(p); }});
    }
    jobs.push_back({0.0, [&a] { a.icon = MakeIcon(); }});
    // Every tree icon entry is added before any reference to one is taken, because later push_back
    // calls could move them.
    for (const std::string& tree : IconTrees())
        for (int size : IconSizes())
            a.treeIcons.push_back({tree, size, {}});
    for (TreeIcon& icon : a.treeIcons)
        jobs.push_back({0.0, [&icon] { icon.picture = MakeTreeIcon(icon.tree, icon.size); }});
    // stable_sort keeps jobs of equal cost in queue order, and the zero-cost icons run last. Each
    // job writes only its own member, so they need no lock.
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& x, const Job& y) { return x.cost > y.cost; });
    RunJobs(jobs.size(), [&jobs](std::size_t i) { jobs[i].run(); });
    return a;
}

std::vector<OutputFile> Artwork::Files() const {
    std::vector<OutputFile> out;
    // For each scale, the still tree goes into one file and each animation into two: a GIF and a
    // BMP mask, named with ScaledName.
    for (const ScaleSet& s : sets) {
        const int p = s.percent;
        out.push_back({"Fernlight/" + ScaledName("tree", p, "png"), s.fernlight.png});
        const std::pair<const char*, const Animation*> animations[] = {
            {"Glimmerlode", &s.glimmerlode}, {"Quorrisk", &s.quorrisk}, {"Vudododoz", &s.vudododoz}};
        for (const auto& [name, anim] : animations) {
            out.push_back({std::string(name) + "/" + ScaledName("tree", p, "gif"), anim->gif});
            out.push_back({std::string(name) + "/" + ScaledName("mask", p, "bmp"), anim->bmp});
        }
    }
    out.push_back({"icon/tree.ico", icon.ico});
    for (const TreeIcon& t : treeIcons)
        out.push_back({"icon/" + IconThemePath(t.tree, t.size), t.picture.png});
    return out;
}

} // namespace art
