// Binarizations of 8-bit gray images used on reduced pages and line crops.
// Results hold 0 for ink and 255 for paper; images are width x height bytes,
// row stride = width.
#pragma once

namespace tiltsense {

// Sauvola-type local threshold over a (2 radius + 1) square window: a pixel
// below 200 becomes ink when p < m (1 + k (s / R - 1)). 0, or -1 when the
// working tables cannot be allocated.
int AdaptiveSauvola_parallel(int width, int height, const unsigned char* source, unsigned char* destination,
                             int radius, double k, int R);

// Otsu-family global threshold: ink where the source is at most the level
// that best separates the two classes (0 for a single-level image).
void GlobalOtsu(int width, int height, const unsigned char* source, unsigned char* destination);

// Mean of the non-zero pixels of each 21 x 21 neighbourhood; a pixel whose
// neighbourhood holds none keeps its destination value. 0, or -1 when memory
// runs out.
int MeanFilterImage(int width, int height, const unsigned char* source, unsigned char* destination);

struct AdaptiveSurfaceParam {
    int radius;
    float factor;
    int minContrast;
};

// Ink where a pixel is darker than the estimated paper surface by more than
// the local mean darkness (at least minContrast). 0, or -1 when memory runs out.
int AdaptiveSurface(int width, int height, const unsigned char* source, unsigned char* destination,
                    AdaptiveSurfaceParam parameters);

}  // namespace tiltsense
