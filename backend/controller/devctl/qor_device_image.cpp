// Debug dump of a page as the device delivered it (dravo.ini SaveDevImg=1).
#include "qor_devctl.h"

#include "dravo_log.h"
#include "jpeg_decode.h"
#include "wire/qx_result_codes.h"
#include "qx_trace_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Writes one page to a timestamped file in the log folder, as a JPEG when the transfer is JPEG and
// as a BMP otherwise. CreateDeviceImage picks the buffer, size and geometry of the face and opens
// the file. On the BMP path one layout is derived from the geometry and shared by the headers and
// the row loop; if the two disagreed, the row width and pixel offset in the file would not match
// its data. CreateDeviceImage returns QX_OK on each of its paths, so a dump that cannot be made
// does not fail the page.
constexpr uint32_t kBmpHeadersSize = 54;

// Dumps hold the users' documents: readable by their owner only, also when
// an earlier dump of the same name was left with wider rights.
class DumpFile {
public:
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The mode
    // given here counts only when the file is created, which is why the body sets it again.
    explicit DumpFile(const char* path)
        : m_fd(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600)) {
        // If the rights cannot be narrowed the file is closed at once, so IsOpen() reports false
        // and no page data is written to it.
        if (m_fd >= 0 && fchmod(m_fd, 0600) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~DumpFile() {
        if (m_fd >= 0) close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    DumpFile(const DumpFile&) = delete;
    DumpFile& operator=(const DumpFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped. Zero or
    // an error ends it with false, leaving what was already written in the file.
    bool Write(const void* data, size_t length) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        while (length > 0) {
            const ssize_t n = write(m_fd, p, length);
            if (n <= 0) return false;
            p += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    }

private:
    int m_fd;
};

// Low byte first whatever the host's byte order, as BMP requires; Put32 builds on it, so
// 0x12345678 becomes 78 56 34 12.
void Put16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<unsigned char>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

struct BmpLayout {
    uint32_t bitsPerPixel;  // 24, 8 or 1
    uint32_t rowBytes;      // pixel bytes of one row
    uint32_t stride;        // rows padded to 4 bytes
    uint32_t paletteEntries;
};

// Colour pages as 24 bits, grey pages as 8 bits and black-and-white pages as
// 1 bit, each with the row width of its own depth.
BmpLayout LayoutFor(const QX_IMAGEDATA_PARAMETERS& geometry) {
    const uint32_t pixels = static_cast<uint32_t>(geometry.iPixelsPerLine);
    // Tested before the colour flag, so a 1-bit page gets this layout whatever iColor says. 33
    // pixels need 5 bytes and are padded to a stride of 8.
    if (geometry.iBitsPerSample == 1) {
        return {1, (pixels + 7) / 8, ((pixels + 31) / 32) * 4, 2};
    }
    if (geometry.iColor) {
        // Rounds three bytes per pixel up to a multiple of 4: 5 pixels are 15 bytes, and (5 + 1) *
        // 3 = 18 is cut down to 16.
        return {24, pixels * 3, ((pixels + 1) * 3) & ~3u, 0};
    }
    return {8, pixels, (pixels + 3) & ~3u, 256};
}

std::vector<unsigned char> BmpHeaders(const QX_IMAGEDATA_PARAMETERS& geometry, const BmpLayout& layout,
                                      uint16_t xResolution, uint16_t yResolution) {
    const uint32_t lines = static_cast<uint32_t>(geometry.iLines);
    const uint32_t imageSize = layout.stride * lines;
    // Pixels start after the palette of 4-byte entries: at 54 for colour, 62 for black-and-white
    // and 1078 for grey.
    const uint32_t offset = kBmpHeadersSize + 4 * layout.paletteEntries;
    std::vector<unsigned char> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + imageSize);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(geometry.iPixelsPerLine));
    Put32(out, static_cast<uint32_t>(-static_cast<int32_t>(lines)));  // top-down rows
    Put16(out, 1);
    Put16(out, layout.bitsPerPixel);
    Put32(out, 0);
    Put32(out, imageSize);
    // BMP wants pixels per metre: 300 dpi gives 11811, the fraction being dropped.
    Put32(out, static_cast<uint32_t>(xResolution * 1000 / 25.4));
    Put32(out, static_cast<uint32_t>(yResolution * 1000 / 25.4));
    Put32(out, 0);
    Put32(out, 0);
    // Grey ramp, or black then white: the dumped bytes are the device's
    // inverted ones turned back.
    for (uint32_t i = 0; i < layout.paletteEntries; ++i) {
        const unsigned char level = layout.paletteEntries == 2 ? static_cast<unsigned char>(i * 255) : i;
        out.insert(out.end(), {level, level, level, 0});
    }
    return out;
}

void WriteBmp(DumpFile& file, const unsigned char* data, uint32_t size, const QX_IMAGEDATA_PARAMETERS& geometry,
              uint16_t xResolution, uint16_t yResolution) {
    const BmpLayout layout = LayoutFor(geometry);
    const std::vector<unsigned char> headers = BmpHeaders(geometry, layout, xResolution, yResolution);
    if (!file.Write(headers.data(), headers.size())) return;
    const uint32_t sourceStride = static_cast<uint32_t>(geometry.iBytesPerLine);
    // The device's line and the BMP row can differ in length. Taking the shorter keeps the copy
    // inside both; a short line leaves the rest of its row zero.
    const uint32_t copyBytes = sourceStride < layout.rowBytes ? sourceStride : layout.rowBytes;
    std::vector<unsigned char> row;
    try {
        row.assign(layout.stride, 0);
    } catch (const std::bad_alloc&) {
        return;  // headers only
    }
    for (int32_t line = 0; line < geometry.iLines; ++line) {
        // Computed in 64 bits so that the bounds check below cannot be fooled by a product that
        // wraps.
        const uint64_t start = static_cast<uint64_t>(line) * sourceStride;
        std::fill(row.begin(), row.end(), 0);
        // Lines beyond the data the device sent stay zero.
        if (data && start + copyBytes <= size) {
            for (uint32_t i = 0; i < copyBytes; ++i) row[i] = static_cast<unsigned char>(~data[start + i]);
        }
        if (!file.Write(row.data(), row.size())) return;
    }
}

}  // namespace

