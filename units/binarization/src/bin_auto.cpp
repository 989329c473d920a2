/*
 * Turns one gray page into a packed 1-bit page through the TBinary2 pipeline. BinAutoProcess takes
 * charge of the input pixels first, then checks the request, then lets Process combine the unit
 * defaults with the caller's words. The defaults are shared and read-only; parameters, mode and
 * result block are built afresh for each call. The output record is filled locally and copied to
 * the caller only after the pipeline has returned, so earlier failures leave it untouched.
 */
#include "bin_auto.h"

#include "device_param.h"
#include "pipeline.h"
#include "unit_log.h"
#include "work_buffer.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace binarization {
namespace {

using unitsupport::I3Log;

constexpr int kMarginFormat = 3;
constexpr int kMargin = 3;

// The input pixels go back to the C heap on every path out of the entry.
struct InputPixels {
    explicit InputPixels(I3ipImageInfo* in) : in_(in) {}
    ~InputPixels() {
        if (in_ && in_->data) std::free(in_->data);
    }
    I3ipImageInfo* in_;
};

// The checks the caller's contract leaves open: records present, 8 bits a
// pixel when the depth is set, a data size that covers the page when set.
// A page beyond the pipeline's int coordinates or the record's 32-bit data
// size cannot be described either.
bool UsableRequest(const I3ipImageInfo* in, const I3ipImageInfo* out, const int* params) {
    if (!in || !out || !params || !in->data) return false;
    if (in->bitsPerPixel != 0 && in->bitsPerPixel != 8) return false;
    // Leaves room below INT_MAX for a margin on both sides, and keeps the + 7 of the byte rounding
    // from wrapping.
    constexpr std::uint32_t kLargest = INT_MAX - 2 * kMargin - 8;
    if (in->width > kLargest || in->height > kLargest) return false;
    if (static_cast<std::uint64_t>(in->height) * ((in->width + 7) / 8) > UINT32_MAX) return false;
    const std::size_t pixels = static_cast<std::size_t>(in->width) * in->height;
    return in->dataSize == 0 || in->dataSize >= pixels;
}

I3ipImageInfo OutputRecord(const I3ipImageInfo& in) {
    I3ipImageInfo out{};
    out.size = sizeof(I3ipImageInfo);
    out.bitsPerPixel = 1;
    out.outputFlag = 1;
    out.formatCode = 0;
    out.resolution = in.resolution;
    out.width = in.width;
    out.height = in.height;
    // Rows are padded to whole bytes, not to 32 bits: a width of 17 gives 3 bytes.
    out.bytesPerLine = (in.width + 7) / 8;
    out.dataSize = out.height * out.bytesPerLine;
    return out;
}

int Process(I3ipImageInfo* in, I3ipImageInfo* out, const int* request, const UnitDefaults& defaults) {
    int params[kParamCount];
    int table[kKernelCount];
    std::memcpy(params, defaults.params, sizeof params);
    std::memcpy(table, defaults.table, sizeof table);
    params[kParamSens] = request[0];
    params[kParamBkg] = request[1] - 5;
    // The four stage bits of the default mode are dropped and rebuilt from the parameters: 9 is
    // auto tone plus text, 1 auto tone alone. kModeBackground is not set again, so that analysis
    // stays off here.
    const unsigned cleared = static_cast<unsigned>(defaults.mode) &
                             ~static_cast<unsigned>(kModeAutoTone | kModeBackground | kModeText | kModeConnect);
    const int mode = static_cast<int>(cleared | (params[kParamTxt] > 0 ? 9u : 1u) |
                                      (params[kParamConnect] != 0 ? kModeConnect : 0u));

    I3ipImageInfo record = OutputRecord(*in);
    WorkBuffer<unsigned char> packed = AllocateZeroed<unsigned char>(record.dataSize);
    if (!packed) return I3IP_RESULT_NO_MEMORY;

    const int margin = in->formatCode == kMarginFormat ? kMargin : 0;
    params[kParamResolution] = in->resolution;
    // The copy mark needs both words to agree: request[3] must be 0 and request[2] anything but 1.
    params[kParamCopyMark] = (request[3] == 0 && request[2] != 1) ? 1 : 0;
    params[kParamInputKind] = 0;
    I3Log(kLogInfo, "%s GUIparam=[Sens=%3d Bkg=%3d Txt=%2d Connect=%d Noise=%2d][BGAna=%d] CopyMark=%4d[0:On 1:Off]",
          "iQVR::Process", params[kParamSens], params[kParamBkg] - 5, params[kParamTxt], params[kParamConnect],
          params[kParamNoise], 0, 1);

    int result[kResultCount] = {};
    const int rc = TBinary2(in->data, packed.get(), static_cast<int>(in->height), static_cast<int>(in->width), margin,
                            params, mode, result, table);
    // Ownership passes on before rc is looked at, so the caller has a buffer to free even when
    // binarization failed.
    record.data = packed.release();
    *out = record;
    I3Log(rc == 0 ? kLogInfo : kLogError, "%s TBinary2 (1st) rc=%d StaticThreshold=%3d", "iQVR::Process", rc,
          result[kResThreshold]);
    return rc == 0 ? I3IP_RESULT_OK : I3IP_RESULT_BINARIZATION_FAILED;
}

}  // namespace

UnitDefaults MakeUnitDefaults() {
    UnitDefaults defaults;
    GetDeviceParam(&defaults.mode, defaults.params, defaults.table);
    return defaults;
}

int BinAutoProcess(I3ipImageInfo* in, I3ipImageInfo* out, const int* request, const UnitDefaults& defaults) {
    // Must stand before the check, so that a rejected request releases its pixels too.
    InputPixels release(in);
    if (!UsableRequest(in, out, request)) return I3IP_RESULT_PARAMETER;
    try {
        return Process(in, out, request, defaults);
    } catch (...) {
        return I3IP_RESULT_NO_MEMORY;
    }
}

}  // namespace binarization
