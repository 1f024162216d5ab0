// treeart: draws the tree pictures of the four deliverables, checks them and writes them.
//   treeart --out DIR      writes the pictures into DIR (same relative paths as resources/)
//   treeart --sheets DIR   writes contact sheets for looking at them
//   treeart --scales LIST  draws only the sets of these scales (percent, comma-separated);
//                          --out then writes only those, so keep it for looking
//   treeart --icons DIR    draws only the programs' menu icons and writes them into DIR in the
//                          icon theme's layout (DIR/hicolor/16x16/apps/fernlight.png ...);
//                          --sheets then shows only those
#include "tools/treeart/checks.h"
#include "tools/treeart/files.h"
#include "tools/treeart/icons.h"
#include "tools/treeart/pictures.h"
#include "tools/treeart/sheets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const char* usage = "usage: treeart [--out DIR] [--sheets DIR] [--scales 100,200,...] [--icons DIR]\n";
    std::string out, sheets, icons;
    std::vector<int> scales = art::ScalePercents();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--out" || a == "--sheets" || a == "--icons") && i + 1 < argc) {
            (a == "--out" ? out : a == "--sheets" ? sheets : icons) = argv[++i];
        } else if (a == "--scales" && i + 1 < argc) {
            scales.clear();
            std::string list = argv[++i];
            for (std::size_t at = 0; at <= list.size();) {
                std::size_t comma = std::min(list.find(',', at), list.size());
                int percent = std::atoi(list.substr(at, comma - at).c_str());
                if (percent <= 0) {
                    std::fprintf(stderr, "%s", usage);
                    return 2;
                }
                scales.push_back(percent);
                at = comma + 1;
            }
        } else {
            std::fprintf(stderr, "%s", usage);
            return 2;
        }
    }
    if ((out.empty() && sheets.empty() && icons.empty()) || (!icons.empty() && !out.empty())) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    try {
        if (!icons.empty()) {
            const std::vector<art::TreeIcon> made = art::MakeTreeIcons();
            std::vector<std::string> problems;
            for (const art::TreeIcon& icon : made)
                for (const std::string& p : art::CheckTreeIcon(icon.picture.png, icon.size))
                    problems.push_back(icon.tree + " " + p);
            if (!sheets.empty())
                for (const std::string& p : art::WriteIconSheets(made, sheets))
                    std::printf("%s\n", p.c_str());
            if (!problems.empty()) {
                for (const std::string& p : problems)
                    std::fprintf(stderr, "treeart: %s\n", p.c_str());
                std::fprintf(stderr, "treeart: %zu check(s) failed, nothing written\n", problems.size());
                return 1;
            }
            for (const art::TreeIcon& icon : made)
                art::WriteFile(icons + "/" + art::IconThemePath(icon.tree, icon.size), icon.picture.png);
            return 0;
        }
        art::Artwork artwork = art::MakeArtwork(scales);
        std::vector<std::string> problems = art::CheckArtwork(artwork);
        if (!problems.empty()) {
            for (const std::string& p : problems)
                std::fprintf(stderr, "treeart: %s\n", p.c_str());
            std::fprintf(stderr, "treeart: %zu check(s) failed, nothing written\n", problems.size());
            if (!sheets.empty()) art::WriteSheets(artwork, sheets); // still useful for finding the fault
            return 1;
        }
        if (!out.empty())
            for (const art::OutputFile& f : artwork.Files())
                art::WriteFile(out + "/" + f.path, f.bytes);
        if (!sheets.empty())
            for (const std::string& p : art::WriteSheets(artwork, sheets))
                std::printf("%s\n", p.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "treeart: %s\n", e.what());
        return 1;
    }
    return 0;
}
