// The unit's defaults: the binarization parameter block, the mode word and
// the 5 x 5 Laplacian-of-Gaussian table, and the kernel generator behind it.
#pragma once

namespace binarization {

// Clears the 32 parameters and sets the unit defaults (gamma 25, edge weight
// 5, histogram weight 4, sigma 1000, one post-filter thread, background 10,
// quality check 50 / 50); mode 7; table = CreateLogFilter(1.0, 5).
void GetDeviceParam(int* mode, int* params, int* table);

// An n x n Laplacian-of-Gaussian kernel (n from 1 to 11, offsets -n/2 to
// n - n/2 - 1), made zero-mean and scaled so that the centre is -128.5,
// each entry truncated toward zero. Other n leave the table alone.
void CreateLogFilter(double sigma, int n, int* table);

// The 5 x 5 kernel of a sensitivity: sigma = 1 + (sens - 5) / 45.
void GetFilterModulus(int sens, int* table);

}  // namespace binarization
