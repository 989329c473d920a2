// Records of the orientation unit's line finding: components, the labelling
// result, candidate text lines, crossing groups and line crops. Coordinates
// are pixels of the reduced page; rectangles are inclusive at both ends.
#pragma once

#include <cstdint>

#include "labelling.h"
#include "records/tag_rect.h"

namespace tiltsense {

// Result codes of the orientation unit's steps.
constexpr int kOutOfMemory = 65535;
constexpr int kBadTextureDirection = 65533;  // a line scorer got a direction other than 0 or 1
constexpr int kTableFull = 65532;
constexpr int kCandidateListFull = 65530;

// The labelling result; the driver owns the arrays (one entry per pixel).
struct CC_IMG {
    int* area;
    rect* bounds;
    int* labels;
    int* status;  // 0 kept; -1 .. -4 removed as noise
    int count;
    int width;
    int height;
};

struct CC {
    int label;  // 1-based
    tagRECT rect;
    int w;
    int h;
    unsigned char in_line;
    unsigned char noise;
};

// A candidate line. Arrays are made with new[]: every field after `core` is
// zeroed, the two rectangles are left as they come.
struct TEXTLINE {
    tagRECT rect;
    tagRECT core;
    int width = 0;
    int height = 0;
    int reserved0 = 0;
    float aspect = 0.0f;
    unsigned char in_block = 0;
    int index = 0;
    unsigned char picked = 0;
    unsigned char picked_by_contrast = 0;
    unsigned char underlined = 0;
    unsigned char rule_left = 0;
    unsigned char rule_right = 0;
    unsigned char rule_above = 0;
    unsigned char rule_below = 0;
    int dist_above = 0;
    int dist_below = 0;
    int dist_left = 0;
    int dist_right = 0;
    int reserved1 = 0;
    int n_members = 0;
    int n_cc = 0;
    unsigned char valid = 0;
    unsigned char output_flag = 0;
    int verdict = 0;
    float mean_confidence = 0.0f;
    float strong_count = 0.0f;
    int detection_count = 0;
    float detector_score = 0.0f;
    int texture_direction = 0;  // 0 horizontal, 1 vertical
    int32_t reserved2[2] = {0, 0};
    unsigned char reserved3 = 0;
    int reserved4[2] = {0, 0};
    int* members = nullptr;  // owned; only lines being grown carry one
};

constexpr int kMergeListSize = 1000;

struct MERGE_RECT {
    int h_lines[kMergeListSize];
    int v_lines[kMergeListSize];
    int n_h;
    int n_v;
    rect box;
};

// A line crop. Its two images are malloc'd and released with free.
struct TEXT_IMAGE {
    int width;
    int height;
    unsigned char* binary;  // ink 0
    unsigned char* gray;
    int vertical;
    tagRECT rect;
    int scale;
    float weight;  // 1.0 usable, 0.0 rejected
    unsigned char attribute;
};

void init_textline(TEXTLINE* line);
void release_textline(TEXTLINE* line);
// Releases the members of the first n lines and always the array itself.
void release_textlines(TEXTLINE** lines, int n);

// Copies what a line builder hands on: box, core, members and weight counts;
// the copy is valid and carries no member list.
void copy_built_line(TEXTLINE& to, const TEXTLINE& from);

tagRECT rect_merge(tagRECT a, tagRECT b);
rect rect_union(rect a, rect b);
rect rect_union_v3(tagRECT a, tagRECT b);
int is_inside(tagRECT a, tagRECT b);

// A step on a line crop that leaves it unchanged: 0, or 65535 when its
// scratch profile cannot be allocated.
int barcode_removal(TEXT_IMAGE* image);

}  // namespace tiltsense
