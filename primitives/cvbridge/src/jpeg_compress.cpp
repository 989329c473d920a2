/*
 * Compresses 8-bit gray and 24-bit RGB pages to JPEG through libjpeg and hands the stream to the
 * caller as a malloc'ed block. An export runs CompressEntry, which checks the page, turns the code
 * into a quality and lets Front drive one VDLCompress. That object must be initialised first, then
 * given quality, output layout and resolution, and only then compress. libjpeg fills a working
 * buffer that the destination callbacks append to the output vector. Errors inside libjpeg jump
 * back to the member that called it, which returns 0.
 */
#include "jpeg_compress.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "cvbridge/cvbridge_exports.h"
#include "page_geometry.h"

const uint8_t DEFAULT_CREATOR[8] = {'V', 'A', 'N', 'D', 'R', 'E', 'L', 'L'};

// Base steps for quality 50, scaled by SetQuality. At quality 95 the scale is 10 percent, so a
// step of 4 rounds to 0 and libjpeg raises it to 1.
const unsigned int g_customLuminanceQuant[64] = {
    4,  3,  3,  4,  3,  3,  4,  4,  3,  4,  5,  5,  4,  5,  7,  12, 7,  7,  6,  6,  7,  14,
    10, 11, 8,  12, 17, 15, 18, 18, 17, 15, 16, 16, 19, 21, 27, 23, 19, 20, 26, 20, 16, 16,
    24, 32, 24, 26, 28, 29, 30, 31, 30, 18, 23, 33, 36, 33, 30, 36, 27, 30, 30, 29,
};

// Chrominance counterpart, which Front passes only for the 4:4:4 layout. At quality 15 the scale
// is 333 percent, so a step of 29 becomes 97.
const unsigned int g_customChrominanceQuant[64] = {
    5,  5,  5,  7,  6,  7,  14, 7,  7,  14, 29, 19, 16, 19, 29, 29, 29, 29, 29, 29, 29, 29,
    29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29,
    29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29,
};

// The jump target is set in the frame of the member that calls libjpeg.
#define VDL_JPEG_GUARD()               \
    if (setjmp(m_error.jump) != 0) \
        return 0

VDLCompress::VDLCompress() = default;

VDLCompress::~VDLCompress()
{
    if (m_cinfo != nullptr) {
        // Releases what libjpeg allocated for the object but not the struct itself, which is
        // deleted separately.
        jpeg_destroy_compress(m_cinfo);
        delete m_cinfo;
    }
}

// Serves as init_destination. Nothing is left to do there, because jpeg_buffer_dest has already
// pointed libjpeg at the working buffer.
void VDLCompress::stub(j_compress_ptr) {}

// Adds the first bytes of the working buffer to the end of the output. An exception must not
// unwind through libjpeg's C frames, so a failed allocation is returned as false and the callbacks
// turn it into a libjpeg error.
bool VDLCompress::Append(JpegDestination& d, size_t bytes)
{
    try {
        d.output->insert(d.output->end(), d.working->begin(), d.working->begin() + static_cast<ptrdiff_t>(bytes));
        return true;
    } catch (...) {
        return false;
    }
}

