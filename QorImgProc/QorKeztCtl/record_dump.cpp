/*
 * Turns the records of a dispatch into readable text and appends it to a log. The Dump functions
 * return text and touch no file; the OutputKEZT functions put titles and separators around such
 * text, start it with a time stamp and pass it to AppendToLogPath in one call, so an entry is not
 * split when the log is emptied. The wrappers at the end supply the KEZTCTL.log path and write
 * while g_bLogProc is set. Crop parameters arrive untyped, so the submode decides which structure
 * is read.
 */
#include "record_dump.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "kezt_conf.h"

namespace keztctl {
namespace {

constexpr int kImageNameWidth = 19;
// Padding does not shorten a name, so one longer than the column would push its equals sign to the
// right. The longest parameter name, wFBCropIgnoreLength, has 19 characters and leaves one space.
constexpr int kParamNameWidth = 20;
constexpr int kOffsetNameWidth = 13;

void Append(std::string& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed buffer, so a single call adds at most 255 characters and the rest is cut.
// Longer text such as whole sections is therefore joined with += instead.
void Append(std::string& s, const char* format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  s += buf;
}

// Keeps the low half of a 64-bit address: 0x7f1234567890 is logged as 0x34567890. Two different
// pointers can thus look the same in the log.
uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Function pointers do not convert to const void*, hence a separate template. A null callback
// prints as 0x0.
template <typename Fn>
uint32_t Low32Fn(Fn fn) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fn));
}

// One "name   =value" line per field, names padded to a fixed column.
class FieldWriter {
 public:
  // Keeps a reference to the caller's string, so that string must outlive the writer. Text added
  // to it directly between two writer calls lands in the right order.
  FieldWriter(std::string& out, int width) : out_(out), width_(width) {}
  void Dec(const char* name, long long v) { Append(out_, "%-*s=%lld\n", width_, name, v); }
  void Hex(const char* name, uint32_t v) { Append(out_, "%-*s=0x%x\n", width_, name, v); }
  // Bounds the length by the array size, so a name that fills all its bytes without a terminator
  // is not read past the end.
  void Text(const char* name, const char* text, size_t max) {
    Append(out_, "%-*s=%.*s\n", width_, name, static_cast<int>(strnlen(text, max)), text);
  }

 private:
  std::string& out_;
  int width_;
};

// Covers the fields that the classic and the white-background crop records have in common. The
// table pointer is left to the callers, because the white-background dump places bySide and sOVS
// before it.
void CropAllHead(FieldWriter& w, const KEZT_CRP_S_CRPALL& r) {
  w.Dec("cbSize", r.cbSize);
  w.Hex("dwFuncFlag", r.dwFuncFlag);
  w.Dec("wAccCrp", r.wAccCrp);
  w.Dec("wAccPH", r.wAccPH);
  w.Hex("dwHoleRemoveType", r.dwHoleRemoveType);
  w.Dec("bADF", r.bADF);
  w.Dec("wFBCropSearchWidth", r.wFBCropSearchWidth);
  w.Dec("wFBCropIgnoreLength", r.wFBCropIgnoreLength);
  w.Dec("wBlackBkThreshold", r.wBlackBkThreshold);
  w.Text("szScanner[32]", r.szScanner, sizeof r.szScanner);
  w.Hex("NotifyOutImgInfo", Low32Fn(r.NotifyOutImgInfo));
  w.Hex("byTransferDataType", r.byTransferDataType);
}

void Offsets(std::string& s, const KEZT_CRP_S_OFFSET_VALUE& o) {
  FieldWriter w(s, kOffsetNameWidth);
  w.Dec("offsetLeft", o.offsetLeft);
  w.Dec("offsetBottom", o.offsetBottom);
  w.Dec("offsetRight", o.offsetRight);
  w.Dec("offsetTop", o.offsetTop);
}

