/*
 * Runs the scorers over a page's selected lines, adds up the confidence for each direction and
 * picks the direction with the largest sum. orient_identify_cnn is the entry; Identify chooses the
 * stages, PageVote::RunStage scores the lines one by one, and voteByConfidence ranks the sums in a
 * shared Vote. The counts and sums of the first vote decide whether one of three follow-up
 * branches replaces it, so that Vote must be read before it is cleared. The script histogram sits
 * outside the Vote and keeps growing through all stages.
 */
#include "page_vote.h"

#include <algorithm>
#include <ctime>
#include <new>

#include "network_orientation.h"
#include "unit_log.h"

namespace tiltsense {

using unitsupport::I3Log;

// The initializers follow the field order of VoteScorers. Several fields have the same function
// type, for example the three complex ones, so a swapped pair would still compile and run the
// wrong scorer.
VoteScorers gVoteScorers{BaselineScore_cnn,
                         BaselineScore_cnn_novalidate,
                         BaselineScore_cnn_combine_v1,
                         BaselineScore_cnn_combine_complex,
                         BaselineScore_cnn_combine_complex_novalidate,
                         BaselineScore_cnn_combine_complex_reverse,
                         BaselineScore_cnn_3patch_complex};

namespace {

constexpr const char* kTag = "TiltSense3::orient_identify_cnn";
constexpr int kLogLevel = 64;
// Confidences strictly above this count double in voteByConfidence; exactly 1.0 stays single.
constexpr float kDoubling = 1.0f;
// A ratio between the best and the second sum, not a difference: a best sum of 1.2 against 1.0 is
// a tie, 1.3 against 1.0 is not.
constexpr double kTieMargin = 1.25;
constexpr double kStrongLead = 3.5;
constexpr double kWeakSecondOfTwo = 2.0;
constexpr double kWeakSecondOfThree = 0.9;
constexpr double kWeakBestOfThree = 2.5;
constexpr double kWeakBest = 1.0;
constexpr const char* kHeader = "%s text_line_No, PosX, PosY, width, height, CNN Func, category, direction, confidence:";
constexpr const char* kReverseHeader =
    "%s text_line_No, PosX, PosY, width, height, CNN Func,  category, direction, confidence:";
constexpr const char* kWithDirection = "%s %d          ,%d   ,%d   ,%d   ,%d   ,%s   ,%s   ,%d   ,%lf   ";
constexpr const char* kNoDirection3 = "%s %d          ,%d   ,%d   ,%d   ,%d   ,%s   ,%s   ,-   ,%lf   ";
constexpr const char* kNoDirection4 = "%s %d          ,%d   ,%d   ,%d   ,%d   ,%s   ,%s   ,-    ,%lf   ";

// Kept apart from ScorerKind because the two-engine scorer runs in two stages that log different
// texts; the stage also decides whether fewLines is set.
enum class Stage { First, FirstAgain, ThreePatch, TwoEngine, Reverse, AfterReverse };
enum class ScorerKind { Single, SingleNovalidate, Complex, ComplexNovalidate, ComplexReverse, ThreePatch, TwoEngine };

const char* NameOf(ScorerKind k) {
    switch (k) {
        case ScorerKind::Single: return "BaselineScore_cnn";
        case ScorerKind::SingleNovalidate: return "BaselineScore_cnn_novalidate";
        case ScorerKind::Complex: return "BaselineScore_cnn_combine_complex";
        case ScorerKind::ComplexNovalidate: return "BaselineScore_cnn_combine_complex_novalidate";
        case ScorerKind::ComplexReverse: return "BaselineScore_cnn_combine_complex_reverse";
        case ScorerKind::ThreePatch: return "BaselineScore_cnn_3patch_complex";
        case ScorerKind::TwoEngine: return "BaselineScore_cnn_combine_v1";
    }
    return "";
}

// Text after each scorer call of a stage; null for none.
const char* AfterCall(Stage s, ScorerKind k) {
    if (s == Stage::First && k == ScorerKind::Complex) return "%s 3 patch with 2 engine:";
    if (s == Stage::FirstAgain && k == ScorerKind::ComplexNovalidate) return "%s recongize 3 patch with 2 engine:";
    if (s == Stage::ThreePatch) return "re-recongnize with 3 patch:";
    if (s == Stage::Reverse) return "%s re-recognize 3 patch with 2 engine:";
    if (s == Stage::AfterReverse) return "%s with 2 engine:";
    return nullptr;
}

// Running totals per direction plus the two leading directions. best is -1 until a sum rises above
// 0. second starts at 0 with a sum of 0, so a runner-up exists only when secondSum is not 0. count
// is the number of lines that gave a direction, while votes counts single results, so one line of
// a six-result scorer can add 1 to count and 6 to votes.
struct Vote {
    int votes[5];
    double sums[5];
    int best, second;
    double bestSum, secondSum;
    int count;
    Vote() { Clear(); }
    void Clear() {
        std::fill(votes, votes + 5, 0);
        std::fill(sums, sums + 5, 0.0);
        best = -1;
        second = 0;
        bestSum = secondSum = 0.0;
        count = 0;
    }
    // The range test matters because best, and after a one-sided vote also second, can be -1.
    int VotesOf(int d) const { return d >= 0 && d < 5 ? votes[d] : 0; }
    double SumOf(int d) const { return d >= 0 && d < 5 ? sums[d] : 0.0; }
};

struct Call {
    void* e[4];
    unsigned char* page;
    int w, h, r;
    char* name1;
    char* name2;
};

// Holds the page, the lines and the vote for all stages of one call. The vote accumulates over
// RunStage calls until the caller clears it. The histogram and fewLines belong to the caller and
// are written directly, so they keep what was added even when a later line fails.
class PageVote {
public:
    PageVote(const Call& call, TEXTLINE* lines, TEXT_IMAGE** crops, int n, int* histogram, int& fewLines)
        : call_(call), lines_(lines), crops_(crops), n_(n), histogram_(histogram), fewLines_(fewLines) {}

