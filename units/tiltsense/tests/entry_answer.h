// The unit's answer for a turned page through its entry, with "undecided"
// told apart: the entry itself maps "no direction" to rotation index 0.
// Shared by the accuracy tests and the accuracy benchmark.
#pragma once

#include <filesystem>

#include <opencv2/core.hpp>

#include "bound_primitives.h"
#include "page_direction.h"
#include "page_set.h"
#include "page_turns.h"
#include "testkit/hx5_image.h"
#include "tiltsense_unit.h"

namespace tiltsense {
namespace testing_support {

// The unit started from a folder laid out as the installed one: libhelper,
// libcvbridge and the committed models (or the model folder given) linked
// in. Shut down when destroyed.
class StartedUnit {
public:
    explicit StartedUnit(const char* prefix, const char* models = TILTSENSE_DIC_DIR) : folder_(prefix) {
        namespace fs = std::filesystem;
        fs::create_symlink(HELPER_LIBRARY_PATH, folder_.path() / "libhelper.so");
        fs::create_symlink(CVBRIDGE_LIBRARY_PATH, folder_.path() / "libcvbridge.so");
        fs::create_symlink(fs::absolute(models), folder_.path() / "dic_DL");
        unit::SetUnitFolderForTesting(folder_.path().c_str());
        result_ = unit::StartUp();
    }
    ~StartedUnit() {
        unit::ShutDown();
        unit::SetUnitFolderForTesting(nullptr);
    }
    StartedUnit(const StartedUnit&) = delete;
    StartedUnit& operator=(const StartedUnit&) = delete;
    int result() const { return result_; }  // StartUp's result
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    bintest::TempFolder folder_;
    int result_ = -1;
};

// The driver's direction as the entry received it, recorded by a detection
// that runs the real driver; the entry maps "no direction" to index 0.
struct RecordedDetection {
    static int& Direction() {
        static int direction = -1;
        return direction;
    }
    static int& Confidence() {
        static int confidence = 0;
        return confidence;
    }
    static int Run(unsigned char* page, int w, int h, int stride, int dpi, int* direction, int* confidence,
                   int* category) {
        long clock = 0;
        const int r = auto_page_direction_detection_iPrax3(unit::gOcrEngine, nullptr, page, nullptr, w, h, stride,
                                                           dpi, 0.5f, nullptr, direction, confidence, nullptr, clock,
                                                           nullptr, nullptr, 0, category);
        Direction() = *direction;
        Confidence() = *confidence;
        return r;
    }
};

struct Answer {
    Outcome outcome = Outcome::Undecided;
    int index = -1;   // the entry's rotation index
    int result = -1;  // the entry's result
};

// The unit's answer for a page already turned by `angle` (Turned), through
// its entry. An entry failure counts as undecided.
inline Answer EntryAnswerOfTurned(const cv::Mat& page, int dpi, int angle) {
    unit::SetDetectionForTesting(RecordedDetection::Run);
    RecordedDetection::Direction() = -1;
    RecordedDetection::Confidence() = 0;
    _HX5IMG in = testkit::Hx5ImageOf(page, dpi);
    int out[2] = {-1, -1};
    Answer a;
    a.result = unit::ProcessTiltSense(&in, out);
    unit::SetDetectionForTesting(nullptr);
    a.index = out[0];
    const int d = RecordedDetection::Direction();
    const bool decided = a.result == 0 && d >= 0 && d <= 3 && RecordedDetection::Confidence() < kNoAnswerConfidence;
    a.outcome = !decided ? Outcome::Undecided : out[0] == UprightCode(angle) ? Outcome::Right : Outcome::Wrong;
    return a;
}

// The unit's answer for the page turned by `angle`.
inline Answer EntryAnswer(const cv::Mat& rgb, int dpi, int angle) {
    return EntryAnswerOfTurned(Turned(rgb, angle), dpi, angle);
}

}  // namespace testing_support
}  // namespace tiltsense