// Writes the skew, the four corners and the size of one layout, each name carrying the prefix, as
// in layoutCrop.cornerPts.ptLT. The temporary string from name() lives until the end of the Append
// statement, which keeps its c_str() valid there.
void PaperLayout(std::string& s, const char* prefix, int width, const KEZT_CRP_S_PAPER_LAYOUT& l) {
  auto name = [prefix](const char* field) { return std::string(prefix) + "." + field; };
  Append(s, "%-*s=  %f\n", width, name("dSkew").c_str(), l.dSkew);
  const struct {
    const char* field;
    const KEZT_S_POINT& pt;
  } corners[] = {{"cornerPts.ptLT", l.cornerPts.ptLT},
                 {"cornerPts.ptLB", l.cornerPts.ptLB},
                 {"cornerPts.ptRB", l.cornerPts.ptRB},
                 {"cornerPts.ptRT", l.cornerPts.ptRT}};
  for (const auto& c : corners)
    Append(s, "%-*s= ( x= %d, y= %d )\n", width, name(c.field).c_str(), static_cast<int>(c.pt.x),
           static_cast<int>(c.pt.y));
  Append(s, "%-*s= ( x= %d, y= %d )\n", width, name("sizeRectangle").c_str(), l.sizeRectangle.x,
         l.sizeRectangle.y);
}

void Section(std::string& s, const char* title, const std::string& body, const char* separator) {
  s += title;
  s += body;
  s += separator;
}

std::string ReqSideLine(uint32_t reqSide) {
  std::string s;
  Append(s, "nReqSide           =%d\n", static_cast<int>(reqSide));
  return s;
}

}  // namespace

// Null is accepted because the log functions pass on whatever image pointer the dispatcher
// received.
std::string DumpImageInfo(const KEZT_S_IMAGEINFO_EX* info) {
  if (info == nullptr) return "NULL\n";
  std::string s;
  FieldWriter w(s, kImageNameWidth);
  w.Dec("cbSize", info->cbSize);
  w.Hex("pImageData", Low32(info->pImageData));
  w.Dec("nPixelType", info->nPixelType);
  w.Dec("nDepth", info->nDepth);
  w.Dec("nColorSeq", info->nColorSeq);
  w.Dec("nWidth", info->nWidth);
  w.Dec("nHeight", info->nHeight);
  w.Dec("nBytesPerLine", info->nBytesPerLine);
  w.Dec("nImageSize", info->nImageSize);
  w.Dec("nXResolution", info->nXResolution);
  w.Dec("nYResolution", info->nYResolution);
  w.Dec("Rect.nXOffset", info->Rect.nXOffset);
  w.Dec("Rect.nYOffset", info->Rect.nYOffset);
  w.Dec("Rect.nWidth", info->Rect.nWidth);
  w.Dec("Rect.nHeight", info->Rect.nHeight);
  w.Dec("nPixelFlavor", info->nPixelFlavor);
  return s;
}

// Prints the header bytes on one line, then 256 entries in 16 rows of 16. A non-null pointer must
// therefore refer to at least KEZT_LUT_HEADER_SIZE + 256 bytes. Row 1, column 2 shows the entry 18
// bytes after the header.
std::string DumpTableData(const uint8_t* sendData) {
  std::string s = "-----------TABLE DATA---------------\n";
  if (sendData == nullptr) return s + "No TableData!!\n";
  for (int i = 0; i < KEZT_LUT_HEADER_SIZE; ++i) Append(s, "0x%02x,", sendData[i]);
  s += "\n";
  for (int row = 0; row < 16; ++row) {
    for (int col = 0; col < 16; ++col)
      Append(s, "0x%02x,", sendData[KEZT_LUT_HEADER_SIZE + row * 16 + col]);
    s += "\n";
  }
  return s;
}

std::string DumpCropAll(const KEZT_CRP_S_CRPALL& rec) {
  std::string s;
  FieldWriter w(s, kParamNameWidth);
  CropAllHead(w, rec);
  w.Hex("pbySendData", Low32(rec.pbySendData));
  return s + DumpTableData(rec.pbySendData);
}

// The base dump ends with its table, so the four offsets follow the table bytes in the log.
std::string DumpCropAll2(const KEZT_CRP_S_CRPALL2& rec) {
  std::string s = DumpCropAll(rec.base);
  Offsets(s, rec.offsets);
  return s;
}