    Vote vote;

    // Scores the n lines with one scorer; 0 or the scorer's failure code.
    int RunStage(Stage stage, ScorerKind kind, int thickLines = 0) {
        for (int i = 0; i < n_; ++i) {
            // A missing crop does not exclude a line; only an existing crop with weight 0 does.
            if (crops_[i] && crops_[i]->weight == 0.0f) continue;
            const bool combined = kind == ScorerKind::Complex || kind == ScorerKind::ComplexNovalidate;
            // Set before scoring, so it tells that a six-result scorer was tried on at least one
            // line in the opening stages, whatever came out of it.
            if (combined && (stage == Stage::First || stage == Stage::FirstAgain)) fewLines_ = 1;
            const int code = ScoreLine(stage, kind, i, thickLines);
            if (code != 0) {
                if (stage == Stage::Reverse || stage == Stage::AfterReverse)
                    I3Log(1, "invalid input of texture direction");
                else
                    I3Log(1, "%s invalid input of texture direction", kTag);
                // Stops at the first failing line. Votes of earlier lines stay in the Vote, but
                // Identify returns without writing them to its results.
                return code;
            }
        }
        return 0;
    }

private:
    void LogResult(const char* format, int i, ScorerKind kind, int label, int direction, float confidence) {
        // Line rectangles are in reduced coordinates; multiplying by r gives full-page positions
        // for the log.
        const TEXTLINE& l = lines_[i];
        const int r = call_.r;
        const char* category = label >= 0 && label < kCategoryCount ? CATEGORY[label] : "";
        // Compares pointers, not text, so callers must pass one of the three format constants
        // themselves.
        if (format == kWithDirection)
            I3Log(kLogLevel, kWithDirection, kTag, i + 1, static_cast<int>(l.rect.left * r),
                  static_cast<int>(l.rect.top * r), l.width * r, l.height * r, NameOf(kind), category, direction * 90,
                  static_cast<double>(confidence));
        else
            I3Log(kLogLevel, format == kNoDirection3 ? kNoDirection3 : kNoDirection4, kTag, i + 1,
                  static_cast<int>(l.rect.left * r), static_cast<int>(l.rect.top * r), l.width * r, l.height * r,
                  NameOf(kind), category, static_cast<double>(confidence));
    }

