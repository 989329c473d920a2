// Pages of the generator's validation or test set (modelgen/pages.py): the
// listing, the pages as RGB, the sets named in the models' manifest, and
// right / wrong / undecided tallies per angle, face and resolution. Shared
// by the accuracy tests and the accuracy benchmark (no GoogleTest here).
#pragma once

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imagecodec/image_file.h"


namespace tiltsense {
namespace testing_support {

struct SetPage {
    std::string file, family, face, script, kind;
    int dpi = 0;
    double point = 0.0;
    std::string paper, ink;
    double skew = 0.0;
    std::string size;
    bool slice = false;
};

// The listing's pages (family names with '_' for blanks, as written).
inline std::vector<SetPage> ReadPageSet(const std::string& folder) {
    std::vector<SetPage> pages;
    std::ifstream in(folder + "/pages.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        SetPage p;
        int slice = 0;
        if (fields >> p.file >> p.family >> p.face >> p.script >> p.kind >> p.dpi >> p.point >> p.paper >> p.ink >>
            p.skew >> p.size >> slice) {
            p.slice = slice != 0;
            pages.push_back(p);
        }
    }
    return pages;
}

inline cv::Mat LoadRgb(const std::string& folder, const SetPage& p) {
    cv::Mat bgr = imagecodec::ReadImageFile(folder + "/" + p.file, imagecodec::FileLayout::Bgr), rgb;
    if (bgr.empty()) return bgr;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

// The quoted names of one list of MANIFEST.json ("key": ["a", "b", ...]),
// blanks turned into '_' as the page listing writes them.
inline std::set<std::string> ManifestList(const std::string& manifestPath, const std::string& key) {
    std::ifstream in(manifestPath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    const size_t at = text.find("\"" + key + "\"");
    if (at == std::string::npos) return names;
    const size_t open = text.find('[', at), close = text.find(']', at);
    if (open == std::string::npos || close == std::string::npos || close < open) return names;
    for (size_t q = text.find('"', open); q != std::string::npos && q < close; q = text.find('"', q + 1)) {
        const size_t end = text.find('"', q + 1);
        std::string name = text.substr(q + 1, end - q - 1);
        for (char& c : name)
            if (c == ' ') c = '_';
        names.insert(name);
        q = end;
    }
    return names;
}

enum class Outcome { Right, Wrong, Undecided };

struct Tally {
    int right = 0, wrong = 0, undecided = 0;
    void Add(Outcome o) { (o == Outcome::Right ? right : o == Outcome::Wrong ? wrong : undecided) += 1; }
    int Total() const { return right + wrong + undecided; }
    double RightRate() const { return Total() ? double(right) / Total() : 0.0; }
    double WrongRate() const { return Total() ? double(wrong) / Total() : 0.0; }
};

// Tallies by angle, family, face and resolution, and the pages missed.
struct Figures {
    std::map<int, Tally> angle, dpi;
    std::map<std::string, Tally> family, face, script, kind;
    Tally all;
    std::vector<std::string> misses;

    void Add(const SetPage& p, int turn, Outcome o, int got) {
        angle[turn].Add(o);
        dpi[p.dpi].Add(o);
        family[p.family].Add(o);
        face[p.face].Add(o);
        script[p.script].Add(o);
        kind[p.kind].Add(o);
        all.Add(o);
        if (o != Outcome::Right)
            misses.push_back(p.file + " " + p.face + " " + std::to_string(p.dpi) + " dpi " + p.kind + " at " +
                             std::to_string(turn) + ": " + (o == Outcome::Wrong ? "WRONG " : "undecided ") +
                             std::to_string(got));
    }

    static void Line(const std::string& label, const Tally& t) {
        std::printf("[ figures ] %-28s right %3d  wrong %2d  undecided %2d  of %3d  (%.1f %% right, %.1f %% wrong)\n",
                    label.c_str(), t.right, t.wrong, t.undecided, t.Total(), 100.0 * t.RightRate(),
                    100.0 * t.WrongRate());
    }

    void Print() const {
        for (const auto& [a, t] : angle) Line("at " + std::to_string(a) + " degrees", t);
        for (const auto& [d, t] : dpi) Line(std::to_string(d) + " dpi", t);
        for (const auto& [f, t] : family) Line("family " + f, t);
        for (const auto& [f, t] : face) Line("face " + f, t);
        for (const auto& [s, t] : script) Line("script " + s, t);
        for (const auto& [k, t] : kind) Line("kind " + k, t);
        Line("all", all);
        for (const std::string& m : misses) std::printf("[ miss    ] %s\n", m.c_str());
    }
};

}  // namespace testing_support
}  // namespace tiltsense