std::string DumpPunchHole(const KEZT_CRP_S_PHRMV& rec) {
  std::string s;
  FieldWriter w(s, kParamNameWidth);
  w.Dec("cbSize", rec.cbSize);
  w.Dec("wAccPH", rec.wAccPH);
  w.Dec("bOVS", rec.bOVS);
  w.Hex("dwHoleRemoveType", rec.dwHoleRemoveType);
  w.Dec("bADF", rec.bADF);
  w.Dec("wFBCropSearchWidth", rec.wFBCropSearchWidth);
  w.Dec("wFBCropIgnoreLength", rec.wFBCropIgnoreLength);
  w.Dec("wBlackBkThreshold", rec.wBlackBkThreshold);
  w.Text("szScanner[32]", rec.szScanner, sizeof rec.szScanner);
  w.Hex("byTransferDataType", rec.byTransferDataType);
  w.Hex("pbySendData", Low32(rec.pbySendData));
  return s + DumpTableData(rec.pbySendData);
}

std::string DumpCropWB(const KEZT_CRPWB_S_CRPALL& rec) {
  std::string s;
  FieldWriter w(s, kParamNameWidth);
  // The white-background record shares the classic record's head.
  KEZT_CRP_S_CRPALL head{};
  // Copies the bytes in front of reserved2 so that CropAllHead can print them; the rest of head
  // stays zero and is not printed. This relies on both records having the same layout up to that
  // point: a field inserted there in just one of them would shift all later values. Fields beyond
  // it are read from rec itself.
  memcpy(&head, &rec, offsetof(KEZT_CRP_S_CRPALL, reserved2));
  CropAllHead(w, head);
  w.Hex("bySide", rec.bySide);
  w.Dec("sOVS", rec.sOVS);
  w.Hex("pbySendData", Low32(rec.pbySendData));
  return s + DumpTableData(rec.pbySendData);
}

namespace {
// Reads the fields by name from either specified-area record, so the two need matching member
// names but not the matching layout that DumpCropWB depends on.
template <typename Rec>
void DumpSpecifiedAreaHead(const Rec& rec, std::string& s) {
  FieldWriter w(s, kParamNameWidth);
  w.Dec("cbSize", rec.cbSize);
  w.Hex("dwFuncFlag", rec.dwFuncFlag);
  w.Dec("wAccPH", rec.wAccPH);
  w.Hex("dwHoleRemoveType", rec.dwHoleRemoveType);
  w.Dec("bADF", rec.bADF);
  w.Dec("wBlackBkThreshold", rec.wBlackBkThreshold);
  w.Text("szScanner[32]", rec.szScanner, sizeof rec.szScanner);
  w.Hex("NotifyOutImgInfo", Low32Fn(rec.NotifyOutImgInfo));
  w.Hex("byTransferDataType", rec.byTransferDataType);
}
}  // namespace

std::string DumpSpecifiedArea(const KEZT_CRP_S_SPECIFIEDAREA_CRP& rec) {
  std::string s;
  DumpSpecifiedAreaHead(rec, s);
  FieldWriter(s, kParamNameWidth).Hex("pbySendData", Low32(rec.pbySendData));
  // The layout is embedded in the input record here, so DumpLayout gets a valid address and the
  // text NULL cannot appear.
  s += DumpLayout(&rec.layout);
  return s + DumpTableData(rec.pbySendData);
}

std::string DumpSpecifiedAreaWB(const KEZT_CRPWB_S_SPECIFIEDAREA_CRP& rec) {
  std::string s;
  DumpSpecifiedAreaHead(rec, s);
  FieldWriter w(s, kParamNameWidth);
  w.Hex("bySide", rec.bySide);
  w.Dec("sOVS", rec.sOVS);
  w.Hex("pbySendData", Low32(rec.pbySendData));
  s += DumpLayout(&rec.layout);
  return s + DumpTableData(rec.pbySendData);
}

