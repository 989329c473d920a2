/*
 * Builds the inputs that the cropper tests feed in and the reference values they compare with. An
 * Image owns its pixels and carries a descriptor pointing into them, and Record() shows that same
 * buffer as an interface record. Truth corners of a generated page have y growing downwards, and
 * the truth helpers turn them into lines of a frame where y grows upwards. The record builders
 * start from zero and set only the fields shown, keeping the caller's tone block by pointer, so
 * the block must outlive the crop call. Output buffers come from calloc, and whoever receives them
 * must free() them.
 */
#include "crop_test_support.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "QorKeztCtl/kezt_conf.h"
#include "QorKeztCtl/kezt_paths.h"
#include "testkit/page_bytes.h"

namespace croptest {

// Rows are rounded up to whole bytes with no further alignment: 10 pixels take 2 bytes at 1 bit
// and 30 bytes at 24 bits. The region's right and bottom are inclusive, hence the minus one, and
// its other edges stay zero.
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
  // The record borrows this image's buffer, so the image must outlive it. The cast is needed
  // because the method is const while the record's pointer is not.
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

Image FromPage(const testkit::Page& page) {
  Image image(page.image.cols, page.image.rows, page.depth, page.dpi);
  const std::vector<uint8_t> bytes = testkit::PageBytes(page, image.hx5.nBytesPerLine);
  image.pixels = bytes;
  // Assigning the page bytes may give the vector new storage, so the descriptor is pointed at the
  // pixels again. Returning or moving an Image keeps that pointer valid because the buffer itself
  // is handed over.
  image.hx5.pData = image.pixels.data();
  if (page.depth == 1)
    for (uint8_t& b : image.pixels) b = static_cast<uint8_t>(~b);
  return image;
}

void Invert(Image& image) {
  for (uint8_t& b : image.pixels) b = static_cast<uint8_t>(255 - b);
}

namespace {

// The line through two points of the line frame.
_STRTLINE Through(double x1, double y1, double x2, double y2) {
  _STRTLINE l{};
  // Nearly equal x values would make the slope division blow up, so such a line is stored by its x
  // alone, with slope and intercept left at 0.
  if (fabs(x1 - x2) < 1e-9) {
    l.bVertical = 1;
    l.dX = x1;
    return l;
  }
  l.dSlope = (y1 - y2) / (x1 - x2);
  l.dIntercept = y1 - l.dSlope * x1;
  return l;
}

}  // namespace

void TruthLines(const testkit::PageTruth& t, _STRTLINE sl[4]) {
  const cv::Point2d &tl = t.corners[0], &tr = t.corners[1], &br = t.corners[2], &bl = t.corners[3];
  // Negating y moves a corner into the line frame: a level side at image row 100 gets slope 0 and
  // intercept -100.
  sl[0] = Through(tl.x, -tl.y, bl.x, -bl.y);
  sl[1] = Through(bl.x, -bl.y, br.x, -br.y);
  sl[2] = Through(tr.x, -tr.y, br.x, -br.y);
  sl[3] = Through(tl.x, -tl.y, tr.x, -tr.y);
}

double CropperSkew(const testkit::PageTruth& truth) { return -truth.skew_deg * 3.141592654 / 180.0; }

std::vector<uint8_t> ToneBlock(int levels, uint8_t format) {
  std::vector<uint8_t> block(KEZT_LUT_HEADER_SIZE + levels, 0);
  block[2] = format;
  // The entry count is stored high byte first, so 256 levels give the bytes 1 and 0.
  block[4] = static_cast<uint8_t>(levels >> 8);
  block[5] = static_cast<uint8_t>(levels);
  block[6] = 1;
  block[7] = 0;
  // Entries scale to the range of a byte whatever the count: with 1024 levels the last one is 1023
  // * 256 / 1024 = 255.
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
  // GoodCropAll wrote the size of the inner record, and the size must now cover the whole outer
  // one.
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
  // The extra byte keeps calloc from being asked for zero bytes, where it may return null and look
  // like a failed allocation.
  out->pImageData = static_cast<uint8_t*>(calloc(static_cast<size_t>(out->nImageSize) + 1, 1));
  return out->pImageData == nullptr ? -1 : 0;
}

int Refuses(KEZT_S_IMAGEINFO_EX*, void*) { return 7; }

double NearestHole(const testkit::Page& page, double x, double y) {
  // This start value is also the result for a page without holes.
  double best = 1e9;
  for (const cv::Point2d& c : page.truth.hole_centers) best = std::min(best, hypot(x - c.x, y - c.y));
  return best;
}

ProcLogFolder::ProcLogFolder() : savedSwitch_(keztctl::g_bLogProc) {
  // mkdtemp writes the final name into this array, so it must be a writable copy and not a pointer
  // to the literal.
  char pattern[] = "/tmp/keztcrp_log_XXXXXX";
  path_ = mkdtemp(pattern);
  keztctl::testing::SetPathsForTest(path_ + "/kezt.conf", path_);
  keztctl::g_bLogProc = true;
}

ProcLogFolder::~ProcLogFolder() {
  // Logging goes back to its earlier state before the folder is deleted. The error_code form of
  // remove_all reports file errors there instead of throwing them out of the destructor.
  keztctl::g_bLogProc = savedSwitch_;
  keztctl::testing::SetPathsForTest(std::string(), std::string());
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ProcLogFolder::Read(const std::string& name) const {
  // A file that can't be opened reads as an empty string, so a test can't tell it from an empty
  // log.
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace croptest
