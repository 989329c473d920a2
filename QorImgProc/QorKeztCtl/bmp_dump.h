// BMP dumps of the dispatcher's input and output images.
#pragma once

#include <string>

#include "kezt_log.h"
#include "records/kezt_records.h"

namespace keztctl {

// Writes a bottom-up Windows BMP of the record (depths 1, 8, 24, 32) into a
// new file; nothing for other depths, a record whose sizes do not describe
// its rows, or a file that cannot be created. False when nothing was written.
bool CreateBMP(const std::string& path, const KEZT_S_IMAGEINFO_EX* info);

// "<folder>/KEZTCTL_%04d%02d%02d_%02d%02d%02d_%03d<suffix>.bmp".
std::string DumpFileName(const std::string& folder, const LogTime& t, const char* suffix);

// Dumps one image under a fresh name (a numbered name when the time-stamped
// one is taken); only while SaveBitmap is on and the pixels are set.
// True when a file was written.
bool SaveBitmap(const KEZT_S_IMAGEINFO_EX* info, const char* suffix = "");

// The output dumps after a crop run, with their log lines.
void SaveCropOutputBitmap(const KEZT_S_IP_MODE& mode, const KEZT_S_IMAGEINFO_EX* in,
                          const KEZT_S_IMAGEINFO_EX* out);

}  // namespace keztctl