std::string DumpBpdInParam(const KEZT_BPD_S_INPARAM& rec) {
  std::string s;
  FieldWriter w(s, kParamNameWidth);
  w.Dec("cbSize", rec.cbSize);
  w.Dec("nWLevel", rec.nWLevel);
  w.Dec("nBLevel", rec.nBLevel);
  // The cast shows a negative level as its 32-bit pattern, for example -1 as 0xffffffff.
  w.Hex("nDetectLevel", static_cast<uint32_t>(rec.nDetectLevel));
  w.Dec("bADF", rec.bADF);
  w.Dec("nOVS", rec.nOVS);
  w.Text("szScanner[32]", rec.szScanner, sizeof rec.szScanner);
  w.Hex("byTransferDataType", rec.byTransferDataType);
  w.Hex("pbySendData", Low32(rec.pbySendData));
  return s + DumpTableData(rec.pbySendData);
}

std::string DumpBpdOutParam(const KEZT_BPD_S_OUTPARAM& rec) {
  // 48 slashes match the width of the two banner lines below. The string is built once and reused
  // by later calls.
  static const std::string kSlashes = std::string(48, '/') + "\n";
  std::string s;
  FieldWriter w(s, kParamNameWidth);
  w.Dec("cbSize", rec.cbSize);
  w.Dec("nResult", rec.nResult);
  s += kSlashes;
  // Just 1 and 0 are accepted as answers; another value is reported as an error in the log and
  // does not change what the dispatcher returns.
  if (rec.nResult == 1)
    s += "/// Blank Page Detect Result : Blank Page    ///\n";
  else if (rec.nResult == 0)
    s += "/// Blank Page Detect Result : No Blank Page ///\n";
  else
    s += "nResult error!!\n";
  return s + kSlashes;
}

std::string DumpLayout(const KEZT_CRP_S_DUAL_LAYOUT* layout) {
  if (layout == nullptr) return "NULL";
  std::string s;
  // The widths differ by 6, as the prefixes do (10 and 16 characters), so the longest corner name
  // leaves four spaces before the equals sign in both blocks.
  PaperLayout(s, "layoutCrop", 29, layout->layoutCrop);
  PaperLayout(s, "layoutHoleRemove", 35, layout->layoutHoleRemove);
  return s;
}

void OutputKEZTResultLog(const std::string& path, int result) {
  static const char* const kNames[] = {
      "Result     KEZT_C_ERR_NOERROR\n",   "Result     KEZT_C_ERR_OUTOFMEMORY\n",
      "Result     KEZT_C_ERR_PARAMETER\n", "Result     KEZT_C_ERR_PIXELTYPE\n",
      "Result     KEZT_C_ERR_NOTSUPPORT\n", "Result     KEZT_C_ERR_UNEXPECTED_ERROR\n"};
  std::string s = TimeStamp(Now()) + "\n---------KEZT_Result----------\n";
  // Error codes run from 0 down to -5 and serve as negated indexes: -2 picks kNames[2],
  // KEZT_C_ERR_PARAMETER. The order of the names must follow the codes, and a new code needs both
  // a name and a wider range here.
  if (result <= 0 && result >= -5)
    s += kNames[-result];
  else
    Append(s, "UnknownResult    %d\n", result);
  AppendToLogPath(path, s + kSeparator);
}

