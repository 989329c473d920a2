// Stain removal on two-level pages (0 black, 1 white): small black components
// become white.
#pragma once

namespace binarization {

// _MARGINPTXYSIZE: margins in pixels; a component whose top-left corner lies
// in one is left alone.
struct MarginPtXYSize {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// _LabelArea: the bounding box of one component.
struct LabelArea {
    int x = 0;
    int y = 0;
    int height = 0;
    int width = 0;
};

// Copies src to dst over the rows between the top and bottom margins, then
// whitens in dst every black component of src whose bounding box is at most
// maxSize on its longer side (a negative size removes nothing). -1 for
// maxSize 0 or when the labelling or a buffer fails. margins may be null.
int RemoveStainNew(const unsigned char* src, unsigned char* dst, int height, int width, int maxSize,
                   const MarginPtXYSize* margins);
// The same without the copy, for a band of a page whose dst already holds
// the source.
int RemoveStainNewBand(const unsigned char* src, unsigned char* dst, int height, int width, int maxSize,
                       const MarginPtXYSize* margins);

// Whitens in dst the component of src inside `area`: the black pixels there
// are labelled again (8-connected) and the label with the largest bounding
// box (the first on a tie) is the component. Nothing when the area's top-left
// corner lies in a margin. -1 when a buffer cannot be had.
int RemoveObjectNew(const unsigned char* src, unsigned char* dst, int height, int width, const LabelArea& area,
                    int maxSize, const MarginPtXYSize* margins);

// The older form: labels the black pixels of the page into `labels` (one int
// a pixel, 0 white, components from 1 in reading order; 8-connected) and
// returns their number, or -1 when memory runs out.
int GetbwlabelOld(const unsigned char* src, int height, int width, int* labels);
// Sets the pixels of `label` inside `area` to 1 in dst, unless the area's
// top-left corner lies in a margin.
int RemoveObject(const int* labels, unsigned char* dst, int height, int width, int label, const LabelArea& area,
                 const MarginPtXYSize* margins);
// Copies src to dst and whitens the components of at most
// min(max(height, width), maxSize) pixels on their longer side.
int RemoveStain(const unsigned char* src, unsigned char* dst, int height, int width, int maxSize,
                const MarginPtXYSize* margins);
// The same without the copy, for a band.
int RemoveStainBand(const unsigned char* src, unsigned char* dst, int height, int width, int maxSize,
                    const MarginPtXYSize* margins);

}  // namespace binarization
