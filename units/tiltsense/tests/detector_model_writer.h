// Writes small text-detector models word by word, for tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tiltsense {
namespace testing_support {

// Builds a detector model as one flat list of 32-bit words, described by the caller in small
// structs. ModelWords walks the stages in order and puts each count ahead of the entries it
// counts, so the list can be read front to back; WriteWords then stores the words unchanged in a
// file.
struct FeatureSpec {
    int x, y, w, h, bin;
    int m = 2;
};
struct NodeSpec {
    int feature;
    float threshold;
    int below, other;
};
struct StageSpec {
    std::vector<FeatureSpec> features;
    std::vector<NodeSpec> nodes;
    std::vector<float> leaves;
    float threshold = 0.0f, accept = 1.0f, reject = 0.0f;
};

inline std::vector<uint32_t> ModelWords(int winWidth, int winHeight, const std::vector<StageSpec>& stages) {
    std::vector<uint32_t> out;
    auto i = [&](int32_t v) { out.push_back(static_cast<uint32_t>(v)); };
    // A float goes in by its bits, not its value: 1.0f becomes 0x3F800000, where a cast would
    // store 1.
    auto f = [&](float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        out.push_back(u);
    };
    i(winWidth), i(winHeight), i(77), i(static_cast<int32_t>(stages.size()));
    for (const StageSpec& s : stages) {
        i(11), i(static_cast<int32_t>(s.features.size()));
        for (const FeatureSpec& ft : s.features) {
            i(900), i(901), i(ft.x), i(ft.y), i(ft.w), i(ft.h), i(906);
            i(ft.m), i(102), i(103), i(ft.bin), i(105), i(106);
            // The tail makes a feature's length depend on m: 13 + 2 * m words, so 17 at the
            // default m of 2, ending in 1000 to 1003.
            for (int k = 0; k < 2 * ft.m; ++k) i(1000 + k);
        }
        i(static_cast<int32_t>(s.nodes.size()));
        for (const NodeSpec& n : s.nodes) i(n.feature), f(n.threshold), i(n.below), i(n.other);
        i(static_cast<int32_t>(s.leaves.size()));
        for (float v : s.leaves) f(v);
        i(201), f(s.threshold), i(202), i(203), i(204), i(205), f(s.accept), i(206), f(s.reject), i(207);
    }
    return out;
}

inline void WriteWords(const std::string& path, const std::vector<uint32_t>& words) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    std::fwrite(words.data(), 4, words.size(), file);
    std::fclose(file);
}

}  // namespace testing_support
}  // namespace tiltsense
