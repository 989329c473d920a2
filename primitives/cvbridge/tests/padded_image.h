// Test images with a margin of canary bytes around a region of interest.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

constexpr uint8_t kCanary = 0xA5;

// width x height pixels of `channels` elements of type T, surrounded by
// `margin` pixels on every side and `slack` spare bytes at each row end.
template <typename T>
class PaddedImage {
public:
    PaddedImage(int width, int height, int channels, int margin, int slack = 0)
        : width_(width), height_(height), channels_(channels), margin_(margin),
          pixelBytes_(channels * static_cast<int>(sizeof(T))),
          step_((width + 2 * margin) * pixelBytes_ + slack),
          bytes_(static_cast<size_t>(step_) * static_cast<size_t>(height + 2 * margin), kCanary)
    {
    }

    int width() const { return width_; }
    int height() const { return height_; }
    int step() const { return step_; }
    int margin() const { return margin_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // The region's first pixel.
    T* roi() { return reinterpret_cast<T*>(bytes_.data() + Offset(0, 0, 0)); }

    // Pixel access relative to the region's first pixel; the margin is reachable.
    T Get(int x, int y, int c = 0) const
    {
        T v;
        std::memcpy(&v, bytes_.data() + Offset(x, y, c), sizeof(T));
        return v;
    }
    void Set(int x, int y, int c, T v) { std::memcpy(bytes_.data() + Offset(x, y, c), &v, sizeof(T)); }

    // Random values over the whole buffer, margin included.
    void FillRandom(std::mt19937& rng, int lo, int hi)
    {
        std::uniform_int_distribution<int> dist(lo, hi);
        for (int y = -margin_; y < height_ + margin_; ++y)
            for (int x = -margin_; x < width_ + margin_; ++x)
                for (int c = 0; c < channels_; ++c)
                    Set(x, y, c, static_cast<T>(dist(rng)));
    }

    bool InRoi(size_t byteIndex) const
    {
        const int64_t origin = Offset(0, 0, 0);
        const int64_t rel = static_cast<int64_t>(byteIndex) - origin;
        if (rel < 0)
            return false;
        const int64_t row = rel / step_;
        const int64_t col = rel % step_;
        return row < height_ && col < int64_t(width_) * pixelBytes_;
    }

private:
    size_t Offset(int x, int y, int c) const
    {
        return static_cast<size_t>(int64_t(y + margin_) * step_ + int64_t(x + margin_) * pixelBytes_ +
                                   int64_t(c) * int64_t(sizeof(T)));
    }

    int width_;
    int height_;
    int channels_;
    int margin_;
    int pixelBytes_;
    int step_;
    std::vector<uint8_t> bytes_;
};

// Every byte outside the region is still the canary.
template <typename T>
void ExpectOnlyRoiWritten(const PaddedImage<T>& image)
{
    size_t touched = 0;
    for (size_t i = 0; i < image.bytes().size(); ++i) {
        if (!image.InRoi(i) && image.bytes()[i] != kCanary)
            ++touched;
    }
    EXPECT_EQ(touched, 0u) << "bytes outside the region were written";
}

template <typename T>
T Saturate(double v)
{
    if (v < double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (v > double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}
