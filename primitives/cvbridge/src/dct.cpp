// The discrete cosine transform of an n x n array taken as one sequence.
#include <vector>

#include <opencv2/core.hpp>

#include "cvbridge/cvbridge_exports.h"

extern "C" void ddct(int sign, double** rows, int n)
{
    if (rows == nullptr || n < 1)
        return;
    try {
        std::vector<double> values;
        values.reserve(size_t(n) * n);
        for (int i = 0; i < n; ++i) {
            if (rows[i] == nullptr)
                return;  // nothing changed
            values.insert(values.end(), rows[i], rows[i] + n);
        }
        const cv::Mat sequence(1, int(values.size()), CV_64F, values.data());
        cv::Mat transformed;
        cv::dct(sequence, transformed, sign < 0 ? cv::DCT_INVERSE : 0);
        const double* out = transformed.ptr<double>(0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                rows[i][j] = out[size_t(i) * n + j];
    } catch (...) {
        // A length OpenCV refuses (odd above 1) or no memory: the rows stay as they were.
    }
}
