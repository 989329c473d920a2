// Which holes along a side form a punch pattern, and which holes of a duplex
// sheet confirm each other.
#pragma once

#include <vector>

#include "hole_list.h"

namespace keztcrp {

// Keeps the holes of a side that match a punch pattern (or a sub-group of
// one), in order along the side; empties the list otherwise. sorted 0: sort
// first. horizontal: the bottom or top side.
void ExamPHPttn(HoleList* holes, int sorted, int horizontal, double d1mm, int holeType);
bool Is2PHs(const HoleList* holes, double d1mm, int holeType);
// The n - 1 pitches into a new array (the caller deletes it): true when they
// agree within 2 mm.
bool IsSamePitch(const HoleList* holes, double d1mm, int** pitches);
void ExamCmpPHPttn(const HoleList* holes, int horizontal, double d1mm, std::vector<HoleList*>& results, int holeType);
void CombinePHLidList(std::vector<HoleList*>& lists, HoleList* holes);

// Duplex: each side's final list is left in its free-hole list.
void GetBestPHs(const _HX5IMG* front, HoleList* frontFree, HoleList* frontHoles, const _HX5IMG* back,
                HoleList* backFree, HoleList* backHoles);
void CheckFreePHs(int front, const _HX5IMG* opposite, const HoleList* oppositeFree, const HoleList* oppositeHoles,
                  HoleList* freeHoles);
// Mutual confirmation of two lists (no caller in the library).
void GetBestPHs(const _HX5IMG* front, HoleList* frontHoles, const _HX5IMG* back, HoleList* backHoles);

}  // namespace keztcrp
