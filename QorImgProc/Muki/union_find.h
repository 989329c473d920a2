// Group maps of the merging steps: entry g holds the group that g was joined
// to, or 0 for a root. Joining maps the larger root to the smaller.
#pragma once

#include <algorithm>
#include <cstdint>

namespace muki {

inline int GroupRoot(int32_t const* map, int g) {
    while (map[g] != 0) g = map[g];
    return g;
}

inline void UniteGroups(int32_t* map, int a, int b) {
    const int ra = GroupRoot(map, a);
    const int rb = GroupRoot(map, b);
    if (ra != rb) map[std::max(ra, rb)] = std::min(ra, rb);
}

// Writes over the map the final numbers, from 1 in order of first appearance;
// returns how many there are.
inline int RenumberGroups(int32_t* map, int groups) {
    int next = 0;
    for (int k = 1; k <= groups; ++k) map[k] = map[k] == 0 ? ++next : map[map[k]];
    return next;
}

}  // namespace muki