// libjpeg calls this when the working buffer is full. The whole buffer is taken whatever
// free_in_buffer says, as libjpeg's contract demands, and the pointers are then reset to reuse it.
// The cast needs pub to be the first member of JpegDestination.
boolean VDLCompress::empty_output_buffer(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<JpegDestination*>(cinfo->dest);
    if (!Append(*d, d->working->size())) {
        d->failed = true;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
    d->pub.next_output_byte = d->working->data();
    d->pub.free_in_buffer = d->working->size();
    return TRUE;
}

void VDLCompress::term_destination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<JpegDestination*>(cinfo->dest);
    // The last buffer is usually only partly filled: with 4096 bytes and 1000 still free, 3096 are
    // appended.
    const size_t used = d->working->size() - d->pub.free_in_buffer;
    if (used != 0 && !Append(*d, used)) {
        d->failed = true;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
}

// libjpeg requires that this never returns. The jump lands in the setjmp of the member now calling
// libjpeg, so a member that calls into libjpeg where an error can arise must set its own guard
// first; a target left by a member that has returned is invalid.
void VDLCompress::error_exit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void VDLCompress::silent(j_common_ptr) {}

// Prepares buffer, error handler and destination, and creates the libjpeg object on the first call
// only. The output vector is neither cleared nor owned here: the stream is appended to it, and it
// must outlive the compression.
int VDLCompress::InitBase(int workingBufferSize, std::vector<uint8_t>* output)
{
    if (output == nullptr || workingBufferSize < 1)
        return 0;
    try {
        m_working.assign(static_cast<size_t>(workingBufferSize), 0);
    } catch (...) {
        return 0;
    }
    // Fills in the whole set of default handlers, so the two replacements have to come after it.
    jpeg_std_error(&m_error.pub);
    m_error.pub.error_exit = &VDLCompress::error_exit;
    m_error.pub.output_message = &VDLCompress::silent;  // a library writes nothing to the terminal
    if (m_cinfo == nullptr) {
        // The parentheses zero the struct, so the destructor finds null pointers inside it if
        // creation fails early.
        m_cinfo = new (std::nothrow) jpeg_compress_struct();
        if (m_cinfo == nullptr)
            return 0;
        // The error manager must be attached before creation, since jpeg_CreateCompress already
        // reports a version or struct size mismatch through it.
        m_cinfo->err = &m_error.pub;
        VDL_JPEG_GUARD();
        jpeg_CreateCompress(m_cinfo, 62, sizeof(jpeg_compress_struct));
    }
    // Repeated on each call, because assigning m_working may have moved its storage.
    jpeg_buffer_dest(m_cinfo, &m_destination, &m_working, output);
    return 1;
}

// Connects libjpeg to the two vectors without copying them. The working vector must not be resized
// while libjpeg holds pointers into it.
void VDLCompress::jpeg_buffer_dest(j_compress_ptr cinfo, JpegDestination* destination,
                                   std::vector<uint8_t>* working, std::vector<uint8_t>* output)
{
    destination->working = working;
    destination->output = output;
    destination->failed = false;
    destination->pub.init_destination = &VDLCompress::stub;
    destination->pub.empty_output_buffer = &VDLCompress::empty_output_buffer;
    destination->pub.term_destination = &VDLCompress::term_destination;
    destination->pub.next_output_byte = working->data();
    destination->pub.free_in_buffer = working->size();
    cinfo->dest = &destination->pub;
}

int VDLCompress::InitWith(int width, int height, int components, J_COLOR_SPACE space, int workingBufferSize,
                          std::vector<uint8_t>* output)
{
    const int rc = InitBase(workingBufferSize, output);
    if (rc == 0)
        return 0;
    VDL_JPEG_GUARD();
    m_cinfo->image_width = static_cast<JDIMENSION>(width);
    m_cinfo->image_height = static_cast<JDIMENSION>(height);
    m_cinfo->input_components = components;
    m_cinfo->in_color_space = space;
    // The defaults depend on the input colour space set above, and they overwrite quality, density
    // and sampling, so those setters have to run after this.
    jpeg_set_defaults(m_cinfo);
    m_cinfo->write_JFIF_header = TRUE;
    m_cinfo->JFIF_major_version = 1;
    m_cinfo->JFIF_minor_version = 2;
    return rc;
}

int VDLCompress::InitWithGray(int width, int height, int workingBufferSize, std::vector<uint8_t>* output)
{
    return InitWith(width, height, 1, JCS_GRAYSCALE, workingBufferSize, output);
}

int VDLCompress::InitWithRGB(int width, int height, int workingBufferSize, std::vector<uint8_t>* output)
{
    return InitWith(width, height, 3, JCS_RGB, workingBufferSize, output);
}

int VDLCompress::SetQuality(int quality)
{
    VDL_JPEG_GUARD();
    jpeg_set_quality(m_cinfo, quality, TRUE);
    return 1;
}

// Scales the caller's base tables by the quality and stores luminance in slot 0 and chrominance in
// slot 1. A null table leaves its slot as jpeg_set_defaults filled it. The final TRUE limits the
// steps to 255, as baseline JPEG needs.
int VDLCompress::SetQuality(int quality, const unsigned int* luminance, const unsigned int* chrominance)
{
    VDL_JPEG_GUARD();
    const int scale = jpeg_quality_scaling(quality);
    if (luminance != nullptr)
        jpeg_add_quant_table(m_cinfo, 0, luminance, scale, TRUE);
    if (chrominance != nullptr)
        jpeg_add_quant_table(m_cinfo, 1, chrominance, scale, TRUE);
    return 1;
}

int VDLCompress::SetOutImageGray444()
{
    VDL_JPEG_GUARD();
    jpeg_set_colorspace(m_cinfo, JCS_GRAYSCALE);
    m_cinfo->comp_info[0].component_id = 0;
    m_cinfo->comp_info[0].h_samp_factor = 1;
    m_cinfo->comp_info[0].v_samp_factor = 1;
    return 1;
}

int VDLCompress::SetOutImageYCbCr444()
{
    VDL_JPEG_GUARD();
    // Assigns the components' ids, sampling and table slots afresh, so the changes below must
    // follow it.
    jpeg_set_colorspace(m_cinfo, JCS_YCbCr);
    for (int i = 0; i < 3; ++i) {
        m_cinfo->comp_info[i].component_id = i;
        m_cinfo->comp_info[i].h_samp_factor = 1;
        m_cinfo->comp_info[i].v_samp_factor = 1;
    }
    return 1;
}

int VDLCompress::SetOutImageYCbCr411()
{
    VDL_JPEG_GUARD();
    jpeg_set_colorspace(m_cinfo, JCS_YCbCr);
    for (int i = 0; i < 3; ++i) {
        m_cinfo->comp_info[i].component_id = i;
        // Luminance is sampled 2 x 2 against 1 x 1 for the other two components, so one
        // chrominance sample covers 2 x 2 pixels and an 8 x 8 chrominance block covers 16 x 16.
        m_cinfo->comp_info[i].h_samp_factor = i == 0 ? 2 : 1;
        m_cinfo->comp_info[i].v_samp_factor = i == 0 ? 2 : 1;
    }
    return 1;
}

// The first value is the vertical density and the second the horizontal one. libjpeg writes them
// to the JFIF header when compression starts, so later changes have no effect on that stream.
void VDLCompress::SetResolution(int unit, int first, int second)
{
    m_cinfo->density_unit = static_cast<UINT8>(unit);
    m_cinfo->Y_density = static_cast<UINT16>(first);
    m_cinfo->X_density = static_cast<UINT16>(second);
}

int VDLCompress::Compress(const uint8_t* pixels, int rowStep, const uint8_t* comment, unsigned commentLength)
{
    VDL_JPEG_GUARD();
    // TRUE makes libjpeg write all tables, so the stream can be decoded by itself. The comment
    // marker has to come after this call and before the first scanline.
    jpeg_start_compress(m_cinfo, TRUE);
    if (comment != nullptr && commentLength != 0)
        jpeg_write_marker(m_cinfo, JPEG_COM, comment, commentLength);
    while (m_cinfo->next_scanline < m_cinfo->image_height) {
        // jpeg_write_scanlines advances next_scanline, so no separate row counter is needed. The
        // offset is computed as size_t, and the const_cast only satisfies libjpeg's parameter
        // type, as the rows are just read.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(m_cinfo->next_scanline) * rowStep);
        jpeg_write_scanlines(m_cinfo, &row, 1);
    }
    // Flushes the remaining data and calls term_destination; until then the output lacks its tail.
    jpeg_finish_compress(m_cinfo);
    return m_destination.failed ? 0 : 1;
}

namespace {

enum class Layout { Gray444, YCbCr444, YCbCr411 };

// Runs one compression from start to end and returns 0 as soon as a step fails. In that case the
// output may already hold part of a stream.
int Front(Layout layout, const uint8_t* pixels, int rowStep, int width, int height, std::vector<uint8_t>* out,
          int quality, int first, int second, bool customTables)
{
    VDLCompress compressor;
    const int init = layout == Layout::Gray444 ? compressor.InitWithGray(width, height, kJpegWorkingBuffer, out)
                                               : compressor.InitWithRGB(width, height, kJpegWorkingBuffer, out);
    if (init == 0)
        return 0;
    const unsigned int* chrominance = layout == Layout::YCbCr444 ? g_customChrominanceQuant : nullptr;
    if ((customTables ? compressor.SetQuality(quality, g_customLuminanceQuant, chrominance)
                      : compressor.SetQuality(quality)) == 0)
        return 0;
    const int outLayout = layout == Layout::Gray444    ? compressor.SetOutImageGray444()
                          : layout == Layout::YCbCr444 ? compressor.SetOutImageYCbCr444()
                                                       : compressor.SetOutImageYCbCr411();
    if (outLayout == 0)
        return 0;
    // Unit 1 means dots per inch in the JFIF header.
    compressor.SetResolution(1, first, second);
    return compressor.Compress(pixels, rowStep, DEFAULT_CREATOR, sizeof DEFAULT_CREATOR);
}

// Qualities of the compression codes: CompressJPEG, the IPP form, the Ex forms.
struct CodeQuality {
    int code, plain, ipp, ex;
};
// Code 286, for instance, gives 50 through CompressJPEG, 45 through CompressJPEGWithIPP and 35
// through the Ex exports. Codes must match exactly; there is no interpolation between them.
constexpr CodeQuality kQualities[] = {
    {0, 15, 15, 14}, {286, 50, 45, 35}, {389, 67, 67, 55}, {450, 80, 80, 70}, {788, 95, 95, 95},
};

enum class Entry { Plain, Ipp, Ex };

// The quality of a code for an entry, or -1 for an unknown code.
int Quality(int code, Entry entry)
{
    for (const CodeQuality& q : kQualities)
        if (q.code == code)
            return entry == Entry::Plain ? q.plain : entry == Entry::Ipp ? q.ipp : q.ex;
    return -1;
}

bool UsablePage(const VDLIMG* image)
{
    if (image == nullptr || image->pixels == nullptr || image->width < 1 || image->height < 1)
        return false;
    const int64_t bytesPerPixel = image->depth == 24 ? 3 : 1;
    // A 24-bit row 100 pixels wide needs at least 300 bytes. Any depth other than 24 is measured
    // as one byte per pixel here, and CompressEntry later refuses those that are not 8.
    return int64_t(image->rowBytes) >= image->width * bytesPerPixel;
}

// Hands the stream to the caller in a malloc'ed block.
int16_t Deliver(const std::vector<uint8_t>& stream, void** data, uint32_t* size)
{
    if (stream.size() > std::numeric_limits<uint32_t>::max())
        return kMemFullErr;
    // malloc(0) may return null, so one byte is requested for an empty stream and null always
    // means failure. The caller owns the block.
    void* block = std::malloc(stream.empty() ? 1 : stream.size());
    if (block == nullptr)
        return kMemFullErr;
    std::memcpy(block, stream.data(), stream.size());
    *data = block;
    *size = static_cast<uint32_t>(stream.size());
    return kNoErr;
}

// Plain entries use one resolution for both directions, the custom tables and, for colour, full
// chrominance sampling. The others take both resolutions from the geometry handle and use
// libjpeg's standard tables and reduced chrominance. The caller's data and size are written only
// on success.
int16_t CompressEntry(Entry entry, VDLIMG* image, int resolution, ImageGeometry** geometry, int code, void** data,
                      uint32_t* size)
{
    if (!UsablePage(image) || data == nullptr || size == nullptr)
        return kParamErr;
    const int quality = Quality(code, entry);
    if (quality < 0)
        return kParamErr;
    int first = resolution, second = resolution;
    if (entry != Entry::Plain) {
        if (geometry == nullptr || *geometry == nullptr)
            return kParamErr;
        first = (*geometry)->vResolution;
        second = (*geometry)->hResolution;
    }
    std::vector<uint8_t> stream;
    int ok;
    if (image->depth == 8)
        ok = Front(Layout::Gray444, image->pixels, image->rowBytes, image->width, image->height, &stream, quality,
                   first, second, entry == Entry::Plain);
    else if (image->depth == 24)
        ok = Front(entry == Entry::Plain ? Layout::YCbCr444 : Layout::YCbCr411, image->pixels, image->rowBytes,
                   image->width, image->height, &stream, quality, first, second, entry == Entry::Plain);
    else
        return kParamErr;
    // Every failure inside the compressor is reported as kMemFullErr, whatever its cause.
    if (ok == 0)
        return kMemFullErr;
    return Deliver(stream, data, size);
}

// Keeps exceptions from crossing the C interface; without the catch, noexcept would end the
// process.
template <typename Work>
int16_t Guard(Work&& work) noexcept
{
    try {
        return work();
    } catch (...) {
        return kMemFullErr;
    }
}

}  // namespace

int CompressGray2Gray444(const uint8_t* pixels, int rowStep, int width, int height, std::vector<uint8_t>* out,
                         int quality, int first, int second, bool customTables)
{
    return Front(Layout::Gray444, pixels, rowStep, width, height, out, quality, first, second, customTables);
}

int CompressRGB2YCbCr444(const uint8_t* pixels, int rowStep, int width, int height, std::vector<uint8_t>* out,
                         int quality, int first, int second, bool customTables)
{
    return Front(Layout::YCbCr444, pixels, rowStep, width, height, out, quality, first, second, customTables);
}

int CompressRGB2YCbCr411(const uint8_t* pixels, int rowStep, int width, int height, std::vector<uint8_t>* out,
                         int quality, int first, int second)
{
    return Front(Layout::YCbCr411, pixels, rowStep, width, height, out, quality, first, second, false);
}

extern "C" {

int16_t CompressJPEG(VDLIMG* image, int resolution, int code, void** data, uint32_t* size)
{
    return Guard([&] { return CompressEntry(Entry::Plain, image, resolution, nullptr, code, data, size); });
}

int16_t CompressJPEGWithIPP(VDLIMG* image, ImageGeometry** geometry, int code, void** data, uint32_t* size)
{
    return Guard([&] { return CompressEntry(Entry::Ipp, image, 0, geometry, code, data, size); });
}

int16_t CompressJPEGEx(VDLIMG* image, ImageGeometry** geometry, int code, void** data, uint32_t* size)
{
    return Guard([&] { return CompressEntry(Entry::Ex, image, 0, geometry, code, data, size); });
}

// Gives the same result as CompressJPEGEx, including its quality column, and needs no guard of its
// own because the callee has one.
int16_t CompressJPEGWithIPPEx(VDLIMG* image, ImageGeometry** geometry, int code, void** data, uint32_t* size)
{
    return CompressJPEGEx(image, geometry, code, data, size);
}

}  // extern "C"
