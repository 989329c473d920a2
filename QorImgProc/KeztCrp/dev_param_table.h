// Per-model constants of the croppers, keyed by model-name prefixes.
#pragma once

namespace keztcrp {

// Stores parameter `index` (1..7) of the first row with a key that agrees
// with `name` over the shorter of the two (the last, default row when none
// does): 0, or 35 for a null value pointer or name or an index outside 1..7.
int I3ipCommonGetDevParam(const char* name, int index, int* value);

}  // namespace keztcrp
