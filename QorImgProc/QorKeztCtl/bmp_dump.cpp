#include "bmp_dump.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "kezt_conf.h"
#include "kezt_paths.h"
#include "safe_file.h"

namespace keztctl {
namespace {

constexpr int kMaxNameAttempts = 100;

void PutU16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct BmpShape {
  int64_t paddedRow;
  int64_t minSourceRow;  // bytes a source row must hold
  uint32_t pixelOffset;
  uint16_t bitCount;
  uint32_t colorsUsed;
};

bool ShapeFor(const KEZT_S_IMAGEINFO_EX& info, BmpShape* shape) {
  const int64_t w = info.nWidth;
  switch (info.nDepth) {
    case 1: *shape = {(w + 31) / 32 * 4, (w + 7) / 8, 62, 1, 2}; return true;
    case 8: *shape = {(w + 3) / 4 * 4, w, 1078, 8, 256}; return true;
    case 24: *shape = {(3 * w + 3) / 4 * 4, 3 * w, 54, 24, 0}; return true;
    case 32: *shape = {(3 * w + 3) / 4 * 4, 4 * w, 54, 24, 0}; return true;
    default: return false;
  }
}

// The rows the writer reads must lie inside the record's buffer.
bool Describable(const KEZT_S_IMAGEINFO_EX& info, const BmpShape& shape) {
  if (info.pImageData == nullptr || info.nWidth <= 0 || info.nHeight <= 0) return false;
  if (info.nBytesPerLine < shape.minSourceRow) return false;
  return int64_t{info.nImageSize} >= int64_t{info.nHeight} * info.nBytesPerLine;
}

std::vector<uint8_t> Headers(const KEZT_S_IMAGEINFO_EX& info, const BmpShape& shape) {
  const uint32_t imageBytes = static_cast<uint32_t>(info.nHeight * shape.paddedRow);
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  PutU32(b, shape.pixelOffset + imageBytes);
  PutU32(b, 0);
  PutU32(b, shape.pixelOffset);
  PutU32(b, 40);
  PutU32(b, static_cast<uint32_t>(info.nWidth));
  PutU32(b, static_cast<uint32_t>(info.nHeight));
  PutU16(b, 1);
  PutU16(b, shape.bitCount);
  PutU32(b, 0);
  PutU32(b, imageBytes);
  PutU32(b, static_cast<uint32_t>(static_cast<int32_t>(info.nXResolution * 1000 / 25.4)));
  PutU32(b, static_cast<uint32_t>(static_cast<int32_t>(info.nYResolution * 1000 / 25.4)));
  PutU32(b, shape.colorsUsed);
  PutU32(b, 0);
  if (info.nDepth == 1) {
    PutU32(b, 0x00FFFFFF);  // white, then black
    PutU32(b, 0x00000000);
  } else if (info.nDepth == 8) {
    for (uint32_t i = 0; i < 256; ++i) PutU32(b, i | i << 8 | i << 16);
  }
  return b;
}

void FillRow(const KEZT_S_IMAGEINFO_EX& info, const uint8_t* src, std::vector<uint8_t>& row) {
  std::fill(row.begin(), row.end(), 0);
  switch (info.nDepth) {
    case 1:
    case 8:
      memcpy(row.data(), src, std::min<size_t>(row.size(), static_cast<size_t>(info.nBytesPerLine)));
      break;
    case 24:
      for (int x = 0; x < info.nWidth; ++x) {
        row[3 * x] = src[3 * x + 2];
        row[3 * x + 1] = src[3 * x + 1];
        row[3 * x + 2] = src[3 * x];
      }
      break;
    case 32:
      for (int x = 0; x < info.nWidth; ++x) {
        row[3 * x] = src[4 * x + 3];
        row[3 * x + 1] = src[4 * x + 2];
        row[3 * x + 2] = src[4 * x + 1];
      }
      break;
  }
}

bool WriteBmp(int fd, const KEZT_S_IMAGEINFO_EX& info, const BmpShape& shape) {
  const std::vector<uint8_t> headers = Headers(info, shape);
  if (!WriteAll(fd, headers.data(), headers.size())) return false;
  const int64_t stride = info.nBytesPerLine;
  const int64_t end = info.nDepth == 32 ? int64_t{info.nHeight} * stride : int64_t{info.nImageSize};
  std::vector<uint8_t> row(static_cast<size_t>(shape.paddedRow));
  for (int64_t i = 1; i <= info.nHeight; ++i) {
    FillRow(info, info.pImageData + (end - i * stride), row);
    if (!WriteAll(fd, row.data(), row.size())) return false;
  }
  return true;
}

}  // namespace

bool CreateBMP(const std::string& path, const KEZT_S_IMAGEINFO_EX* info) {
  BmpShape shape{};
  if (info == nullptr || !ShapeFor(*info, &shape) || !Describable(*info, shape)) return false;
  FileDescriptor fd = CreateNewFile(path);
  if (!fd.valid()) return false;
  return WriteBmp(fd.get(), *info, shape);
}

std::string DumpFileName(const std::string& folder, const LogTime& t, const char* suffix) {
  char name[96];
  snprintf(name, sizeof name, "/KEZTCTL_%04d%02d%02d_%02d%02d%02d_%03d%s.bmp", t.year, t.month, t.day,
           t.hour, t.minute, t.second, t.millisecond, suffix);
  return folder + name;
}

bool SaveBitmap(const KEZT_S_IMAGEINFO_EX* info, const char* suffix) {
  if (!g_bLogSaveBitmap || info == nullptr || info->pImageData == nullptr) return false;
  BmpShape shape{};
  if (!ShapeFor(*info, &shape) || !Describable(*info, shape)) return false;
  // Two dumps in one millisecond get "-2", "-3" ... before ".bmp".
  const std::string first = DumpFileName(LogFolder(), Now(), suffix);
  const std::string stem = first.substr(0, first.size() - 4);
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    const std::string path = attempt == 1 ? first : stem + "-" + std::to_string(attempt) + ".bmp";
    FileDescriptor fd = CreateNewFile(path);
    if (fd.valid()) return WriteBmp(fd.get(), *info, shape);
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