// Logs the input images and parameters of a crop call. The cast of param rests on nSubMode alone,
// since cbSize is printed but not compared, so mode and record must belong together or the dump
// reads wrong fields.
void OutputKEZTCropLog(const std::string& path, const KEZT_S_IP_MODE& mode, const KEZT_S_IMAGEINFO_EX* in,
                       const void* param) {
  std::string s = TimeStamp(Now()) + "\n";
  // The two lengths equal those of the InImage titles they close, 39 and 45 characters.
  const std::string sep39 = std::string(39, '-') + "\n";
  const std::string sep45 = std::string(45, '-') + "\n";
  // Read in the duplex submodes 4, 5 and 8, where in must point to two adjacent records. The other
  // submodes may pass a single one.
  const KEZT_S_IMAGEINFO_EX* in2 = in != nullptr ? in + 1 : nullptr;
  // Takes a callable rather than finished text, so the record is dereferenced after the null test
  // and not before it.
  auto param_or_null = [param](auto dump) { return param != nullptr ? dump() : std::string("NULL\n"); };
  switch (mode.nSubMode) {
    case 1:
    case 7:
      Section(s, "--------CropAll InImage-------\n", DumpImageInfo(in), kSeparator);
      Section(s, "--------CropAll InParam-------\n", param_or_null([&] {
                // Submode 7 carries the larger record with the offsets; reading a submode 1 record
                // as that type would run past its end.
                return mode.nSubMode == 1 ? DumpCropAll(*static_cast<const KEZT_CRP_S_CRPALL*>(param))
                                          : DumpCropAll2(*static_cast<const KEZT_CRP_S_CRPALL2*>(param));
              }), kSeparator);
      break;
    case 2:
      Section(s, "--------PHRmv  InImage-------\n", DumpImageInfo(in), kSeparator);
      Section(s, "--------PHRmv InParam---------\n", param_or_null([&] {
                return DumpPunchHole(*static_cast<const KEZT_CRP_S_PHRMV*>(param));
              }), kSeparator);
      break;
    case 3:
      Section(s, "--------SPECIFIEDAREACRP InImage-------\n", DumpImageInfo(in), sep39.c_str());
      Section(s, "--------SPECIFIEDAREA_CRP InParam-------\n", param_or_null([&] {
                return DumpSpecifiedArea(*static_cast<const KEZT_CRP_S_SPECIFIEDAREA_CRP*>(param));
              }), sep39.c_str());
      break;
    case 4:
    case 8: {
      Section(s, "--------DupCropAll InImage1---\n", DumpImageInfo(in), kSeparator);
      Section(s, "--------DupCropAll InImage2---\n", DumpImageInfo(in2), kSeparator);
      // The null test must precede the references bound below. A missing parameter record gives
      // one NULL section instead of two, since both sides live in the same record.
      if (param == nullptr) {
        Section(s, "--------DupCropAll InParam1---\n", "NULL\n", kSeparator);
        break;
      }
      if (mode.nSubMode == 4) {
        const auto& rec = *static_cast<const _KEZT_CRP_S_DUPCRPALL*>(param);
        Section(s, "--------DupCropAll InParam1---\n", DumpCropAll(rec.front), kSeparator);
        // nReqSide belongs to the pair, not to a side, and is appended to the second section.
        Section(s, "--------DupCropAll InParam2---\n", DumpCropAll(rec.back) + ReqSideLine(rec.nReqSide),
                kSeparator);
      } else {
        const auto& rec = *static_cast<const _KEZT_CRP_S_DUPCRPALL2*>(param);
        Section(s, "--------DupCropAll InParam1---\n", DumpCropAll2(rec.front), kSeparator);
        Section(s, "--------DupCropAll InParam2---\n", DumpCropAll2(rec.back) + ReqSideLine(rec.nReqSide),
                kSeparator);
      }
      break;
    }
    case 5: {
      Section(s, "--------DupPHRmv   InImage1---\n", DumpImageInfo(in), kSeparator);
      Section(s, "--------DupPHRmv   InImage2---\n", DumpImageInfo(in2), kSeparator);
      if (param == nullptr) {
        Section(s, "--------DupPHRmv InParam1-----\n", "NULL\n", kSeparator);
        break;
      }
      const auto& rec = *static_cast<const _KEZT_CRP_S_DUPPHRMV*>(param);
      Section(s, "--------DupPHRmv InParam1-----\n", DumpPunchHole(rec.front), kSeparator);
      Section(s, "--------DupPHRmv InParam2-----\n", DumpPunchHole(rec.back) + ReqSideLine(rec.nReqSide),
              kSeparator);
      break;
    }
    case 9:
      Section(s, "-------CropWBAll InImage------\n", DumpImageInfo(in), kSeparator);
      Section(s, "-------CropWBAll InParam------\n", param_or_null([&] {
                return DumpCropWB(*static_cast<const KEZT_CRPWB_S_CRPALL*>(param));
              }), kSeparator);
      break;
    case 10:
      Section(s, "--------CRPWB_SPECIFIEDAREACRP InImage-------\n", DumpImageInfo(in), sep45.c_str());
      Section(s, "--------CRPWB_SPECIFIEDAREACRP InParam-------\n", param_or_null([&] {
                return DumpSpecifiedAreaWB(*static_cast<const KEZT_CRPWB_S_SPECIFIEDAREA_CRP*>(param));
              }), sep45.c_str());
      break;
    // An unlisted submode adds no section, so its entry consists of the time stamp alone.
    default:
      break;
  }
  AppendToLogPath(path, s);
}

