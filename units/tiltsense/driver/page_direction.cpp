#include "page_direction.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include <opencv2/core.hpp>

#include "driver_steps.h"
#include "kept_arrays.h"
#include "line_extraction.h"
#include "line_selection.h"
#include "line_verification.h"
#include "local_threshold.h"
#include "page_scratch.h"
#include "page_vote.h"
#include "serial_image_ops.h"
#include "text_lines.h"
#include "unit_log.h"

namespace tiltsense {

using unitsupport::I3Log;

namespace {

constexpr const char* kTag = "TiltSense3::auto_orientation_iPrax_v2";
constexpr float kConfidentMean = 2.5f;
constexpr float kWeakLineShare = 6.0f;
constexpr float kCrossGroupLead = 5.0f;
constexpr float kMaxStrongCount = 9.0f;

std::atomic<PassVoteSeam> passVoteSeam{nullptr};
std::atomic<StageTimes*> stageTimes{nullptr};

// The calling thread's CPU time in milliseconds: the stages are measured on
// shared machines, where wall time says little.
double ThreadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Adds the CPU time since the last lap to a stage, when stages are measured.
class StageClock {
public:
    StageClock() : times_(stageTimes.load()), last_(times_ ? ThreadMilliseconds() : 0.0) {}
    void Lap(double StageTimes::*stage) {
        if (!times_) return;
        const double now = ThreadMilliseconds();
        times_->*stage += now - last_;
        last_ = now;
    }

private:
    StageTimes* times_;
    double last_;
};

struct Networks {
    STRONGCLASSIFIER* detector;
    void* a;
    void* b;
    void* c;
    void* d;
};

std::vector<unsigned char*> RowsOf(unsigned char* image, int w, int h) {
    std::vector<unsigned char*> rows(h > 0 ? h : 1);
    for (int y = 0; y < h; ++y) rows[y] = image + static_cast<size_t>(y) * w;
    return rows;
}

// The crops of one orientation's selected lines.
struct Crops {
    std::vector<TEXT_IMAGE> images;
    ~Crops() {
        for (TEXT_IMAGE& t : images) {
            std::free(t.binary);
            std::free(t.gray);
        }
    }
};

struct Entry {
    TEXTLINE line;
    TEXT_IMAGE* image;
    float weight;
};

// A pass's per-pixel arrays of the reduced page, kept for the next pass and
// page.
struct PassArrays {
    KeptArray<unsigned char> raw;
    KeptArray<int> area, labels, status;
    KeptArray<rect> bounds;
};

// One pass over the (possibly inverted) page; fills `result`.
class Pass {
public:
    Pass(const Networks& n, unsigned char* page, unsigned char* a, int w, int h, unsigned char* gray,
         unsigned char* binary, int rate, int dpi, AD_OUTPUT& out, char* name1, char* name2, int coverage,
         int maxLines, int* histogram, PassArrays& arrays)
        : n_(n), page_(page), a_(a), w_(w), h_(h), gray_(gray), binary_(binary), rate_(rate), dpi_(dpi),
          dw_(w / rate), dh_(h / rate), out_(out), name1_(name1), name2_(name2), coverage_(coverage),
          maxLines_(maxLines), histogram_(histogram), arrays_(arrays) {}

