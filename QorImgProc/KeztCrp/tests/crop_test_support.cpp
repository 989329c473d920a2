#include "crop_test_support.h"

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "QorKeztCtl/kezt_conf.h"
#include "QorKeztCtl/kezt_paths.h"

namespace croptest {

Image::Image(int width, int height, int bitsPerPixel, int dpi, uint8_t fill) {
  const int bytesPerLine = (bitsPerPixel * width + 7) / 8;
  pixels.assign(static_cast<size_t>(bytesPerLine) * height, fill);
  hx5.pData = pixels.data();
  hx5.nBitsPerPixel = bitsPerPixel;
  hx5.nWidth = width;
  hx5.nHeight = height;
  hx5.nBytesPerLine = bytesPerLine;
  hx5.nImageSize = bytesPerLine * height;
  hx5.nXResolution = dpi;
  hx5.nYResolution = dpi;
  hx5.nRoiRight = width - 1;
  hx5.nRoiBottom = height - 1;
}

KEZT_S_IMAGEINFO_EX Image::Record() const {
  KEZT_S_IMAGEINFO_EX r{};
  r.cbSize = sizeof r;
  r.pImageData = const_cast<uint8_t*>(pixels.data());
  r.nDepth = hx5.nBitsPerPixel;
  r.nPixelType = hx5.nBitsPerPixel == 24 ? 2 : hx5.nBitsPerPixel == 8 ? 1 : 0;
  r.nColorSeq = hx5.nBitsPerPixel == 24 ? 1 : 0;
  r.nWidth = hx5.nWidth;
  r.nHeight = hx5.nHeight;
  r.nBytesPerLine = hx5.nBytesPerLine;
  r.nImageSize = hx5.nImageSize;
  r.nXResolution = hx5.nXResolution;
  r.nYResolution = hx5.nYResolution;
  return r;
}

std::vector<uint8_t> ToneBlock(int levels, uint8_t format) {
  std::vector<uint8_t> block(KEZT_LUT_HEADER_SIZE + levels, 0);
  block[2] = format;
  block[4] = static_cast<uint8_t>(levels >> 8);
  block[5] = static_cast<uint8_t>(levels);
  block[6] = 1;
  block[7] = 0;
  for (int i = 0; i < levels; ++i) block[KEZT_LUT_HEADER_SIZE + i] = static_cast<uint8_t>(i * 256 / levels);
  return block;
}

KEZT_CRP_S_CRPALL GoodCropAll(const uint8_t* block) {
  KEZT_CRP_S_CRPALL r{};
  r.cbSize = sizeof r;
  r.bADF = 1;
  r.wFBCropSearchWidth = 0xFFFF;
  r.wFBCropIgnoreLength = 0xFFFF;
  r.wBlackBkThreshold = 64;
  r.NotifyOutImgInfo = AllocateOutput;
  r.byTransferDataType = KEZT_TRANSFER_LUT;
  r.pbySendData = const_cast<uint8_t*>(block);
  return r;
}

KEZT_CRP_S_CRPALL2 GoodCropAll2(const uint8_t* block) {
  KEZT_CRP_S_CRPALL2 r{};
  r.base = GoodCropAll(block);
  r.base.cbSize = sizeof r;
  return r;
}

KEZT_CRP_S_PHRMV GoodPunchHole(const uint8_t* block) {
  KEZT_CRP_S_PHRMV r{};
  r.cbSize = sizeof r;
  r.bOVS = 1;
  r.dwHoleRemoveType = KEZT_HOLE_REMOVE_WHITE;
  r.bADF = 1;
  r.wFBCropSearchWidth = 0xFFFF;
  r.wFBCropIgnoreLength = 0xFFFF;
  r.wBlackBkThreshold = 64;
  r.byTransferDataType = KEZT_TRANSFER_GAMMA;
  r.pbySendData = const_cast<uint8_t*>(block);
  return r;
}

KEZT_CRPWB_S_CRPALL GoodCropWB() {
  KEZT_CRPWB_S_CRPALL r{};
  r.cbSize = sizeof r;
  r.bySide = 1;
  r.sOVS = -1;
  r.NotifyOutImgInfo = AllocateOutput;
  return r;
}

KEZT_CRP_S_PAPER_LAYOUT AxisLayout(int left, int top, int right, int bottom) {
  KEZT_CRP_S_PAPER_LAYOUT l{};
  l.cornerPts.ptLT = {left, top};
  l.cornerPts.ptRT = {right, top};
  l.cornerPts.ptLB = {left, bottom};
  l.cornerPts.ptRB = {right, bottom};
  l.sizeRectangle = {right - left, bottom - top};
  return l;
}

int AllocateOutput(KEZT_S_IMAGEINFO_EX* out, void*) {
  out->pImageData = static_cast<uint8_t*>(calloc(static_cast<size_t>(out->nImageSize) + 1, 1));
  return out->pImageData == nullptr ? -1 : 0;
}

ProcLogFolder::ProcLogFolder() : savedSwitch_(keztctl::g_bLogProc) {
  char pattern[] = "/tmp/keztcrp_log_XXXXXX";
  path_ = mkdtemp(pattern);
  keztctl::testing::SetPathsForTest(path_ + "/kezt.conf", path_);
  keztctl::g_bLogProc = true;
}

ProcLogFolder::~ProcLogFolder() {
  keztctl::g_bLogProc = savedSwitch_;
  keztctl::testing::SetPathsForTest(std::string(), std::string());
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ProcLogFolder::Read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace croptest
