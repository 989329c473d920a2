/*
 * Describes a test sheet with a torn corner and measures what a repair made of such a page. One
 * measure gives the share of the missing triangle that now matches the paper, the other counts
 * dark pixels left along the border. The second can leave out the corner square, so that the two
 * judge separate areas.
 */
#include "testkit/edge_repair.h"

#include <cmath>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

namespace testkit {

PageSpec TornCornerSheet(int dpi, double skew_deg, double torn_mm)
{
    PageSpec spec;
    spec.width_mm = 148;
    spec.height_mm = 210;
    spec.canvas_width_mm = 190;
    spec.canvas_height_mm = 250;
    spec.dpi = dpi;
    spec.depth = 24;
    spec.skew_deg = skew_deg;
    spec.content = Content::Text;
    spec.document_color = {250, 250, 245};
    spec.background_color = {0, 0, 0};
    spec.torn_corner = {Corner::TopRight, torn_mm};
    return spec;
}

// Legs of about 11 px or less leave no pixel to measure and return 0, so a share of 0 means
// something only when `pixels` is above 0.
double TopRightCornerPaintedShare(const cv::Mat& page, double legs_px, const cv::Scalar& paper, int tolerance,
                                  int* pixels)
{
    const double w = page.cols;
    const int channels = page.channels();
    int inside = 0, painted = 0;
    for (int y = 0; y < std::min(page.rows, static_cast<int>(legs_px)); ++y)
        for (int x = std::max(0, static_cast<int>(w - legs_px)); x < page.cols; ++x) {
            // Depth into the triangle from its cut, the line (w - x) + y = legs.
            const double depth = (legs_px - (w - 0.5 - x) - (y + 0.5)) / std::sqrt(2.0);
            // Skips pixels close to the cut and the page's three outermost columns and rows. With
            // w = 100 and legs of 20, pixel (95, 5) has depth (20 - 4.5 - 5.5) / 1.414 = 7.1 and
            // counts.
            if (depth <= 3 || w - 1 - x < 3 || y < 3) continue;
            ++inside;
            const uint8_t* p = page.ptr<uint8_t>(y) + x * channels;
            bool near = true;
            for (int c = 0; c < channels; ++c) near = near && std::abs(p[c] - paper[c]) <= tolerance;
            painted += near;
        }
    if (pixels) *pixels = inside;
    return inside == 0 ? 0 : static_cast<double>(painted) / inside;
}

int DarkRimPixels(const cv::Mat& page, int width, int corner_px)
{
    cv::Mat gray = page;
    // The conversion allocates a new one-channel matrix, so the caller's page keeps its pixels.
    if (page.channels() == 3) cv::cvtColor(page, gray, cv::COLOR_BGR2GRAY);
    int dark = 0;
    for (int y = 0; y < gray.rows; ++y)
        for (int x = 0; x < gray.cols; ++x) {
            const bool rim = x < width || y < width || x >= gray.cols - width || y >= gray.rows - width;
            const bool corner = x >= gray.cols - corner_px && y < corner_px;
            dark += rim && !corner && gray.at<uint8_t>(y, x) < 128;
        }
    return dark;
}

}  // namespace testkit
