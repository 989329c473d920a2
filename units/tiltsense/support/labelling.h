// 8-connected component labelling of binary images (ink = a chosen value):
// over a whole image, or over a list of pixel positions of a line crop.
// Labels run 1..n in the raster order of each component's first pixel;
// per-label arrays need n + 1 entries (entry 0 is never written).
#pragma once

namespace tiltsense {

constexpr int kLabellingNoMemory = -1;

// Inclusive bounds of a component.
struct rect {
    int left;
    int top;
    int right;
    int bottom;
};

class CLbl {
public:
    // Paints the outermost rows and columns white (255), so the border never
    // holds ink and neighbour look-ups stay inside the image.
    void RemoveEdgePixels(int width, int height, unsigned char* image);
    // Labels the pixels of value 0 (after RemoveEdgePixels); returns n, or
    // kLabellingNoMemory when the equivalence table cannot be allocated (a
    // page without components and a page that could not be labelled must
    // not look alike).
    int LabelingScan8(int width, int height, unsigned char* image, int* labels, int* sizes);
    // The same, and the bounds GetBound gives for labels 1..n, found while
    // the labels are written instead of in another pass over them.
    int LabelingScan8(int width, int height, unsigned char* image, int* labels, int* sizes, rect* rectangles);
    // The sizes and bounds of LabelingScan8 alone, without writing labels.
    int ComponentSizesAndBounds(int width, int height, unsigned char* image, int* sizes, rect* rectangles);
    void GetBound(int width, int height, const int* labels, int n, rect* rectangles);
};

// Paints the border with the complement of `foreground` and lists the
// indices of the other pixels of that value; returns their count (0 for
// images of at most two rows).
int CachePixels2(int width, int height, unsigned char* image, unsigned char foreground, int* list);

// Labels the listed pixels with the rules of CLbl::LabelingScan8; labels are
// written at listed positions only. std::bad_alloc passes on.
int LabelObjects2(int count, const int* list, int width, const unsigned char* image, int* labels, int* sizes);

void BoundObjects2(int count, const int* list, int width, const int* labels, int n, rect* rectangles);

// Frees the labelling's working arrays, kept from one call to the next.
void ReleaseKeptLabellingArrays();

}  // namespace tiltsense
