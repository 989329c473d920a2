/*
 * Decodes a JPEG page held in memory into raw rows, through libjpeg functions bound at run time.
 * The page's geometry is first patched into the stream, then a custom memory source feeds the
 * decoder, which writes row by row into a buffer from the page pool. A fatal library error does
 * not return: it jumps back to the setjmp point in ReadDataFromJpeg, which frees the decoder and
 * the buffer. The library must therefore be loaded beforehand, and the jump point set before the
 * first call that can fail.
 */
#include "jpeg_decode.h"

#include "dravo_log.h"
#include "jpeg_library.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <jerror.h>

namespace {

// `standard` must stay the first member: the library hands back only a pointer to it, and
// my_error_exit casts that to the whole struct to find the jump point.
struct ErrorManager {
    jpeg_error_mgr standard;
    std::jmp_buf returnPoint;
};

// Static because the decoder keeps a pointer to these bytes after the fill callback has returned.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// libjpeg requires that this handler never returns. The message is formatted before the jump,
// while the decoder's error state is still intact.
void my_error_exit(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    WriteLog(LOG_ERROR, "ReadDataFromJpeg", message);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->returnPoint, 1);
}

// Negative levels are warnings about damaged data, the others are trace messages. With libjpeg's
// default trace level of 0, a level 0 message is logged and a level 1 message is dropped.
void my_emit_message(j_common_ptr cinfo, int level) {
    if (level < 0) {
        ++cinfo->err->num_warnings;  // warnings are only counted
        return;
    }
    if (level <= cinfo->err->trace_level) {
        char message[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, message);
        WriteLog(LOG_ERROR, "ReadDataFromJpeg", message);
    }
}

// Nothing to open or close: the whole stream is in place before decoding starts.
void qor_init_memory_source(j_decompress_ptr) {}
void qor_term_source(j_decompress_ptr) {}

// The stream ended early: warn and hand the decoder an end-of-image marker,
// so a cut page still decodes with its missing part filled.
boolean qor_fill_memory_input_buffer(j_decompress_ptr cinfo) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

