// Virtual document sides: straight lines put where a side was not found, at
// the first place where the image shows the document still reaching. A
// candidate is sampled through the analysis image and taken when its
// profile is not solid, that is when it crosses the document instead of
// running over empty backing.
#pragma once

#include "deskew_types.h"
#include "records/i3ip_image_info.h"

namespace deskew {

// Samples 3 x 3 means along the line between two coordinates (columns or
// rows, whichever the line is walked by) into profile[coordinate]. On
// return start and end hold the first unbroken run of samples inside the
// image, or both -1.
void GetAverageAlongLine(const I3ipImageInfo* img, _LINE& line, int window, int* start, int* end, unsigned* profile);
void GetAverageAlongNearlyHorzLine(const I3ipImageInfo* img, _LINE& line, int window, int* start, int* end,
                                   unsigned* profile);
void GetAverageAlongNearlyVertLine(const I3ipImageInfo* img, _LINE& line, int window, int* start, int* end,
                                   unsigned* profile);

// The stretch start..end shows no edge but thin streaks and no bright run.
bool IsSolid(const unsigned* profile, const int* gradient, int n, int start, int end, EXT_CROP_INFO ext);

// One side found in lines[0]: places lines[1] parallel to it.
bool SetFirstVirtualLine(const I3ipImageInfo* img, _LINE* lines, int count, unsigned* profile, int* gradient, int n,
                         EXT_CROP_INFO ext);
// Two or three sides found: places the missing ones.
bool SetVirtualLines(const I3ipImageInfo* img, _LINE* lines, int count, unsigned* profile, int* gradient, int n,
                     EXT_CROP_INFO ext);

bool SetTwoOrthogonalLines(const I3ipImageInfo* img, _LINE* lines, unsigned* profile, int* gradient, int n,
                           const double* angles, EXT_CROP_INFO ext);
bool SetOneVirtualLine(const I3ipImageInfo* img, _LINE* lines, unsigned* profile, int* gradient, int n,
                       const double* angles, EXT_CROP_INFO ext);
bool SetTwoParallelLines(const I3ipImageInfo* img, _LINE* lines, unsigned* profile, int* gradient, int n,
                         EXT_CROP_INFO ext);
bool SetTwoHorzParallelLines(const I3ipImageInfo* img, _LINE* lines, unsigned* profile, int* gradient, int n,
                             EXT_CROP_INFO ext);
bool SetTwoVertParallelLines(const I3ipImageInfo* img, _LINE* lines, unsigned* profile, int* gradient, int n,
                             EXT_CROP_INFO ext);
bool SetTwoDownwardSlopingParallelLines(const I3ipImageInfo* img, _LINE* lines, unsigned* profile, int* gradient,
                                        int n, EXT_CROP_INFO ext);
bool SetTwoUpwardSlopingParallelLines(const I3ipImageInfo* img, _LINE* lines, unsigned* profile, int* gradient,
                                      int n, EXT_CROP_INFO ext);

// Angle of a line in radians: pi/2 for a vertical one.
double LineAngle(const _LINE& l);

}  // namespace deskew
