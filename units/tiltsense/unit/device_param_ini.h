// The ini reader the unit exports (as GetDeviceParam) and never calls.
#pragma once

namespace tiltsense {
namespace unit {

// Reads the binarization parameters of an ini file: the 32 parameters and
// the mode word from its InitParam, Mode and FixParameters sections plus the
// corrections of `section`, and the 5 x 5 table from the Gaussian parameter.
// A path longer than 255 characters is cut, as the unit's text buffer holds.
void ReadDeviceParam(const char* iniPath, const char* section, int* mode, int* params, int* table);

}  // namespace unit
}  // namespace tiltsense
