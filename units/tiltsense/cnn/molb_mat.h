// Reference-counted image matrices of the network code, and their resize.
//
// One record serves three kinds of matrix: an owning matrix (data = block,
// compact rows, counter started at 1), a view that shares its parent's block
// and counter (its own rows, cols and data, the parent's step), and a wrapper
// over caller memory (no block, no counter), which never frees anything.
// Element (r, c, k) lies at data[r * step + c * channels + k].
#pragma once

#include <cstring>
#include <vector>

namespace molb {

template <typename T>
struct CSize {
    T width;
    T height;
};

enum ResizeMethod { RESIZE_BILINEAR = 0, RESIZE_NEAREST = 1, RESIZE_BICUBIC = 2 };

template <typename T>
class CMat {
public:
    CMat() = default;
    CMat(const CMat& other) { Share(other); }
    CMat& operator=(const CMat& other) {
        if (this != &other) {
            Release();
            Share(other);
        }
        return *this;
    }
    ~CMat() { Release(); }

    // An owning matrix of uninitialised elements; releases what this held.
    void Init(int r, int c, int ch) {
        Release();
        const size_t count = static_cast<size_t>(r) * c * ch;
        block = new T[count ? count : 1];
        refcount = new int(1);
        rows = r;
        cols = c;
        channels = ch;
        step = c * ch;
        data = block;
    }

    // GCC 12 cannot follow a counter shared by several inlined destructors and
    // reports the last holder's decrement as a use after free.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
    void Release() {
        int* counter = refcount;
        T* owned = block;
        rows = cols = channels = step = 0;
        data = block = nullptr;
        refcount = nullptr;
        if (counter && --*counter == 0) {
            delete[] owned;
            delete counter;
        }
    }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

    static CMat Wrap(T* memory, int r, int c, int ch, int stride) {
        CMat m;
        m.rows = r;
        m.cols = c;
        m.channels = ch;
        m.step = stride;
        m.data = memory;
        return m;
    }

    // A view of rows r0.. and columns c0.. sharing this matrix's elements.
    CMat View(int r0, int c0, int r, int c) const {
        CMat v(*this);
        v.rows = r;
        v.cols = c;
        v.data = data + static_cast<long>(r0) * step + static_cast<long>(c0) * channels;
        return v;
    }

    CMat Clone() const {
        CMat m;
        m.Init(rows, cols, channels);
        CopyToROI(&m);
        return m;
    }

    void CopyToROI(CMat* destination) const {
        for (int r = 0; r < rows; ++r)
            std::memcpy(destination->data + static_cast<long>(r) * destination->step,
                        data + static_cast<long>(r) * step, sizeof(T) * cols * channels);
    }

    template <typename U>
    void ConvertTo(CMat<U>* destination, double alpha, double beta) const {
        if (destination->rows != rows || destination->cols != cols || destination->channels != channels)
            destination->Init(rows, cols, channels);
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < cols * channels; ++i)
                destination->data[static_cast<long>(r) * destination->step + i] =
                    static_cast<U>(alpha * data[static_cast<long>(r) * step + i] + beta);
    }

    std::vector<double> Mean() const {
        std::vector<double> sums(channels, 0.0);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                for (int k = 0; k < channels; ++k)
                    sums[k] += data[static_cast<long>(r) * step + static_cast<long>(c) * channels + k];
        for (double& s : sums) s /= static_cast<double>(rows) * cols;
        return sums;
    }

    T& at(int r, int c, int k = 0) const { return data[static_cast<long>(r) * step + c * channels + k]; }

    int rows = 0;
    int cols = 0;
    int channels = 0;
    int step = 0;
    T* data = nullptr;
    T* block = nullptr;
    int* refcount = nullptr;

private:
    void Share(const CMat& other) {
        rows = other.rows;
        cols = other.cols;
        channels = other.channels;
        step = other.step;
        data = other.data;
        block = other.block;
        refcount = other.refcount;
        if (refcount) ++*refcount;
    }
};

// Resizes `source` to `size` into `destination`, whose memory is reused when
// it already has that shape. An unknown method releases the destination.
void ResizeImage(const CMat<unsigned char>& source, CMat<unsigned char>* destination, const CSize<int>& size,
                 ResizeMethod method);

// Fixed-point kernels (coefficients scaled by 2048); steps in bytes.
void ResizeImageBilinear(const unsigned char* src, int srcWidth, int srcHeight, int srcStep, unsigned char* dst,
                         int dstWidth, int dstHeight, int dstStep, int channels);
void ResizeImageNearest(const unsigned char* src, int srcWidth, int srcHeight, int srcStep, unsigned char* dst,
                        int dstWidth, int dstHeight, int dstStep, int channels);
void ResizeImageBicubic(const unsigned char* src, int srcWidth, int srcHeight, int srcStep, unsigned char* dst,
                        int dstWidth, int dstHeight, int dstStep, int channels);
// Destination columns first .. end - 1 of ResizeImageBilinear alone (each
// column depends on its own taps only); the others are left as they were.
void ResizeColumnsBilinear(const unsigned char* src, int srcWidth, int srcHeight, int srcStep, unsigned char* dst,
                           int dstWidth, int dstHeight, int dstStep, int channels, int first, int end);

}  // namespace molb