    // Scores line i and feeds its one, two, three or six results to the vote. A line counts once
    // as soon as one result has a direction; without one it is only logged and leaves both vote
    // and histogram unchanged.
    int ScoreLine(Stage stage, ScorerKind kind, int i, int thickLines) {
        float conf[kMaxLineResults] = {};
        int label[kMaxLineResults], dir[kMaxLineResults];
        // A result the scorer does not write then reads as background without a direction and
        // cannot vote.
        std::fill(label, label + kMaxLineResults, kBackgroundClass);
        std::fill(dir, dir + kMaxLineResults, -1);
        int valid = 0, dense = 0, results = 1;
        const TEXTLINE& line = lines_[i];
        void** e = call_.e;
        int code = 0;
        switch (kind) {
            case ScorerKind::Single:
            case ScorerKind::SingleNovalidate:
                code = (kind == ScorerKind::Single ? gVoteScorers.single : gVoteScorers.single_novalidate)(
                    e[0], e[1], e[2], e[3], call_.page, call_.w, call_.h, line, call_.r, call_.name1, call_.name2, i,
                    conf[0], label[0], dir[0], valid, dense);
                break;
            case ScorerKind::TwoEngine:
                results = 2;
                code = gVoteScorers.two_engine(e[0], e[1], e[2], e[3], call_.page, call_.w, call_.h, line, call_.r,
                                               call_.name1, call_.name2, i, conf[0], label[0], dir[0], conf[1],
                                               label[1], dir[1], valid);
                break;
            case ScorerKind::ThreePatch:
                results = 3;
                code = gVoteScorers.three_patch(e[0], e[1], e[2], e[3], call_.page, call_.w, call_.h, line, call_.r,
                                                call_.name1, call_.name2, i, conf, label, dir, valid, thickLines);
                break;
            default:
                results = kMaxLineResults;
                code = (kind == ScorerKind::Complex            ? gVoteScorers.complex
                        : kind == ScorerKind::ComplexNovalidate ? gVoteScorers.complex_novalidate
                                                                : gVoteScorers.complex_reverse)(
                    e[0], e[1], e[2], e[3], call_.page, call_.w, call_.h, line, call_.r, call_.name1, call_.name2, i,
                    conf, label, dir, valid);
                break;
        }
        if (code != 0) return code;
        // The three-patch text has no slot for the tag, so it is printed through a plain format;
        // the other texts are formats that take the tag.
        if (const char* after = AfterCall(stage, kind)) {
            if (stage == Stage::ThreePatch)
                I3Log(kLogLevel, "%s", after);
            else
                I3Log(kLogLevel, after, kTag);
        }
        if (results == 1) {
            if (dir[0] == -1) {
                LogResult(kNoDirection3, i, kind, label[0], -1, conf[0]);
                return 0;
            }
            ++vote.count;
            // Passes the scorer's dense value as the flag, so a single result above 1.0 is doubled
            // only when dense is 1. The doubling is written back to conf, and the log line below
            // shows the doubled value.
            voteByConfidence(vote.votes, vote.sums, vote.best, vote.bestSum, vote.second, vote.secondSum, dir[0],
                             conf[0], dense);
            LogResult(kWithDirection, i, kind, label[0], dir[0], conf[0]);
            add_language_score(histogram_, label, call_.w, line, call_.r, 0);
            return 0;
        }
        const bool any = std::any_of(dir, dir + results, [](int d) { return d != -1; });
        if (!any) {
            const bool late = stage != Stage::First && stage != Stage::FirstAgain;
            LogResult(late ? kNoDirection3 : kNoDirection4, i, kind, label[0], -1, conf[0]);
            return 0;
        }
        ++vote.count;
        for (int k = 0; k < results; ++k) {
            if (dir[k] == -1) {
                LogResult(kNoDirection4, i, kind, label[k], -1, conf[k]);
                continue;
            }
            // Scorers with several results return no dense value; the fixed flag 1 lets each of
            // their confidences above 1.0 count double.
            voteByConfidence(vote.votes, vote.sums, vote.best, vote.bestSum, vote.second, vote.secondSum, dir[k],
                             conf[k], 1);
            LogResult(kWithDirection, i, kind, label[k], dir[k], conf[k]);
        }
        // Passes the index of the last result, not the number of results. Labels of results
        // without a direction are included here.
        add_language_score(histogram_, label, call_.w, line, call_.r, results - 1);
        return 0;
    }