void OutputKEZTCropOutParamLog(const std::string& path, const KEZT_S_IP_MODE& mode, const KEZT_S_IMAGEINFO_EX* out,
                               const KEZT_CRP_S_DUAL_LAYOUT* layout) {
  std::string s = TimeStamp(Now()) + "\n";
  // Submodes 1, 7 and 9 log their first output image and layout; the others leave a bare time
  // stamp. A null layout, as kezt_control passes for crops, shows as NULL.
  if (mode.nSubMode == 1 || mode.nSubMode == 7 || mode.nSubMode == 9) {
    Section(s, "-------CRP OutImage------\n", DumpImageInfo(out), kSeparator);
    Section(s, "--------CRP OutParam----------\n", DumpLayout(layout), kSeparator);
  }
  AppendToLogPath(path, s);
}

void OutputKEZTBPDLog(const std::string& path, const KEZT_S_IMAGEINFO_EX* in, const KEZT_BPD_S_INPARAM* param) {
  std::string s = TimeStamp(Now()) + "\n";
  Section(s, "--------BPD InImage-----------\n", DumpImageInfo(in), kSeparator);
  Section(s, "--------BPD InParam-----------\n", param != nullptr ? DumpBpdInParam(*param) : "NULL\n",
          kSeparator);
  AppendToLogPath(path, s);
}

void OutputKEZTOutputLog(const std::string& path, const KEZT_S_IP_MODE& mode, const KEZT_BPD_S_OUTPARAM* result) {
  std::string s = TimeStamp(Now()) + "\n";
  // Submode 1 alone prints the result record; a null pointer is logged as NULL instead of being
  // read.
  if (mode.nSubMode == 1)
    Section(s, "--------BPD OutParam----------\n", result != nullptr ? DumpBpdOutParam(*result) : "NULL\n",
            kSeparator);
  AppendToLogPath(path, s);
}

// This wrapper and the four after it test the switch before any text is built, so a disabled log
// costs no formatting. The functions taking a path do not test it and write whenever they are
// called.
void OutputResultLog(int result) {
  if (g_bLogProc) OutputKEZTResultLog(KeztCtlLogPath(), result);
}

void OutputCropLog(const KEZT_S_IP_MODE& mode, const KEZT_S_IMAGEINFO_EX* in, const void* param) {
  if (g_bLogProc) OutputKEZTCropLog(KeztCtlLogPath(), mode, in, param);
}

void OutputCropOutParamLog(const KEZT_S_IP_MODE& mode, const KEZT_S_IMAGEINFO_EX* out,
                           const KEZT_CRP_S_DUAL_LAYOUT* layout) {
  if (g_bLogProc) OutputKEZTCropOutParamLog(KeztCtlLogPath(), mode, out, layout);
}

void OutputBPDLog(const KEZT_S_IMAGEINFO_EX* in, const KEZT_BPD_S_INPARAM* param) {
  if (g_bLogProc) OutputKEZTBPDLog(KeztCtlLogPath(), in, param);
}

void OutputBPDResultLog(const KEZT_S_IP_MODE& mode, const KEZT_BPD_S_OUTPARAM* result) {
  if (g_bLogProc) OutputKEZTOutputLog(KeztCtlLogPath(), mode, result);
}

// Prints the pointer's own value as a signed decimal and does not follow it, because user may
// carry an alignment mode instead of an address: mode 2 is logged as 2. The switch is tested
// inside OutputLog, after the text has been formatted.
void OutputUserParamLog(const void* user) {
  std::string s;
  Append(s, "\xC2\xA5n---------- UserParam : %ld ----------\xC2\xA5n",
         static_cast<long>(reinterpret_cast<intptr_t>(user)));
  OutputLog(kModuleKeztCtl, __LINE__, s.c_str());
}

}  // namespace keztctl
