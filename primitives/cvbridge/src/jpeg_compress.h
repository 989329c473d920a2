// JPEG compression into memory with libjpeg (the version-6.2 interface).
//
// Every libjpeg call is made from a member that first sets the jump target in
// its own frame, so an error libjpeg raises anywhere returns from that member
// with 0; no object with a destructor lives in the frames the jump leaves.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

// The comment marker of every stream written (8 bytes, no terminator).
extern const uint8_t DEFAULT_CREATOR[8];

// Custom quantisation tables in natural (row by row) order.
extern const unsigned int g_customLuminanceQuant[64];
extern const unsigned int g_customChrominanceQuant[64];

// The working buffer of the front-ends: 512 KiB.
constexpr int kJpegWorkingBuffer = 0x80000;

class VDLCompress {
public:
    VDLCompress();
    ~VDLCompress();
    VDLCompress(const VDLCompress&) = delete;
    VDLCompress& operator=(const VDLCompress&) = delete;

    // Each returns 1, or 0 when libjpeg (or memory) failed.
    int InitBase(int workingBufferSize, std::vector<uint8_t>* output);
    int InitWithGray(int width, int height, int workingBufferSize, std::vector<uint8_t>* output);
    int InitWithRGB(int width, int height, int workingBufferSize, std::vector<uint8_t>* output);
    int SetQuality(int quality);
    int SetQuality(int quality, const unsigned int* luminance, const unsigned int* chrominance);
    int SetOutImageGray444();
    int SetOutImageYCbCr444();
    int SetOutImageYCbCr411();
    // Y density = first, X density = second.
    void SetResolution(int unit, int first, int second);
    int Compress(const uint8_t* pixels, int rowStep, const uint8_t* comment, unsigned commentLength);

    // libjpeg's destination manager with the buffers it writes through.
    struct JpegDestination {
        jpeg_destination_mgr pub;
        std::vector<uint8_t>* working;
        std::vector<uint8_t>* output;
        bool failed;  // memory ran out while the stream grew
    };
    // Makes `destination` the compressor's destination: the stream goes
    // through the working buffer (its whole size) and is appended to
    // `output` each time the buffer fills and at the end.
    static void jpeg_buffer_dest(j_compress_ptr cinfo, JpegDestination* destination, std::vector<uint8_t>* working,
                                 std::vector<uint8_t>* output);

private:
    // libjpeg hands error_exit the error manager; the jump buffer follows it.
    struct ErrorManager {
        jpeg_error_mgr pub;
        jmp_buf jump;
    };

    int InitWith(int width, int height, int components, J_COLOR_SPACE space, int workingBufferSize,
                 std::vector<uint8_t>* output);

    static void stub(j_compress_ptr);
    static boolean empty_output_buffer(j_compress_ptr cinfo);
    static void term_destination(j_compress_ptr cinfo);
    static void error_exit(j_common_ptr cinfo);
    static void silent(j_common_ptr);
    static bool Append(JpegDestination& d, size_t bytes);

    JpegDestination m_destination{};
    ErrorManager m_error{};
    jpeg_compress_struct* m_cinfo = nullptr;
    std::vector<uint8_t> m_working;
};

// The front-ends: 1, or 0 when a step failed.
int CompressGray2Gray444(const uint8_t* pixels, int rowStep, int width, int height, std::vector<uint8_t>* out,
                         int quality, int first, int second, bool customTables);
int CompressRGB2YCbCr444(const uint8_t* pixels, int rowStep, int width, int height, std::vector<uint8_t>* out,
                         int quality, int first, int second, bool customTables);
int CompressRGB2YCbCr411(const uint8_t* pixels, int rowStep, int width, int height, std::vector<uint8_t>* out,
                         int quality, int first, int second);