// A skip may run past the end of the data, and then continues through the substitute end markers.
// With 10 bytes left and a count of 11, the first round leaves 1 to skip, the refill supplies 2
// bytes, and 1 remains.
void qor_skip_input_data(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        qor_fill_memory_input_buffer(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

void qor_jpeg_memory_src(j_decompress_ptr cinfo, const unsigned char* data, std::size_t length) {
    // ERREXIT ends in my_error_exit, so empty input leaves through the caller's jump point and the
    // lines below never see it.
    if (!data || length == 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    if (!cinfo->src) {
        // Memory from the permanent pool belongs to the decoder and goes away with
        // jpeg_destroy_decompress, so it has no free of its own.
        cinfo->src = static_cast<jpeg_source_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
    }
    jpeg_source_mgr* src = cinfo->src;
    src->init_source = qor_init_memory_source;
    src->fill_input_buffer = qor_fill_memory_input_buffer;
    src->skip_input_data = qor_skip_input_data;
    src->resync_to_restart = g_fcp_jpeg_resync_to_restart;
    src->term_source = qor_term_source;
    src->next_input_byte = data;
    src->bytes_in_buffer = length;
}

bool JpegLibraryBound() {
    return g_fcp_jpeg_std_error && g_fcp_jpeg_CreateDecompress && g_fcp_jpeg_read_header &&
           g_fcp_jpeg_start_decompress && g_fcp_jpeg_read_scanlines && g_fcp_jpeg_finish_decompress &&
           g_fcp_jpeg_destroy_decompress && g_fcp_jpeg_resync_to_restart;
}

// JPEG stores its numbers high byte first: 0x01 0x2C reads as 300.
unsigned int Read16(const unsigned char* p) { return (static_cast<unsigned>(p[0]) << 8) | p[1]; }

// Only the low 16 bits are kept, so a value above 65535 wraps: 70000 is stored as 4464.
void Write16(unsigned char* p, int value) {
    p[0] = static_cast<unsigned char>((value >> 8) & 0xFF);
    p[1] = static_cast<unsigned char>(value & 0xFF);
}

// The range 0xD0 to 0xD7 holds the eight restart markers. A stream ending in FF D3 becomes one
// ending in FF D9; other endings are left alone.
void FixTrailer(unsigned char* data, std::size_t length) {
    if (length >= 2 && data[length - 2] == 0xFF && data[length - 1] >= 0xD0 && data[length - 1] <= 0xD7) {
        data[length - 1] = 0xD9;
    }
}

}  // namespace

unsigned char* ReadDataFromJpeg(unsigned char* data, std::size_t length,
                                QX_IMAGEDATA_PARAMETERS geometry, JpegDecoded* decodedOut, PageBufferPool* pool) {
    WriteLog(LOG_TRACE, "ReadDataFromJpeg", "start");
    JpegDecoded ignored;
    // Volatile like the buffers below: it is used on both sides of the jump.
    JpegDecoded* volatile decoded = decodedOut ? decodedOut : &ignored;
    *decoded = JpegDecoded{};
    if (!JpegLibraryBound()) {
        WriteLog(LOG_ERROR, "ReadDataFromJpeg", "libjpeg is not loaded");
        return nullptr;
    }
    // The frame header carries the geometry: a device that starts sending
    // before it knows the page's length may leave the height at 0, which the
    // decoder refuses.
    if (data && length > 0) UpdateJPEGParam(data, length, geometry);
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    // Kept outside the jump's reach, so an error after allocation frees it.
    unsigned char* volatile output = nullptr;
    // The error handler goes in before the decoder is created, because creation can itself report
    // an error.
    cinfo.err = g_fcp_jpeg_std_error(&errors.standard);
    errors.standard.error_exit = my_error_exit;
    errors.standard.emit_message = my_emit_message;
    // Reached a second time, with a nonzero value, after any fatal library error. `output` is then
    // still null or holds the buffer acquired below.
    if (setjmp(errors.returnPoint)) {
        g_fcp_jpeg_destroy_decompress(&cinfo);
        ReleasePageBuffer(pool, output);
        WriteLog(LOG_ERROR, "ReadDataFromJpeg", "setjmp(jerr.setjmp_buffer)");
        return nullptr;
    }
    g_fcp_jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    qor_jpeg_memory_src(&cinfo, data, length);
    g_fcp_jpeg_read_header(&cinfo, TRUE);
    // jpeg_start_decompress works out the output size from these fields, so they have to be set
    // between reading the header and starting.
    cinfo.image_width = static_cast<JDIMENSION>(geometry.iPixelsPerLine);
    cinfo.image_height = static_cast<JDIMENSION>(geometry.iLines);
    g_fcp_jpeg_start_decompress(&cinfo);
    // A 2480 pixel wide page with 3 components takes 7440 bytes a row, without padding.
    const std::size_t rowBytes =
        static_cast<std::size_t>(cinfo.output_width) * static_cast<std::size_t>(cinfo.output_components);
    // Every byte is written by the decoder, so a reused buffer needs no clearing.
    output = static_cast<unsigned char*>(AcquirePageBuffer(pool, rowBytes * cinfo.output_height));
    if (!output) {
        WriteLog(LOG_ERROR, "ReadDataFromJpeg", "ucpOutImg == NULL");
        // Set on this path only, which lets the caller tell a lack of memory from a bad stream.
        decoded->outOfMemory = true;
        g_fcp_jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    // jpeg_read_scanlines advances output_scanline itself, which both moves the row pointer and
    // ends the loop.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = output + rowBytes * cinfo.output_scanline;
        g_fcp_jpeg_read_scanlines(&cinfo, &row, 1);
    }
    g_fcp_jpeg_finish_decompress(&cinfo);
    decoded->bytesPerLine = rowBytes;
    decoded->bytes = rowBytes * cinfo.output_height;
    g_fcp_jpeg_destroy_decompress(&cinfo);
    WriteLog(LOG_TRACE, "ReadDataFromJpeg", "end");
    return output;
}

// Walks the stream marker by marker until the baseline frame header (0xC0). Its height lies 5
// bytes and its width 7 bytes after the 0xFF, so 9 bytes must be present. The trailer is fixed
// whether or not the header was found.
int UpdateJPEGParam(unsigned char* data, std::size_t length, QX_IMAGEDATA_PARAMETERS geometry) {
    if (!data) {
        WriteLog(LOG_ERROR, "UpdateJPEGParam", "ucpJpegData == NULL");
        return 0;
    }
    std::size_t offset = 0;
    while (offset + 1 < length) {
        if (data[offset] != 0xFF) {
            ++offset;
            continue;
        }
        const unsigned char marker = data[offset + 1];
        if (marker == 0xC0) {
            if (offset + 9 > length) break;  // a cut segment: nothing to patch
            Write16(data + offset + 5, geometry.iLines);
            Write16(data + offset + 7, geometry.iPixelsPerLine);
            FixTrailer(data, length);
            return 1;
        }
        // A marker followed directly by another 0xFF has no length field, such as the
        // start-of-image FF D8 before FF E0, so only its two bytes are stepped over.
        if (marker != 0xE0 && offset + 2 < length && data[offset + 2] == 0xFF) {
            offset += 2;
            continue;
        }
        if (offset + 4 > length) break;
        // The stored length counts its own two bytes but not the marker's: FF DB 00 43 advances by
        // 2 + 67 = 69 bytes.
        offset += 2 + Read16(data + offset + 2);
    }
    FixTrailer(data, length);
    return 0;
}
