/*
 * Writes image records to BMP files, either at a path the caller names or under a time-stamped
 * name in the log folder. SourceOf turns a record into the writer's source, and CanWrite judges
 * that source before a new file is created. The crop dumps go through DumpOne, which adds a log
 * line, and do nothing while g_bLogSaveBitmap is off.
 */
#include "bmp_dump.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "bmpfile/bmp_writer.h"
#include "kezt_conf.h"
#include "kezt_paths.h"
#include "safefile/safe_file.h"

namespace keztctl {
namespace {

constexpr int kMaxNameAttempts = 100;

bmpfile::BmpSource SourceOf(const KEZT_S_IMAGEINFO_EX& info) {
  bmpfile::BmpSource b;
  b.pixels = info.pImageData;
  b.depth = static_cast<int>(info.nDepth);
  b.width = info.nWidth;
  b.height = info.nHeight;
  b.bytesPerLine = info.nBytesPerLine;
  // A 32-bit record's size may include trailing bytes: its rows end at
  // height lines.
  const int64_t rows = int64_t{info.nHeight} * info.nBytesPerLine;
  // A 32-bit image of 100 rows of 400 bytes with nImageSize 40960 is given as 40000 bytes; a size
  // below 40000 goes through as reported.
  b.bufferSize = info.nDepth == 32 && info.nImageSize >= rows ? rows : int64_t{info.nImageSize};
  b.xResolution = info.nXResolution;
  b.yResolution = info.nYResolution;
  return b;
}

}  // namespace

bool CreateBMP(const std::string& path, const KEZT_S_IMAGEINFO_EX* info) {
  // Testing first keeps a refused record from leaving an empty file behind.
  if (info == nullptr || !bmpfile::CanWrite(SourceOf(*info))) return false;
  safefile::FileDescriptor fd = safefile::CreateNewFile(path);
  if (!fd.valid()) return false;
  return bmpfile::WriteBmp(fd.get(), SourceOf(*info));
}

std::string DumpFileName(const std::string& folder, const LogTime& t, const char* suffix) {
  char name[96];
  // The fixed parts take 32 characters, so a suffix of up to 63 fits with the final zero.
  // SaveBitmap relies on the name ending in the four characters of .bmp.
  snprintf(name, sizeof name, "/KEZTCTL_%04d%02d%02d_%02d%02d%02d_%03d%s.bmp", t.year, t.month, t.day,
           t.hour, t.minute, t.second, t.millisecond, suffix);
  return folder + name;
}

bool SaveBitmap(const KEZT_S_IMAGEINFO_EX* info, const char* suffix) {
  if (!g_bLogSaveBitmap || info == nullptr || info->pImageData == nullptr) return false;
  if (!bmpfile::CanWrite(SourceOf(*info))) return false;
  // Two dumps in one millisecond get "-2", "-3" ... before ".bmp".
  const std::string first = DumpFileName(LogFolder(), Now(), suffix);
  const std::string stem = first.substr(0, first.size() - 4);
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    const std::string path = attempt == 1 ? first : stem + "-" + std::to_string(attempt) + ".bmp";
    safefile::FileDescriptor fd = safefile::CreateNewFile(path);
    if (fd.valid()) return bmpfile::WriteBmp(fd.get(), SourceOf(*info));
    // Only a taken name is worth another number. errno must still be the one left by
    // CreateNewFile, so no call that may change it belongs in between.
    if (errno != EEXIST) return false;
  }
  return false;
}

namespace {

void DumpOne(const KEZT_S_IMAGEINFO_EX* image, const char* suffix, const char* savedText,
             const char* notSavedText) {
  if (image != nullptr && image->pImageData != nullptr) {
    SaveBitmap(image, suffix);
    OutputLog(kModuleKeztCtl, __LINE__, savedText);
  } else {
    OutputLog(kModuleKeztCtl, __LINE__, notSavedText);
  }
}

// The duplex records lie side by side as an array of two; a null pair stays null, so DumpOne logs
// its not-saved text.
const KEZT_S_IMAGEINFO_EX* Second(const KEZT_S_IMAGEINFO_EX* pair) {
  return pair != nullptr ? pair + 1 : nullptr;
}

}  // namespace

void SaveCropOutputBitmap(const KEZT_S_IP_MODE& mode, const KEZT_S_IMAGEINFO_EX* in,
                          const KEZT_S_IMAGEINFO_EX* out) {
  if (!g_bLogSaveBitmap) return;
  switch (mode.nSubMode) {
    case 1:
    case 3:
      DumpOne(out, "_crp", "KEZT Crop SaveResultImage", "KEZT Crop NotResultImage");
      break;
    case 2:
      // Hole removal gets no output record in CRPExec, so the input record is the one dumped here.
      DumpOne(in, "_phr", "KEZT PHRmv SaveResultImage", "KEZT PHRmv NotOutputImage");
      break;
    case 4:
      DumpOne(out, "_dupcrp1", "KEZT DupCrop SaveResultImage_1st", "KEZT DupCrop NotResultImage_1st");
      DumpOne(Second(out), "_dupcrp2", "KEZT DupCrop SaveResultImage_2st", "KEZT DupCrop NotResultImage_2st");
      break;
    case 5:
      DumpOne(in, "_dupphr1", "KEZT DupPHRmv SaveResultImage_1st", "KEZT DupPHRmv NotResultImage_1st");
      DumpOne(Second(in), "_dupphr2", "KEZT DupPHRmv SaveResultImage_2st",
              "KEZT DupPHRmv NotResultImage_2st");
      break;
    case 9:
    case 10:
      DumpOne(out, "_crp", "KEZT CropWB SaveResultImage", "KEZT CropWB NotResultImage");
      break;
    default:
      break;
  }
}

}  // namespace keztctl