    int Run(int p, PassResult& result) {
        StageClock clock;
        const size_t n = static_cast<size_t>(dw_) * dh_;
        if (p == 1) {
            for (size_t i = 0; i < n; ++i) gray_[i] = static_cast<unsigned char>(255 - gray_[i]);
            for (size_t i = 0; i < static_cast<size_t>(w_) * h_; ++i) a_[i] = static_cast<unsigned char>(255 - a_[i]);
            // Without its tables the pass has nothing to read: a shortage of
            // memory, never a page without text.
            if (AdaptiveSauvola_parallel(dw_, dh_, gray_, binary_, 15, 0.1, 64) != 0) return kSizeUnrepresentable;
        }
        clock.Lap(&StageTimes::reduction);
        unsigned char* raw = arrays_.raw.Hold(n);
        std::memcpy(raw, binary_, n);
        // Left unset here: the labelling clears them.
        int* labels = arrays_.labels.Hold(n);
        CC_IMG cc{arrays_.area.Hold(n + 1), arrays_.bounds.Hold(n + 1), labels, arrays_.status.Hold(n + 1), 0, dw_,
                  dh_};
        if (labeling_and_get_bound(binary_, dw_, dh_, cc) != 0) throw std::bad_alloc();
        std::vector<CC> ccs(static_cast<size_t>(cc.count));
        int r = adjust_noise_size(binary_, dw_, dh_, dpi_, rate_, cc, cc.count, ccs.data());
        if (r != 0) return kSizeUnrepresentable;  // it fails only for want of its tables
        // The line growth only reads the labels: it gets row pointers into them, no copy.
        std::vector<int*> labelRows(dh_);
        for (int y = 0; y < dh_; ++y) labelRows[y] = labels + static_cast<size_t>(y) * dw_;

        TEXTLINE *built[2] = {nullptr, nullptr};
        int nBuilt[2] = {0, 0};
        r = cc2textline(ccs.data(), cc.count, &built[0], &nBuilt[0], &built[1], &nBuilt[1], labelRows.data(), binary_,
                        dw_, dh_, rate_, out_.line_direction, name1_, name2_, coverage_);
        if (r != 0) return r;
        std::vector<unsigned char*> binRows = RowsOf(binary_, dw_, dh_), rawRows = RowsOf(raw, dw_, dh_),
                                    grayRows = RowsOf(gray_, dw_, dh_), pageRows = RowsOf(a_, w_, h_);
        std::vector<TEXTLINE> verified[2];
        int nVerified[2] = {0, 0};
        for (int o = 0; o < 2; ++o) {
            verified[o].resize(static_cast<size_t>(std::max(1, nBuilt[o])));
            for (TEXTLINE& l : verified[o]) init_textline(&l);
            textline_verification(binRows.data(), dw_, dh_, built[o], nBuilt[o], verified[o].data(), nVerified[o], o);
            release_textlines(&built[o], nBuilt[o]);
        }
        clock.Lap(&StageTimes::lines);
        TEXTLINE* picked[2][kMaxPicks];
        int nPicked[2] = {0, 0};
        if (p == 0)
            textline_selection_v3(a_, w_, h_, gray_, binary_, dw_, dh_, cc, rate_, verified[0].data(), nVerified[0],
                                  verified[1].data(), nVerified[1], out_.line_direction, picked[0], &nPicked[0],
                                  picked[1], &nPicked[1]);
        else
            textline_selection_v2(a_, w_, h_, gray_, binary_, dw_, dh_, rate_, verified[0].data(), nVerified[0],
                                  verified[1].data(), nVerified[1], out_.line_direction, picked[0], &nPicked[0],
                                  picked[1], &nPicked[1]);

        for (int o = 0; o < 2; ++o)
            TextureAnalysis(n_.detector, page_, w_, h_, picked[o], nPicked[o], rate_, name1_, name2_, o);
        clock.Lap(&StageTimes::selection);

        Crops crops[2];
        int kept[2] = {0, 0};
        for (int o = 0; o < 2; ++o) {
            crops[o].images.assign(static_cast<size_t>(nPicked[o]), TEXT_IMAGE{});
            for (int i = 0; i < nPicked[o]; ++i) {
                TEXT_IMAGE& image = crops[o].images[i];
                const TEXTLINE& line = *picked[o][i];
                if (p == 0) {
                    const int kind = original_text_line_extraction_iPrax_nline_v1(
                        nullptr, pageRows.data(), page_, nullptr, w_, h_, binRows.data(), rawRows.data(),
                        grayRows.data(), dw_, dh_, rate_, line, &image, nPicked[o], name1_, name2_, i);
                    if (kind == 1) ++out_.kind1_cuts;
                    if (kind == 2) ++out_.kind2_cuts;
                    if (kind == 3) ++out_.kind3_cuts;
                    ++out_.first_pass_cuts;
                } else {
                    original_text_line_extraction(nullptr, pageRows.data(), page_, w_, h_, binRows.data(),
                                                  rawRows.data(), grayRows.data(), dw_, dh_, rate_, line, &image,
                                                  name1_, name2_, i);
                    ++out_.second_pass_cuts;
                }
                if (line.strong_count == 0.0f)
                    image.weight = 0.0f;
                else if (image.weight != 0.0f)
                    barcode_removal(&image);
                if (image.weight == 0.0f || !image.binary) {
                    image.weight = 0.0f;
                    continue;
                }
                std::vector<unsigned char*> cropRows = RowsOf(image.binary, image.width, image.height);
                if (is_multi_line_v2(cropRows.data(), image.width, image.height,
                                     tagRECT{0, 0, image.width - 1, image.height - 1}) == 1)
                    image.weight = 0.0f;
                else
                    ++kept[o];
            }
        }

        // The combined list: the text direction's lines first.
        const int first = out_.line_direction != 0 ? 1 : 0;
        std::vector<Entry> entries;
        int m = 0;
        for (int group = 0; group < 2; ++group) {
            const int o = group == 0 ? first : 1 - first;
            for (int i = 0; i < nPicked[o]; ++i) {
                TEXT_IMAGE& image = crops[o].images[i];
                if (image.weight == 0.0f) continue;
                Entry e{*picked[o][i], &image, 0.0f};
                e.line.texture_direction = o;
                entries.push_back(e);
            }
            if (group == 0) m = static_cast<int>(entries.size());
        }
        const int N0 = kept[0] + kept[1];
        if (static_cast<int>(entries.size()) != N0) {
            I3Log(1, "%s horizontal plus vertical text lines number not equal total text lines number", kTag);
            return kCombinedListMismatch;
        }
        for (Entry& e : entries) {
            likelyhood_size(e.image->binary, e.image->width, e.image->height, e.image->scale, &e.weight);
            e.weight *= e.line.mean_confidence * e.line.detector_score * std::min(e.line.strong_count, kMaxStrongCount);
        }
        auto order = [&](int from, int to) {
            for (int i = from; i < to; ++i)
                for (int j = i + 1; j < to; ++j)
                    if (entries[i].weight < entries[j].weight) std::swap(entries[i], entries[j]);
        };
        order(0, m);
        order(m, static_cast<int>(entries.size()));
        if (m > 0 && m < static_cast<int>(entries.size()) && entries[m].weight > kCrossGroupLead * entries[0].weight)
            std::swap(entries[m], entries[std::min(m - 1, 7)]);

        int N = static_cast<int>(entries.size());
        clock.Lap(&StageTimes::cutting);
        if (PassVoteSeam seam = passVoteSeam.load()) return seam(p, N, result, histogram_);
        if (N == 0) return 0;
        if (p == 0 && N == 4) {
            int strong = 0;
            for (int i = 0; i < 4; ++i) strong += entries[i].weight > entries[0].weight / kWeakLineShare ? 1 : 0;
            N = strong;
        }
        std::vector<TEXTLINE> lines;
        std::vector<TEXT_IMAGE*> images;
        for (const Entry& e : entries) {
            lines.push_back(e.line);
            images.push_back(e.image);
        }
        long start = 0;
        const int voted = orient_identify_cnn(n_.a, n_.b, n_.c, n_.d, a_, w_, h_, lines.data(), images.data(), N,
                                              rate_, name1_, name2_, result.confidence, result.direction, start,
                                              vote_line_count(N, maxLines_), result.count, result.unsure,
                                              result.sums, result.fewLines, histogram_);
        clock.Lap(&StageTimes::vote);
        return voted;
    }

private:
    Networks n_;
    unsigned char* page_;
    unsigned char* a_;
    int w_, h_;
    unsigned char* gray_;
    unsigned char* binary_;
    int rate_, dpi_, dw_, dh_;
    AD_OUTPUT& out_;
    char* name1_;
    char* name2_;
    int coverage_, maxLines_;
    int* histogram_;
    PassArrays& arrays_;
};

// Light print on a dark ground: three quarters of the page darker than
// mid-grey (a page printed so is dark to 80 % or more, its margins
// included), and next to no light area wider than a stroke (a dark picture
// beside print on paper leaves the paper). The page as it is offers the first
// pass only the ground between the letters, whose fragments it would read as
// text; the inverted page holds the print.
constexpr double kDarkShare = 0.75;
constexpr double kLightAreaShare = 0.03;

// A page the test cannot be made on (no memory for its mask) is read as a
// light one, as every page was before.
bool GroundIsDark(const unsigned char* gray, int w, int h) try {
    const cv::Mat page(h, w, CV_8UC1, const_cast<unsigned char*>(gray));
    const double pixels = static_cast<double>(w) * h;
    if (pixels - static_cast<double>(CountAbove(page, 127)) < kDarkShare * pixels) return false;
    return static_cast<double>(CountErodedAbove(page, 127, 5)) < kLightAreaShare * pixels;
} catch (const cv::Exception&) {
    return false;
} catch (const std::bad_alloc&) {
    return false;
}

enum class DarkGround { ReadInverted, ReadAsItIs };

int RunPasses(const Networks& n, unsigned char* page, int w, int h, int stride, int dpi, AD_OUTPUT& out, char* name1,
              char* name2, int coverage, int maxLines, PassResult pass[2], int* histogram, unsigned char* pageCopy,
              DarkGround darkGround) {
    if (w <= 0 || h <= 0) return kSizeUnrepresentable;
    StageClock reduction;
    std::unique_ptr<PageScratch> own;  // the reduction fills it
    if (!pageCopy) own = std::make_unique<PageScratch>(static_cast<size_t>(w) * h);
    unsigned char* const a = pageCopy ? pageCopy : own->get();
    if (!a) throw std::bad_alloc();
    bool textured = false;
    int rate = 0;
    unsigned char* grayRaw = nullptr;
    unsigned char* binaryRaw = nullptr;
    if (texture_background_detection(page, a, w, h, dpi, stride, textured, rate, grayRaw, binaryRaw, name1, name2,
                                     pageCopy != nullptr) != 0)
        return kSizeUnrepresentable;
    std::unique_ptr<unsigned char[]> gray(grayRaw), binary(binaryRaw);
    reduction.Lap(&StageTimes::reduction);
    const bool dark = darkGround == DarkGround::ReadInverted && GroundIsDark(gray.get(), w / rate, h / rate);
    out.dark_ground = dark ? 1 : 0;
    BorrowedArrays<PassArrays> arrays;
    if (!arrays) throw std::bad_alloc();
    for (int p = out.dark_ground; p < 2; ++p) {
        Pass run(n, page, a, w, h, gray.get(), binary.get(), rate, dpi, out, name1, name2, coverage, maxLines,
                 histogram, *arrays);
        const int r = run.Run(p, pass[p]);
        if (r != 0) return r;
        if (p == 0 && !needs_second_pass(pass[0])) break;
    }
    return 0;
}

}  // namespace

void set_pass_vote_seam(PassVoteSeam seam) { passVoteSeam.store(seam); }
void set_stage_times(StageTimes* times) { stageTimes.store(times); }

void release_kept_arrays() {
    BorrowedArrays<PassArrays>::DropKept();
    ReleaseKeptLabellingArrays();
}

bool needs_second_pass(const PassResult& first) {
    if (first.count < 0) return false;
    if (first.direction == -1 || first.count == 0) return true;
    // One or two lines read by the combined scorer are no evidence to skip
    // the inverted page: on white print on a dark ground the page as it is
    // yields a fragment or two, each scored six times, while the text lies
    // on the inverted page.
    if (first.count < 3 && first.fewLines == 1) return true;
    const float mean = first.confidence / static_cast<float>(first.count);
    return mean < kConfidentMean && (first.count < 3 || (first.count == 3 && first.fewLines == 1));
}

// The networks misread single lines, Cyrillic ones most (an upright Cyrillic
// line, with more descenders than ascenders, reads much like upside-down
// Latin): a page that offers more lines outvotes them with more.
int vote_line_count(int lines, int maxLines) {
    return lines > maxLines ? std::min(lines, kMostVoteLines) : maxLines;
}

namespace {

// A vote of many strong lines sums past the entry's no-answer mark; the
// strongest answers must not be the ones thrown away.
int DecidedConfidence(double thousandths) {
    return static_cast<int>(std::min(thousandths, static_cast<double>(kNoAnswerConfidence - 1)));
}

}  // namespace

void final_decision(const PassResult pass[2], int& direction, int& confidence, float* totals) {
    for (int i = 0; i < 5; ++i) totals[i] = pass[0].sums[i] + pass[1].sums[i];
    direction = -1;
    confidence = 0;
    if (pass[0].direction == -1 && pass[1].direction == -1) return;
    if (pass[0].unsure + pass[1].unsure == 1) {
        const int q = pass[0].unsure == 1 ? (pass[1].count > 0 ? 1 : 0) : (pass[0].count < 1 ? 1 : 0);
        direction = pass[q].direction;
        confidence = DecidedConfidence(pass[q].confidence * 1000.0f);
        return;
    }
    for (int i = 0; i < 5; ++i)
        if (totals[i] > 0 && (direction < 0 || totals[i] > totals[direction])) direction = i;
    if (direction >= 0) confidence = DecidedConfidence(totals[direction] * 1000 * 0.5);
}

int auto_orientation_iPrax_v2(STRONGCLASSIFIER* detector, void* networkA, void* networkB, void* networkC,
                              void* networkD, unsigned char* page, int w, int h, int stride, int dpi, AD_OUTPUT& out,
                              char* name1, char* name2, int coverageCheck, int maxLines, unsigned char* pageCopy) {
    PassResult pass[2];
    int histogram[25] = {};
    out.first_pass_direction = out.second_pass_direction = -1;
    int result = 0;
    try {
        const Networks networks{detector, networkA, networkB, networkC, networkD};
        result = RunPasses(networks, page, w, h, stride, dpi, out, name1, name2, coverageCheck, maxLines, pass,
                           histogram, pageCopy, DarkGround::ReadInverted);
        // Little read on the inverted page: the dark may rather be a picture,
        // with the print on the light rest. Read the page as a light one,
        // from a copy of its own (the caller's copy is inverted now).
        if (result == 0 && out.dark_ground == 1 && needs_second_pass(pass[1])) {
            pass[0] = pass[1] = PassResult{};
            std::fill(histogram, histogram + 25, 0);
            out.first_pass_cuts = out.second_pass_cuts = out.kind1_cuts = out.kind2_cuts = out.kind3_cuts = 0;
            result = RunPasses(networks, page, w, h, stride, dpi, out, name1, name2, coverageCheck, maxLines, pass,
                               histogram, nullptr, DarkGround::ReadAsItIs);
        }
    } catch (const std::bad_alloc&) {
        I3Log(1, "%s bad memory allocation", kTag);
        result = kSizeUnrepresentable;
    }
    float totals[5];
    final_decision(pass, out.direction, out.confidence, totals);
    out.first_pass_direction = pass[0].direction;
    out.second_pass_direction = pass[1].direction;
    out.category = calc_mode_language(histogram, 1);
    I3Log(64, "%s Image total confidence:", kTag);
    I3Log(64, "%s degrees,           0,   90,  180,   270, -1", kTag);
    I3Log(64, "%s confidence,         %lf,   %lf,  %lf,   %lf,   %lf", kTag, static_cast<double>(totals[0]),
          static_cast<double>(totals[1]), static_cast<double>(totals[2]), static_cast<double>(totals[3]),
          static_cast<double>(totals[4]));
    return result;
}

namespace {

constexpr int kVoteLines = 8;  // the most lines a page's vote reads

// Small print at 300 dpi and below can leave the vote split with no line crop
// tall enough for a second look; such a page is read once more at twice its
// resolution, where its lines are. A page in which no line was cut (blank,
// a picture) is not, nor one whose double would pass an A3 page at 600 dpi.
constexpr int kLookAgainMaxDpi = 300;
constexpr double kLookAgainMaxPixels = 7016.0 * 9921.0;

bool LooksAgainLarger(int result, const AD_OUTPUT& out, int w, int h, int dpi) {
    return result == 0 && out.direction == -1 && out.first_pass_cuts > 0 && dpi > 0 && dpi <= kLookAgainMaxDpi &&
           4.0 * w * h <= kLookAgainMaxPixels;
}

// The driver on the page doubled in each direction (bilinear). `out` keeps the
// first answer when this look fails, as for want of memory.
void DetectDoubled(ENGINE_BUNDLE* engines, unsigned char* page, int w, int h, int stride, int dpi, AD_OUTPUT& out,
                  char* name1, char* name2, int coverageCheck) {
    cv::Mat doubled;
    try {
        ResizeLinear(cv::Mat(h, w, CV_8UC1, page, static_cast<size_t>(stride)), doubled, cv::Size(2 * w, 2 * h));
    } catch (const std::bad_alloc&) {
        return;
    } catch (const cv::Exception&) {
        return;
    }
    AD_OUTPUT again{};
    const int result = auto_orientation_iPrax_v2(engines->detectorA, engines->networkA, engines->networkB,
                                                 engines->networkC, engines->networkD, doubled.data, doubled.cols,
                                                 doubled.rows, static_cast<int>(doubled.step), 2 * dpi, again, name1,
                                                 name2, coverageCheck, kVoteLines);
    if (result == 0) out = again;
}

// A page whose lines were cut, in either pass, yet left undecided (at twice
// its resolution too, where it was read so) is read once more turned half
// way: the line finder and the networks do not see a page and its half turn
// alike, and the turned page's answer, turned back, is the page's own.
bool IsQuarterTurn(int direction) { return direction >= 0 && direction <= 3; }

bool LooksAgainHalfTurned(int result, const AD_OUTPUT& out) {
    return result == 0 && !IsQuarterTurn(out.direction) && out.first_pass_cuts + out.second_pass_cuts > 0;
}

// The reading of one page: at its own resolution, then at twice it when that
// left the vote undecided.
int ReadPage(ENGINE_BUNDLE* engines, unsigned char* page, unsigned char* pageCopy, int w, int h, int stride, int dpi,
             AD_OUTPUT& out, char* name1, char* name2, int coverageCheck) {
    const int result = auto_orientation_iPrax_v2(engines->detectorA, engines->networkA, engines->networkB,
                                                 engines->networkC, engines->networkD, page, w, h, stride, dpi, out,
                                                 name1, name2, coverageCheck, kVoteLines, pageCopy);
    if (LooksAgainLarger(result, out, w, h, dpi))
        DetectDoubled(engines, page, w, h, stride, dpi, out, name1, name2, coverageCheck);
    return result;
}

// `out` takes the half-turned page's answer, turned back, when it decides;
// it keeps its own otherwise, as when the turned copy finds no memory.
void ReadHalfTurned(ENGINE_BUNDLE* engines, unsigned char* page, int w, int h, int stride, int dpi, AD_OUTPUT& out,
                    char* name1, char* name2, int coverageCheck) {
    cv::Mat turned;
    try {
        cv::rotate(cv::Mat(h, w, CV_8UC1, page, static_cast<size_t>(stride)), turned, cv::ROTATE_180);
    } catch (const std::bad_alloc&) {
        return;
    } catch (const cv::Exception&) {
        return;
    }
    AD_OUTPUT again{};
    const int result = ReadPage(engines, turned.data, nullptr, w, h, static_cast<int>(turned.step), dpi, again, name1,
                                name2, coverageCheck);
    if (result != 0 || !IsQuarterTurn(again.direction)) return;
    out = again;
    out.direction = (again.direction + 2) % 4;
}

}  // namespace

int auto_page_direction_detection_iPrax3(ENGINE_BUNDLE* engines, void*, unsigned char* page, unsigned char* pageCopy, int w,
                                         int h, int stride, int dpi, float, int*, int* direction, int* confidence,
                                         float*, long& clock, char* name1, char* name2, int coverageCheck,
                                         int* category) {
    clock = static_cast<long>(std::clock());
    AD_OUTPUT out{};
    const int result = ReadPage(engines, page, pageCopy, w, h, stride, dpi, out, name1, name2, coverageCheck);
    if (LooksAgainHalfTurned(result, out))
        ReadHalfTurned(engines, page, w, h, stride, dpi, out, name1, name2, coverageCheck);
    *direction = out.direction;
    *confidence = out.confidence;
    *category = out.category;
    return result;
}

}  // namespace tiltsense
