// Text lines of a reduced page: horizontal and vertical lines grown from the
// same components, crossings settled by component weight, the page's text
// direction, and the cleaned line sets.
#pragma once

#include "text_records.h"

namespace tiltsense {

// Builds both line sets. *outH and *outV are new[] arrays for
// release_textlines; dir is 0 (horizontal text), 1 (vertical) or -1. 0, or
// 65535 (memory) / 65532 (a crossing group too large) with both outputs null
// and both counts 0. labelRows are h row pointers into a label image;
// page, rate and the names are carried and not read.
int cc2textline(CC* cc, int n, TEXTLINE** outH, int* nH, TEXTLINE** outV, int* nV, int** labelRows,
                unsigned char* page, int w, int h, int rate, int& dir, char* name1, char* name2, int coverageCheck);

// Fills groups[0 .. nGroups - 1] with the groups of crossing valid lines;
// the caller provides nH + nV groups. 0, 65532 or 65535.
int hv_overlap_textline_detection(TEXTLINE* H, int nH, TEXTLINE* V, int nV, MERGE_RECT* groups, int& nGroups);

// Takes the next group out of the labelled crossing matrix (nH rows of nV):
// 0, -1 when the matrix is empty, or 65532.
// The builder's cleaning of one line set: overlapping pieces of one long
// line are joined (the first keeps the sum of the weights), lines that still
// overlap are dropped, then lines less than twice as long as thick.
void MergeAndThinLines(TEXTLINE* lines, int n);

int find_merged_rect_v3(TEXTLINE* H, int nH, TEXTLINE* V, int nV, int** matrix, MERGE_RECT* group);

}  // namespace tiltsense