uint32_t QorDevCtl::CreateDeviceImage(int face) {
    QxTraceScope trace("CreateDeviceImage");
    const char* folder = GetLogFolder();
    if (!CreateFolder(folder)) return QX_OK;

    const int side = face == 1 ? 0 : 1;
    const unsigned char* data;
    uint32_t size;
    QX_IMAGEDATA_PARAMETERS geometry;
    // With autofeed on, the page is still in the raw buffers; with it off, it was read straight
    // into the output slots, whose geometry is kept in m_pFrameParam.
    if (m_PropInfo.ucAutofeed) {
        data = m_pcRawImage[side];
        size = m_ulRawImageSize[side];
        geometry = m_ImageParam[side];
    } else {
        data = m_pcOutImage[side];
        size = m_ulOutImageSize[side];
        geometry = m_pFrameParam[side];
    }
    // The BMP code casts these fields to unsigned, where a negative value would become a huge
    // width or line count.
    if (geometry.iPixelsPerLine < 0 || geometry.iLines < 0 || geometry.iBytesPerLine < 0) return QX_OK;

    const DravoSystemTime t = GetSystemTime();
    char path[1024];
    const int n = std::snprintf(path, sizeof path, "%s/DevImg_%04d%02d%02d_%02d%02d%02d_%03d.%s", folder, t.year,
                                t.month, t.day, t.hour, t.minute, t.second, t.milliseconds,
                                m_PropInfo.ucJpegTransfer ? "jpg" : "bmp");
    // snprintf returns the length it needed, so a value of at least the buffer size means a
    // truncated path, and the dump is skipped.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return QX_OK;
    DumpFile file(path);
    if (!file.IsOpen()) {
        WriteLog(LOG_ERROR, "CreateDeviceImage", "cannot create the dump file");
        return QX_OK;
    }
    if (m_PropInfo.ucJpegTransfer) {
        if (!data) return QX_OK;
        // The header gets the page's real size; the page itself stays as
        // the device sent it.
        std::vector<unsigned char> jpeg;
        try {
            jpeg.assign(data, data + size);
        } catch (const std::bad_alloc&) {
            return QX_OK;  // no dump rather than no page
        }
        UpdateJPEGParam(jpeg.data(), jpeg.size(), geometry);
        file.Write(jpeg.data(), jpeg.size());
    } else {
        WriteBmp(file, data, size, geometry, m_PropInfo.SCAN_RES_X, m_PropInfo.SCAN_RES_Y);
    }
    return QX_OK;
}
