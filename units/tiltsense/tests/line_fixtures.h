// Fixtures of the line finding: label maps painted from solid boxes, and the
// reduced, binarized and labelled page the line builder works on.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "labelling.h"
#include "local_threshold.h"
#include "noise_removal.h"
#include "text_records.h"

namespace tiltsense {
namespace testing_support {

struct Box {
    int left, top, right, bottom;  // inclusive
    bool noise = false;
};

// A label map with one component per box (label = position + 1) and its
// component records.
struct BoxPage {
    BoxPage(int width, int height, const std::vector<Box>& boxes)
        : w(width), h(height), labels(size_t(width) * height, 0), rows(height) {
        for (int y = 0; y < h; ++y) rows[y] = labels.data() + size_t(y) * w;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            for (int y = b.top; y <= b.bottom; ++y)
                for (int x = b.left; x <= b.right; ++x) rows[y][x] = int(i) + 1;
            CC c{};
            c.label = int(i) + 1;
            c.rect = tagRECT{b.left, b.top, b.right, b.bottom};
            c.w = b.right - b.left + 1;
            c.h = b.bottom - b.top + 1;
            c.noise = b.noise ? 1 : 0;
            cc.push_back(c);
        }
    }
    int w, h;
    std::vector<int> labels;
    std::vector<int*> rows;
    std::vector<CC> cc;
};

// The driver's reduction of a gray page: every rate-th pixel, a local
// binarization, 8-connected labels, noise classification and the component
// records. `raw` receives the binary page before the noise removal.
struct ReducedPage {
    ReducedPage(const cv::Mat& page, int rate, std::vector<unsigned char>* raw = nullptr)
        : w(page.cols / rate), h(page.rows / rate) {
        const size_t n = size_t(w) * h;
        gray.resize(n);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) gray[size_t(y) * w + x] = page.at<unsigned char>(y * rate, x * rate);
        binary.resize(n);
        AdaptiveSauvola_parallel(w, h, gray.data(), binary.data(), 15, 0.1, 64);
        if (raw) *raw = binary;
        area.assign(n + 1, 0);
        bounds.assign(n + 1, rect{0, 0, 0, 0});
        labels.assign(n, 0);
        status.assign(n + 1, 0);
        CLbl lbl;
        lbl.RemoveEdgePixels(w, h, binary.data());
        const int count = lbl.LabelingScan8(w, h, binary.data(), labels.data(), area.data());
        lbl.GetBound(w, h, labels.data(), count, bounds.data());
        image = CC_IMG{area.data(), bounds.data(), labels.data(), status.data(), count, w, h};
        noise_cc_removal_v1(binary.data(), w, h, image, 0);
        for (int i = 1; i <= count; ++i) {
            const rect& b = bounds[i];
            CC c{};
            c.label = i;
            c.rect = tagRECT{b.left, b.top, b.right, b.bottom};
            c.w = b.right - b.left + 1;
            c.h = b.bottom - b.top + 1;
            c.noise = status[i] != 0;
            cc.push_back(c);
        }
        rows.resize(h);
        for (int y = 0; y < h; ++y) rows[y] = labels.data() + size_t(y) * w;
    }
    int w, h;
    std::vector<unsigned char> gray, binary;
    std::vector<int> area, labels, status;
    std::vector<rect> bounds;
    CC_IMG image{};
    std::vector<CC> cc;
    std::vector<int*> rows;
};

}  // namespace testing_support
}  // namespace tiltsense