    Call call_;
    TEXTLINE* lines_;
    TEXT_IMAGE** crops_;
    int n_;
    int* histogram_;
    int& fewLines_;
};

// Writes the direction (the best when its sum is not 0), the sums and the
// page confidence.
void Decide(const Vote& v, int& direction, float* sums, float& pageConfidence) {
    // Results with confidence 0 raise the vote numbers but not bestSum, so a vote made only of
    // them gives no direction.
    direction = v.bestSum != 0.0 ? v.best : -1;
    for (int d = 0; d < 5; ++d) sums[d] = static_cast<float>(v.sums[d]);
    pageConfidence = direction >= 0 ? sums[direction] : 0.0f;
}

// A vote with any weight on a second direction decides nothing.
void DecideUnanimous(const Vote& v, int& direction, float* sums, float& pageConfidence) {
    Decide(v, direction, sums, pageConfidence);
    // After votes for one direction only, second is -1 with a sum of 0 and the result stands. The
    // line count reported by the caller is not reset when the direction is withdrawn.
    if (v.second != -1 && v.secondSum != 0.0) {
        direction = -1;
        std::fill(sums, sums + 5, 0.0f);
        pageConfidence = 0.0f;
    }
}

// Runs the first vote, an optional repeat without validation when it was empty, and then at most
// one follow-up branch. Results are written after each vote, so if a follow-up stage fails,
// direction, sums and voteCount still hold the earlier vote.
int Identify(const Call& call, TEXTLINE* lines, TEXT_IMAGE** crops, int count, float& pageConfidence, int& direction,
             int M, int& voteCount, int& unsure, float* sums, int& fewLines, int* histogram) {
    // A negative count becomes 0 and no line is scored.
    const int n = std::max(0, std::min(count, M));
    PageVote pv(call, lines, crops, n, histogram, fewLines);
    Vote& v = pv.vote;
    I3Log(kLogLevel, "%s text lines info:", kTag);
    I3Log(kLogLevel, kHeader, kTag);
    // With M = 10, five or more lines get the single-result scorer; fewer lines get the one with
    // six results per line, which makes up for the small number of lines.
    const bool many = n >= M / 2;
    int code = pv.RunStage(Stage::First, many ? ScorerKind::Single : ScorerKind::Complex);
    if (code != 0) return code;
    voteCount = v.count;
    // With M = 10 this needs at least three lines. The Vote needs no clearing, since a count of 0
    // means nothing was added to it.
    if (v.count == 0 && n > M / 4) {
        I3Log(kLogLevel, "%s No effective lines , re-recognize, text lines info:", kTag);
        I3Log(kLogLevel, kHeader, kTag);
        code = pv.RunStage(Stage::FirstAgain, many ? ScorerKind::SingleNovalidate : ScorerKind::ComplexNovalidate);
        if (code != 0) return code;
        voteCount = v.count;
        // Turns totals into mean confidences, for example 2.4 from two votes into 1.2. The
        // thresholds below and the written sums then use the means, while best and second keep
        // their ranking by totals. The test also avoids dividing by zero for directions without
        // votes.
        for (int d = 0; d < 5; ++d)
            if (v.sums[d] != 0.0) v.sums[d] /= v.votes[d];
    }
    const int c = v.count;
    // Copied now because the follow-up branches clear the Vote these values come from.
    const int V1 = v.VotesOf(v.best), V2 = v.VotesOf(v.second);
    const double S1 = v.SumOf(v.best), S2 = v.SumOf(v.second);
    Decide(v, direction, sums, pageConfidence);
    // Two lines with one vote each for different directions and nearly equal sums, such as 1.2
    // against 1.0. The flag stays set even if the three-patch stage then finds a clear winner.
    if (c == 2 && V1 + V2 == c && V1 == V2 && S1 < kTieMargin * S2) unsure = 1;
    // R asks for the three-patch stage when directions compete. Two lines split one to one repeat
    // if the second sum is below 2.0. With three counted lines, a lone opposing vote needs a sum
    // of at least 0.9 against a best sum below 2.5; two opposing votes need a near tie.
    bool R = false;
    if (c == 2)
        R = V1 == 1 && V2 == 1 && S2 < kWeakSecondOfTwo;
    else if (c == 3)
        R = V2 == 1 ? (S2 >= kWeakSecondOfThree && S1 < kWeakBestOfThree) : V2 == 2 ? S1 < kTieMargin * S2 : false;
    // Nearly full pages are judged more strictly; with M = 10 this means eight lines or more. The
    // vote share uses integer division: 5 best votes need 2 opposing ones, but 1 or 2 best votes
    // give a threshold of 0. A vote from fewer than four counted lines is then repeated even if
    // nothing opposes it.
    if (n > 3 * M / 4 && S1 != 0.0) {
        if (S1 < kTieMargin * S2)
            R = true;
        else if (V2 >= 2 * V1 / 5 && (S1 < kStrongLead * S2 || c < 4))
            R = true;
    }
    // F asks for the two-engine stage. With M = 10 it holds for seven or more lines without any
    // vote, or for six lines where a single counted line reached less than 1.0.
    const bool F = (c == 0 && n >= 3 * M / 4) || (M / 2 < n && n < 3 * M / 4 && c == 1 && S1 < kWeakBest);
    // G covers the empty vote on a half-full page, five or six lines with M = 10. An empty vote on
    // fewer lines gets no follow-up and stays without a direction.
    const bool G = c == 0 && M / 2 <= n && n < 3 * M / 4;
    if (R) {
        const int thick = checkHeight(lines, n, call.r);
        I3Log(kLogLevel, "%s re-recognize, text lines info:", kTag);
        I3Log(kLogLevel, kHeader, kTag);
        // Empties only the vote; labels already added to the histogram stay and the new stage adds
        // to them.
        v.Clear();
        if ((code = pv.RunStage(Stage::ThreePatch, ScorerKind::ThreePatch, thick)) != 0) return code;
        voteCount = v.count;
        Decide(v, direction, sums, pageConfidence);
    } else if (F) {
        I3Log(kLogLevel, "%s re_recognize_with2engine, text lines info:", kTag);
        I3Log(kLogLevel, kHeader, kTag);
        v.Clear();
        if ((code = pv.RunStage(Stage::TwoEngine, ScorerKind::TwoEngine)) != 0) return code;
        voteCount = v.count;
        Decide(v, direction, sums, pageConfidence);
    } else if (G) {
        I3Log(kLogLevel, "%s re_recognize_reverse, text lines info:", kTag);
        I3Log(kLogLevel, kReverseHeader, kTag);
        v.Clear();
        if ((code = pv.RunStage(Stage::Reverse, ScorerKind::ComplexReverse)) != 0) return code;
        voteCount = v.count;
        // If the reverse scorer finds no direction either, the two-engine scorer makes the last
        // attempt.
        if (v.count == 0) {
            I3Log(kLogLevel, "%s No effective lines after re_recognize_reverse, re_recognize, text lines info:", kTag);
            I3Log(kLogLevel, kHeader, kTag);
            v.Clear();
            if ((code = pv.RunStage(Stage::AfterReverse, ScorerKind::TwoEngine)) != 0) return code;
            voteCount = v.count;
        }
        // Applies to whichever of the two stages gave the votes: after two empty votes, a result
        // is accepted only if all weight lies on one direction.
        DecideUnanimous(v, direction, sums, pageConfidence);
    }
    return 0;
}

}  // namespace

int voteByConfidence(int* votes, double* sums, int& best, double& bestSum, int& second, double& secondSum,
                     int direction, float& confidence, int flag) {
    // Returns before the doubling, so a rejected result also leaves the caller's confidence
    // unchanged.
    if (direction < 0 || direction > 4) return 0;
    if (confidence > kDoubling && flag == 1) confidence *= 2.0f;
    ++votes[direction];
    sums[direction] += confidence;
    if (sums[direction] > bestSum) {
        // The old leader moves to second only when the lead changes hands; a leader that merely
        // grows must not become its own runner-up. The first vote moves the initial -1 into
        // second.
        if (direction != best) {
            second = best;
            secondSum = bestSum;
        }
        bestSum = sums[direction];
        best = direction;
    } else if (sums[direction] > secondSum) {
        second = direction;
        secondSum = sums[direction];
    }
    return 0;
}

void add_language_score(int* histogram, int* labels, int pageWidth, TEXTLINE line, int rate, int last) {
    for (int i = 0; i <= last; ++i) {
        const int label = labels[i];
        // Guards the histogram index; labels outside the category range add nothing.
        if (label < 0 || label >= kCategoryCount) continue;
        const bool cjk = label == 2 || label == 3 || label == 4 || label == 5 || label == 8 || label == 9;
        // Compares at page scale: with a page width of 3000 and rate 4, a line at left 240 starts
        // at 960, below 1000, and weighs 4; at left 250 it starts at 1000 and weighs 3.
        histogram[label] += cjk ? (line.rect.left * rate < pageWidth / 3 ? 4 : 3) : 1;
    }
}

int orient_identify_cnn(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w, int h, TEXTLINE* lines,
                        TEXT_IMAGE** crops, int count, int r, char* name1, char* name2, float& pageConfidence,
                        int& direction, long& startTime, int maxLines, int& voteCount, int& unsure, float* sums,
                        int& fewLines, int* histogram) {
    // Written before any work, so the caller has a start value on failure too; std::clock counts
    // processor time, not wall time.
    startTime = static_cast<long>(std::clock());
    try {
        const Call call{{e1, e2, e3, e4}, page, w, h, r, name1, name2};
        return Identify(call, lines, crops, count, pageConfidence, direction, maxLines, voteCount, unsure, sums,
                        fewLines, histogram);
    } catch (const std::bad_alloc&) {
        // Turns a failed allocation in any stage into a return code, so this exception does not
        // reach the caller. Results written by a completed vote remain.
        I3Log(1, "%s bad memory allocation", kTag);
        return kOutOfMemory;
    }
}

}  // namespace tiltsense
