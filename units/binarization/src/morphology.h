// Morphology of two-level pages (0 black, 1 white, one byte a pixel, the
// width as line step): erosion and dilation of the white pixels, with
// special rules for one- and two-pixel text lines, and the coupling and line
// post-filters built on them.
#pragma once

namespace binarization {

// Size 1 and 2: the text-line rules below, on the interior (dst is first a
// copy of src). Size k >= 3: a (k - 1) x (k - 1) square through libcvbridge,
// anchor ((k - 2) / 2, (k - 2) / 2), over the region inset by (k - 1) / 2;
// the frame keeps dst's previous content. 0, or -1 for a size below 1, a
// buffer that cannot be had or a failing primitive.
int imageErodeFIpp(const unsigned char* src, unsigned char* dst, int height, int width, int k);
int imageDilateFIpp(const unsigned char* src, unsigned char* dst, int height, int width, int k);

// Dilation of white for one- and two-pixel lines: an interior 0 becomes 1
// when its neighbours match one of the rule's patterns of 1s. The erosions
// are the same rules with 0 and 1 exchanged.
int imageTextLine1LDilateF(const unsigned char* src, unsigned char* dst, int height, int width);
int imageTextLine2LDilateF(const unsigned char* src, unsigned char* dst, int height, int width);
int imageTextLine1LErodeF(const unsigned char* src, unsigned char* dst, int height, int width);
int imageTextLine2LErodeF(const unsigned char* src, unsigned char* dst, int height, int width);

// Coupling: erosion of white with size k, then (k >= 3) dilation with size
// k, which closes gaps narrower than k in black strokes. -1 for k = 0.
int CouplayFilterIpp(const unsigned char* src, unsigned char* dst, int height, int width, int k);
// Line filter: p > 0 erodes white (black lines grow), p < 0 dilates it by
// |p| (black lines shrink). -1 for p = 0.
int LineFilterIpp(const unsigned char* src, unsigned char* dst, int height, int width, int p);

// Sets a frame of k pixels (k >= 1) to value.
void Set4SideByteMemery2(unsigned char* image, int height, int width, int k, unsigned char value);

// The direct-loop forms: a k x k square over the white pixels, centred, on
// the pixels at least (k - 1) / 2 from the edge; that frame is set to 1.
int imageErodeF(const unsigned char* src, unsigned char* dst, int height, int width, int k);
int imageDilateF(const unsigned char* src, unsigned char* dst, int height, int width, int k);
int CouplayFilter(const unsigned char* src, unsigned char* dst, int height, int width, int k);
int LineFilter(const unsigned char* src, unsigned char* dst, int height, int width, int p);
// Fills the frame a k x k filter does not reach ((k - 1) / 2 pixels) with value.
void Set4SideMemery(unsigned char* image, int height, int width, int k, unsigned char value);

}  // namespace binarization
