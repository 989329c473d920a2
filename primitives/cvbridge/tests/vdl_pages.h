// Pages for the geometric and JPEG export tests: VDLIMG records made from
// OpenCV matrices and back.
#pragma once

#include <cstring>
#include <memory>

#include <opencv2/core.hpp>

#include "cvbridge/cvbridge_exports.h"

struct PageDeleter {
    void operator()(VDLIMG* p) const { DisposeVDLIMG(p); }
};
using Page = std::unique_ptr<VDLIMG, PageDeleter>;

inline int DepthOf(const cv::Mat& m) { return m.channels() == 1 ? 8 : m.channels() == 3 ? 24 : 32; }

// A library page holding the matrix's pixels.
inline Page PageOf(const cv::Mat& m)
{
    VDLIMG* raw = nullptr;
    const VDLRect rect{0, 0, m.rows, m.cols};
    if (CreateNewVDLIMGPtr(&raw, &rect, DepthOf(m)) != 0)
        return nullptr;
    for (int y = 0; y < m.rows; ++y)
        std::memcpy(raw->pixels + size_t(y) * raw->rowBytes, m.ptr(y), m.cols * m.elemSize());
    return Page(raw);
}

// The page's pixels as a matrix (a copy).
inline cv::Mat MatOf(const VDLIMG& page)
{
    const int type = page.depth == 8 ? CV_8UC1 : page.depth == 24 ? CV_8UC3 : CV_8UC4;
    return cv::Mat(page.height, page.width, type, page.pixels, size_t(page.rowBytes)).clone();
}

inline ImageGeometry GeometryOf(const cv::Mat& m, int resolution = 300)
{
    ImageGeometry g{};
    g.width = m.cols;
    g.height = m.rows;
    g.hResolution = g.vResolution = resolution;
    g.depth = static_cast<int16_t>(DepthOf(m));
    return g;
}

// A deterministic pattern of the given type.
inline cv::Mat Pattern(int width, int height, int type, uint64_t seed = 1)
{
    cv::Mat m(height, width, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}
