/*
 * Grows text lines out of labelled components. A free, noise-free component seeds a line; searches
 * scan the label map backward and forward from the line's core, sort what they meet into main
 * candidates, marks and set-aside components, and join them until a step adds nothing. The box
 * holds all that joined, while the core is the band where edge profiles agree, and it steers the
 * next scan. A component's in_line flag gives it to one line at a time, so a rejected line must
 * hand its components back before the next seed. Lines that survive are then compared in pairs,
 * trimmed or dropped, and copied out.
 */
#include "line_growth.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "overlap.h"

namespace tiltsense {
namespace {

// The vertical pass is the horizontal one with x and y exchanged: "along"
// is the line's reading direction, "across" its thickness.
struct Axis {
    // False: along is x and across is y. True: along is y and across is x.
    bool vertical;

    // The accessors on a non-const rectangle return references, so the same growth code can also
    // write the side that fits the axis.
    int64_t& AlongLo(tagRECT& r) const { return vertical ? r.top : r.left; }
    int64_t& AlongHi(tagRECT& r) const { return vertical ? r.bottom : r.right; }
    int64_t& AcrossLo(tagRECT& r) const { return vertical ? r.left : r.top; }
    int64_t& AcrossHi(tagRECT& r) const { return vertical ? r.right : r.bottom; }
    int64_t AlongLo(const tagRECT& r) const { return vertical ? r.top : r.left; }
    int64_t AlongHi(const tagRECT& r) const { return vertical ? r.bottom : r.right; }
    int64_t AcrossLo(const tagRECT& r) const { return vertical ? r.left : r.top; }
    int64_t AcrossHi(const tagRECT& r) const { return vertical ? r.right : r.bottom; }
    int Thickness(const CC& c) const { return vertical ? c.w : c.h; }
    // Rectangle ends are inclusive, hence the + 1: rows 10 to 29 are 20 thick.
    int Thickness(const tagRECT& r) const { return static_cast<int>(AcrossHi(r) - AcrossLo(r) + 1); }
};

// Backward runs towards smaller coordinates (left or up), Forward towards larger ones (right or
// down).
enum class Direction { Backward, Forward };
// First searches know small candidates (marks in the band that join beside
// a main one); the second backward search takes only well-fitting mains.
enum class Kind { First, Second };

// Thresholds of the growth. Sizes and distances are measured against the core's thickness, not in
// fixed pixels, so that small and large print are treated alike.
constexpr double kDistanceFactor = 1.5;
constexpr int kTinyRatio = 10;
constexpr float kBandOverlap = 0.5f;
constexpr double kSmallShare = 0.8;
constexpr float kMinSizeRatio = 0.5f;
constexpr float kMaxSizeRatio = 2.0f;
constexpr double kBandFit = 0.9;
constexpr int kMinComponents = 3;
constexpr double kCoverage = 0.7;
// Serves three tests: the box overlap of two lines in x and in y, the share of member mass in
// their common band, and the final verdict on the pair.
constexpr double kConflictRate = 0.1;
constexpr double kMarginalTrim = 0.8;
constexpr int kPeakProminence = 2;

// Only kUnseen is ever compared in the search; the other values all mean that the component is not
// to be classified again in this run.
enum Seen : unsigned char { kUnseen = 0, kExamined = 1, kSmall = 2, kMain = 3 };

// Adds a member group's edge row (column) to a profile: 2 there, 1 beside.
void AddEdge(int* profile, int64_t position, int size) {
    // A position off the page adds nothing at all, not even to a neighbour on the page. The weight
    // beside the edge lets edges one row apart support each other: edges at 10 and 11 give both
    // rows 3.
    if (position < 0 || position >= size) return;
    profile[position] += 2;
    if (position - 1 >= 0) profile[position - 1] += 1;
    if (position + 1 < size) profile[position + 1] += 1;
}

// One search in one direction from the present line. It borrows all its arrays: seen, work, rest
// and members need room for n entries, and both profiles need one entry per across position of the
// page, h for horizontal lines and w for vertical ones.
class LineSearch {
public:
    LineSearch(Axis axis, Direction direction, Kind kind, CC* cc, int n, unsigned char* seen, int* work,
               int* rest, int** labelRows, int w, int h, TEXTLINE* line, int* members, int* topProfile,
               int* bottomProfile)
        : axis_(axis), direction_(direction), kind_(kind), cc_(cc), n_(n), seen_(seen), work_(work), rest_(rest),
          labelRows_(labelRows), line_(line), members_(members), topProfile_(topProfile),
          bottomProfile_(bottomProfile), alongSize_(axis.vertical ? h : w), acrossSize_(axis.vertical ? w : h) {}

    // Repeats Step from the grown core until a step adds nothing (0) or a candidate list fills up.
    // The seen marks are cleared here and not in each step, so a component once set aside is not
    // classified again when the core's band shifts; it can then join only by lying inside the box.
    int Run() {
        count_ = line_->n_cc;
        std::copy(members_, members_ + count_, work_);
        std::fill(seen_, seen_ + n_, kUnseen);
        nRest_ = 0;
        for (;;) {
            const int result = Step();
            if (result != kGrew) return result;
        }
    }

private:
    // Has to differ from 0 and from kCandidateListFull, since Run takes any other value as the end
    // of the search.
    static constexpr int kGrew = -1;

    // One round: collect candidates beside the core, join them, then absorb set-aside components
    // inside the new box. Joining waits until the scan is over because it moves the core that the
    // scan and Examine measure against.
    int Step() {
        tagRECT& core = line_->core;
        const int t = axis_.Thickness(core);
        const int distance = axis_.vertical && t > 40 ? t : static_cast<int>(kDistanceFactor * t);
        nMain_ = nSmall_ = 0;
        // Scan the label map beside the core's end, across the core's band.
        const int64_t across0 = std::max<int64_t>(0, axis_.AcrossLo(core));
        const int64_t across1 = std::min<int64_t>(acrossSize_ - 1, axis_.AcrossHi(core));
        if (direction_ == Direction::Backward) {
            limit_ = std::max<int64_t>(0, axis_.AlongLo(core) - distance);
            const int64_t start = std::min<int64_t>(alongSize_ - 1, axis_.AlongLo(core) - 1);
            // True when the core already touches the page's edge, so there is nothing left to
            // scan.
            if (axis_.AlongLo(core) - 1 < limit_) return 0;
            // limit_ is read afresh on each turn because Examine moves it outwards when it finds a
            // main candidate. Going outwards column by column (row by row for vertical lines)
            // meets the nearest components first, and this order is also the order of joining.
            for (int64_t along = start; along >= limit_; --along)
                for (int64_t across = across0; across <= across1; ++across)
                    if (Examine(along, across, t) != 0) return kCandidateListFull;
        } else {
            limit_ = std::min<int64_t>(alongSize_ - 1, axis_.AlongHi(core) + distance);
            const int64_t start = std::max<int64_t>(0, axis_.AlongHi(core) + 1);
            if (axis_.AlongHi(core) + 1 > limit_) return 0;
            // Here the across position is the outer loop, so a limit raised by a find holds for
            // the remainder of that row and for the rows after it, not for the rows already
            // scanned.
            for (int64_t across = across0; across <= across1; ++across)
                for (int64_t along = start; along <= limit_; ++along)
                    if (Examine(along, across, t) != 0) return kCandidateListFull;
        }
        // Marks alone never extend a line: they join only beside a main candidate of the same
        // step.
        if (nMain_ == 0) return 0;
        if (kind_ == Kind::First)
            JoinGroups();
        else
            JoinMains();
        if (count_ <= line_->n_cc) return 0;
        line_->n_cc = count_;
        AbsorbInside();
        line_->n_members = count_;
        // The list is published only after a step that grew. A step that ends on a full candidate
        // list has joined nothing, so members then still holds the state of the last finished
        // step.
        std::copy(work_, work_ + count_, members_);
        return kGrew;
    }

    // The label map is indexed by row first, so the two coordinates change places with the axis.
    int LabelAt(int64_t along, int64_t across) const {
        return axis_.vertical ? labelRows_[along][across] : labelRows_[across][along];
    }

    // Sets a component aside for AbsorbInside. Marking it as seen keeps it from being listed
    // twice, which is why n entries are enough for rest_.
    void ToRest(int c) {
        seen_[c] = kExamined;
        rest_[nRest_++] = c;
    }

    // Classifies the component met at one position; non-zero when a
    // candidate list overflows.
    int Examine(int64_t along, int64_t across, int t) {
        const int label = LabelAt(along, across);
        // Labels count from 1 and components from 0; a label of 0 or less, or above n, belongs to
        // no component. A component covers many pixels, and the seen mark makes the first one met
        // decide.
        if (label <= 0 || label > n_ || seen_[label - 1] != kUnseen) return 0;
        const int index = label - 1;
        const CC& c = cc_[index];
        const tagRECT& core = line_->core;
        // A component that belongs to a line, this one or another, is marked but not put into
        // rest_, so it cannot be absorbed either.
        if (c.in_line) {
            seen_[index] = kExamined;
            return 0;
        }
        // Specks are set aside, not lost: with t = 41 a component whose longer side is 4 goes to
        // rest_ (40 >= 40), while one with a side of 5 is examined further.
        if (c.noise || t - 1 >= kTinyRatio * std::max(c.w, c.h)) {
            ToRest(index);
            return 0;
        }
        // Catches components that reach the core's opposite end or beyond it, such as a frame
        // around the line. TakeGroup moves the box along in the search direction only and relies
        // on this test to keep the other end valid.
        const bool behind = direction_ == Direction::Backward ? axis_.AlongHi(c.rect) >= axis_.AlongHi(core)
                                                               : axis_.AlongLo(c.rect) <= axis_.AlongLo(core);
        if (behind) {
            ToRest(index);
            return 0;
        }
        const int c0 = static_cast<int>(axis_.AcrossLo(c.rect)), c1 = static_cast<int>(axis_.AcrossHi(c.rect));
        const int k0 = static_cast<int>(axis_.AcrossLo(core)), k1 = static_cast<int>(axis_.AcrossHi(core));
        const int thickness = axis_.Thickness(c);
        // Thickness may differ by a factor of two either way: a core of 20 accepts components from
        // 10 to 40.
        const float q = static_cast<float>(t) / static_cast<float>(thickness);
        const bool sizeFits = q >= kMinSizeRatio && q <= kMaxSizeRatio;
        if (kind_ == Kind::First) {
            int lengthA = 0, lengthB = 0, inter = 0;
            const float r = overlap_rate1(c0, c1, k0, k1, lengthA, lengthB, inter);
            if (r == 0.0f) return 0;  // may be met again further on
            if (r < kBandOverlap) {
                // A component that shares too little of the band is still a mark if most of its
                // own thickness lies in the band: 8 of 10 rows are enough, 7 are not. Marks skip
                // the size test, since dots and accents are much thinner than the core.
                if (kSmallShare * thickness <= inter) {
                    if (nSmall_ + 1 >= kCandidateListLimit) return kCandidateListFull;
                    seen_[index] = kSmall;
                    small_[nSmall_++] = index;
                } else {
                    ToRest(index);
                }
                return 0;
            }
            if (!sizeFits) {
                ToRest(index);
                return 0;
            }
        } else {
            if (!sizeFits || overlap_rate(c0, c1, k0, k1) < kBandOverlap) {
                ToRest(index);
                return 0;
            }
            // Falls with every row by which the component sticks out of the band on either side.
            // For a core of 20, two rows outside give 20 / 22 = 0.91 and pass; three give 20 / 23
            // = 0.87 and fail.
            const double fit = static_cast<double>(t) / (t + std::max(0, k0 - c0) + std::max(0, c1 - k1));
            if (fit < kBandFit) {
                ToRest(index);
                return 0;
            }
        }
        // The list holds kCandidateListLimit - 1 entries, so this stops just before a write past
        // its end.
        if (nMain_ + 1 >= kCandidateListLimit) return kCandidateListFull;
        seen_[index] = kMain;
        main_[nMain_++] = index;
        // Carries the scan on to the far end of this component, so that its neighbours over that
        // stretch are met in the same step. With the limit at 70, a find that spans 60 to 90 moves
        // it to 60.
        if (direction_ == Direction::Backward)
            limit_ = std::min(limit_, axis_.AlongLo(c.rect));
        else
            limit_ = std::max(limit_, axis_.AlongHi(c.rect));
        return 0;
    }

    // Setting in_line together with the entry keeps a component from being appended twice, which
    // also bounds work_ to n entries.
    void Append(int c) {
        work_[count_++] = c;
        cc_[c].in_line = 1;
    }

    // Takes one group (a main candidate with the marks beside it) into the
    // line: profiles, box, then the core.
    void TakeGroup(const tagRECT& group) {
        // The group votes once with its outer edges, not once per component, so a letter with its
        // dot counts as one tall shape.
        AddEdge(topProfile_, axis_.AcrossLo(group), acrossSize_);
        AddEdge(bottomProfile_, axis_.AcrossHi(group), acrossSize_);
        tagRECT& box = line_->rect;
        tagRECT& core = line_->core;
        axis_.AcrossLo(box) = std::min(axis_.AcrossLo(box), axis_.AcrossLo(group));
        axis_.AcrossHi(box) = std::max(axis_.AcrossHi(box), axis_.AcrossHi(group));
        if (direction_ == Direction::Backward)
            axis_.AlongLo(box) = std::min(axis_.AlongLo(box), axis_.AlongLo(group));
        else
            axis_.AlongHi(box) = std::max(axis_.AlongHi(box), axis_.AlongHi(group));
        const int lo = static_cast<int>(axis_.AcrossLo(box)), hi = static_cast<int>(axis_.AcrossHi(box));
        // Each core edge goes to the position where most group edges agree. A single tall letter
        // thus widens the box but leaves the core, and with it the next scan band, at the common
        // height. Without a clear peak the edge stays where it was.
        axis_.AcrossLo(core) = hist_peak(topProfile_, lo, hi, static_cast<int>(axis_.AcrossLo(core)));
        axis_.AcrossHi(core) = hist_peak(bottomProfile_, lo, hi, static_cast<int>(axis_.AcrossHi(core)));
        if (direction_ == Direction::Backward)
            axis_.AlongLo(core) = axis_.AlongLo(box);
        else
            axis_.AlongHi(core) = axis_.AlongHi(box);
    }

    // The group box widens with each mark taken, so a later mark may touch it only through an
    // earlier one; marks already passed over are not tried again for this main candidate. A mark
    // goes to the first group it overlaps along the line.
    void JoinGroups() {
        for (int m = 0; m < nMain_; ++m) {
            const int c = main_[m];
            if (cc_[c].in_line) continue;
            Append(c);
            tagRECT group = cc_[c].rect;
            for (int s = 0; s < nSmall_; ++s) {
                const CC& mark = cc_[small_[s]];
                if (mark.in_line) continue;
                if (!is_overlap(static_cast<int>(axis_.AlongLo(mark.rect)), static_cast<int>(axis_.AlongHi(mark.rect)),
                                static_cast<int>(axis_.AlongLo(group)), static_cast<int>(axis_.AlongHi(group))))
                    continue;
                Append(small_[s]);
                group = rect_merge(group, mark.rect);
            }
            TakeGroup(group);
        }
    }

    // The second kind of search collects no marks, so each main candidate forms a group of its
    // own.
    void JoinMains() {
        for (int m = 0; m < nMain_; ++m) {
            const int c = main_[m];
            if (cc_[c].in_line) continue;
            Append(c);
            TakeGroup(cc_[c].rect);
        }
    }

    // Components set aside in this call that lie inside the grown box join
    // as members without counting as grown components. One taken in an
    // earlier step is not taken twice.
    void AbsorbInside() {
        for (int i = 0; i < nRest_; ++i) {
            const int c = rest_[i];
            if (cc_[c].in_line || !is_inside(cc_[c].rect, line_->rect)) continue;
            seen_[c] = kMain;
            Append(c);
        }
    }

    const Axis axis_;
    const Direction direction_;
    const Kind kind_;
    CC* cc_;
    const int n_;
    unsigned char* seen_;
    int* work_;
    int* rest_;
    int** labelRows_;
    TEXTLINE* line_;
    int* members_;
    int* topProfile_;
    int* bottomProfile_;
    const int alongSize_;
    const int acrossSize_;
    int count_ = 0;
    int nRest_ = 0;
    int64_t limit_ = 0;
    int main_[kCandidateListLimit - 1];
    int small_[kCandidateListLimit - 1];
    int nMain_ = 0;
    int nSmall_ = 0;
};

int Search(Axis axis, Direction direction, Kind kind, CC* cc, int n, unsigned char* seen, int* work, int* rest,
           int** labelRows, int w, int h, TEXTLINE* line, int* members, int* topProfile, int* bottomProfile) {
    return LineSearch(axis, direction, kind, cc, n, seen, work, rest, labelRows, w, h, line, members, topProfile,
                      bottomProfile)
        .Run();
}

// Sum of profile[from .. to] (inclusive, clipped to the profile).
long SumOver(const std::vector<int>& profile, int64_t origin, int64_t from, int64_t to) {
    // Entry 0 of the profile stands for position origin. Both ends of the range are clipped, and a
    // range that ends before it starts sums to 0.
    long sum = 0;
    for (int64_t i = std::max(from, origin); i <= to && i - origin < static_cast<int64_t>(profile.size()); ++i)
        sum += profile[i - origin];
    return sum;
}

float Share(long inside, long outside) {
    // No mass on either side counts as a share of 0 instead of dividing by zero.
    return inside + outside == 0 ? 0.0f : static_cast<float>(inside) / static_cast<float>(inside + outside);
}

// The working state of one growth pass.
struct GrowthState {
    explicit GrowthState(int n, int profileSize)
        : lines(new TEXTLINE[n > 0 ? n : 1]), capacity(n), members(new int[n > 0 ? n : 1]),
          seen(new unsigned char[n > 0 ? n : 1]), work(new int[n > 0 ? n : 1]), rest(new int[n > 0 ? n : 1]),
          topProfile(profileSize > 0 ? profileSize : 1), bottomProfile(profileSize > 0 ? profileSize : 1) {}
    ~GrowthState() { release_textlines(&lines, capacity); }
    GrowthState(const GrowthState&) = delete;
    GrowthState& operator=(const GrowthState&) = delete;

    TEXTLINE* lines;
    int capacity;
    std::unique_ptr<int[]> members;
    std::unique_ptr<unsigned char[]> seen;
    std::unique_ptr<int[]> work;
    std::unique_ptr<int[]> rest;
    std::vector<int> topProfile;
    std::vector<int> bottomProfile;
};

// The part of the line's length that lies under at least one member. Positions are marked first
// and counted afterwards, so members that overlap count once: spans 0 to 29 and 20 to 59 in a line
// of 100 give 0.6, which is below kCoverage.
double Coverage(const Axis& axis, const CC* cc, const TEXTLINE& line, const int* members) {
    const int64_t lo = axis.AlongLo(line.rect), hi = axis.AlongHi(line.rect);
    if (hi < lo) return 0.0;
    std::vector<unsigned char> covered(static_cast<size_t>(hi - lo + 1), 0);
    for (int i = 0; i < line.n_members; ++i) {
        const tagRECT& r = cc[members[i]].rect;
        for (int64_t p = std::max(lo, axis.AlongLo(r)); p <= std::min(hi, axis.AlongHi(r)); ++p) covered[p - lo] = 1;
    }
    long count = 0;
    for (unsigned char c : covered) count += c;
    return static_cast<double>(count) / static_cast<double>(hi - lo + 1);
}

void SeedLine(TEXTLINE& line, CC* cc, int i, int* members) {
    // The slot may still hold the previous seed's rejected line, so it is released and reset
    // before use.
    release_textline(&line);
    line = TEXTLINE();
    init_textline(&line);
    line.rect = line.core = cc[i].rect;
    line.n_members = line.n_cc = 1;
    line.valid = 1;
    members[0] = i;
    // The seed must be taken before the searches start, or they could meet it and append it a
    // second time.
    cc[i].in_line = 1;
}

// Drops lines that share a band substantially (after trimming marginal
// overlaps) and lines that are not elongated enough.
void SettleLines(const Axis& axis, TEXTLINE* lines, int k, CC* cc, int n) {
    for (int i = 0; i < k; ++i) {
        for (int j = i + 1; j < k; ++j) {
            TEXTLINE& a = lines[i];
            TEXTLINE& b = lines[j];
            if (!a.valid || !b.valid) continue;
            int la = 0, lb = 0, inter = 0;
            const float rx = overlap_rate1(static_cast<int>(a.rect.left), static_cast<int>(a.rect.right),
                                           static_cast<int>(b.rect.left), static_cast<int>(b.rect.right), la, lb, inter);
            const float ry = overlap_rate1(static_cast<int>(a.rect.top), static_cast<int>(a.rect.bottom),
                                           static_cast<int>(b.rect.top), static_cast<int>(b.rect.bottom), la, lb, inter);
            // Boxes must overlap in both directions; lines that merely share rows or columns are
            // no conflict.
            if (!(ry > kConflictRate && rx > kConflictRate)) continue;
            if (!(hist_overlap(a, b, cc, n, axis.vertical ? 1 : 0, rx, ry) > kConflictRate)) continue;
            // Of two nested lines the outer one stays. If neither contains the other, nothing
            // tells which is right and both go.
            if (is_inside(a.rect, b.rect)) {
                a.valid = 0;
            } else if (is_inside(b.rect, a.rect)) {
                b.valid = 0;
            } else {
                a.valid = 0;
                b.valid = 0;
            }
        }
    }
    // A box of 40 by 20 has shape 2.0: it passes as a horizontal line but fails as a vertical one.
    // The ratio takes the longer side over the shorter, whichever way the box lies.
    const float minShape = axis.vertical ? 3.0f : 2.0f;
    for (int i = 0; i < k; ++i) {
        TEXTLINE& line = lines[i];
        if (!line.valid) continue;
        const int64_t lw = line.rect.right - line.rect.left + 1, lh = line.rect.bottom - line.rect.top + 1;
        const float shape = static_cast<float>(std::max(lw, lh)) / static_cast<float>(std::min(lw, lh));
        if (shape < minShape || (!axis.vertical && (lw == 1 || lh == 1))) line.valid = 0;
    }
}

// Runs one whole pass along one axis. out and nOut are written only at the end, so they stay
// untouched when an allocation fails and kOutOfMemory is returned. On success the caller receives
// an array of k initialised lines, of which the first nOut are filled.
int GrowLines(const Axis& axis, CC* cc, int n, TEXTLINE** out, int* nOut, int** labelRows, int w, int h,
              int coverageCheck) try {
    GrowthState state(n, axis.vertical ? w : h);
    const int profileSize = static_cast<int>(state.topProfile.size());
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (cc[i].in_line || cc[i].noise) continue;
        TEXTLINE& line = state.lines[k];
        int* members = state.members.get();
        SeedLine(line, cc, i, members);
        // The seed votes in the profiles as well, so its own edges weigh against those of the
        // groups that join later.
        AddEdge(state.topProfile.data(), axis.AcrossLo(cc[i].rect), profileSize);
        AddEdge(state.bottomProfile.data(), axis.AcrossHi(cc[i].rect), profileSize);

        auto search = [&](Direction direction, Kind kind) {
            return Search(axis, direction, kind, cc, n, state.seen.get(), state.work.get(), state.rest.get(),
                          labelRows, w, h, &line, members, state.topProfile.data(), state.bottomProfile.data());
        };
        const int r1 = search(Direction::Backward, Kind::First);
        const int r2 = search(Direction::Forward, Kind::First);
        // When only the forward search extended the line, the core may now fit the print better
        // than the bare seed did, so the backward side gets another try. Its result is not looked
        // at: a full candidate list here does not reject the line.
        if (axis.AlongLo(line.rect) == axis.AlongLo(cc[i].rect) && axis.AlongHi(line.rect) != axis.AlongHi(cc[i].rect))
            search(Direction::Backward, Kind::Second);
        // The profiles start each seed cleared. Edges are added only at the
        // across ends of what joins the box, so the box's band and one entry
        // on either side hold all that was added: clear just that.
        const int64_t clearFrom = std::max<int64_t>(axis.AcrossLo(line.rect) - 1, 0);
        const int64_t clearTo = std::min<int64_t>(axis.AcrossHi(line.rect) + 1, profileSize - 1);
        for (int64_t p = clearFrom; p <= clearTo; ++p) state.topProfile[p] = state.bottomProfile[p] = 0;

        const bool rejected = r1 != 0 || r2 != 0 || line.n_cc < kMinComponents ||
                              (coverageCheck != 0 && Coverage(axis, cc, line, members) < kCoverage);
        if (rejected) {
            // Handing the components back lets later seeds use them. k does not advance, so the
            // next seed reuses this slot.
            for (int m = 0; m < line.n_members; ++m) cc[members[m]].in_line = 0;
            continue;
        }
        // The line needs its own copy, because the members buffer is overwritten by the next seed.
        line.members = new int[line.n_members > 0 ? line.n_members : 1];
        std::copy(members, members + line.n_members, line.members);
        ++k;
    }
    SettleLines(axis, state.lines, k, cc, n);

    int kept = 0;
    TEXTLINE* result = new TEXTLINE[k];
    for (int i = 0; i < k; ++i) init_textline(&result[i]);
    for (int i = 0; i < k; ++i) {
        if (state.lines[i].valid) copy_built_line(result[kept++], state.lines[i]);
    }
    *out = result;
    *nOut = kept;
    return 0;
} catch (const std::bad_alloc&) {
    return kOutOfMemory;
}

}  // namespace

// Finds the position in lo .. hi - 1 with the highest count and accepts it only if it stands out
// by kPeakProminence from everything beyond the valleys around it. With 6 at row 10, 3 on either
// side and a lone edge of 2 at row 14, the result is 10 (6 - 2 = 4). Two lone edges of 2 each give
// 0, and the previous position stays. Of equal peaks the first wins.
int hist_peak(int* profile, int lo, int hi, int previous) {
    if (hi <= lo) return previous;
    int peak = lo;
    for (int i = lo + 1; i < hi; ++i)
        if (profile[i] > profile[peak]) peak = i;
    const int best = profile[peak];
    int left = peak - 1;
    // Walks down the peak's flank to the first empty entry or the first one lower than its outer
    // neighbour. Entries on the flank are left out of the comparison, since AddEdge itself puts
    // counts beside each edge.
    for (int i = peak - 1; i >= lo + 1; --i)
        if (profile[i] == 0 || profile[i] < profile[i - 1]) {
            left = i - 1;
            break;
        }
    int right = peak + 1;
    for (int i = peak + 1; i <= hi - 2; ++i)
        if (profile[i] == 0 || profile[i] < profile[i + 1]) {
            right = i + 1;
            break;
        }
    int rest = 0;
    for (int i = lo; i <= left; ++i) rest = std::max(rest, profile[i]);
    for (int i = right; i < hi; ++i) rest = std::max(rest, profile[i]);
    return best - rest < kPeakProminence ? previous : peak;
}

// Tells whether two overlapping lines truly share a band or merely touch. Returns 0 when the
// overlap is marginal for either line, and otherwise the smaller of their two shares, which then
// lies above kConflictRate. A marginal overlap may also shorten that line's box, so both boxes are
// in and out.
float hist_overlap(TEXTLINE& a, TEXTLINE& b, CC* cc, int n, int vertical, float rateX, float rateY) {
    const Axis axis{vertical != 0};
    const bool aUpper = axis.AcrossLo(a.rect) <= axis.AcrossLo(b.rect);
    TEXTLINE& upper = aUpper ? a : b;
    TEXTLINE& lower = aUpper ? b : a;
    // The common band runs from the lower line's start to the upper line's end.
    const int64_t b0 = axis.AcrossLo(lower.rect), b1 = axis.AcrossHi(upper.rect);
    const int64_t lo = std::min(axis.AcrossLo(a.rect), axis.AcrossLo(b.rect));
    const int64_t hi = std::max(axis.AcrossHi(a.rect), axis.AcrossHi(b.rect));
    // Only members wholly inside the stretch both lines cover along their length are compared;
    // what lies beyond it says nothing about the conflict.
    const int64_t window0 = std::max(axis.AlongLo(a.rect), axis.AlongLo(b.rect));
    const int64_t window1 = std::min(axis.AlongHi(a.rect), axis.AlongHi(b.rect));
    const float alongRate = vertical ? rateY : rateX;
    const int minInside = vertical ? 2 : 1;  // horizontal lines: exactly one member is marginal

    auto inWindow = [&](const tagRECT& r) { return axis.AlongLo(r) >= window0 && axis.AlongHi(r) <= window1; };
    // Member thickness profile of one line over lo .. hi.
    auto profileOf = [&](const TEXTLINE& line) {
        std::vector<int> profile(static_cast<size_t>(std::max<int64_t>(0, hi - lo + 1)), 0);
        for (int m = 0; line.members && m < line.n_members; ++m) {
            if (line.members[m] < 0 || line.members[m] >= n) continue;
            const tagRECT& r = cc[line.members[m]].rect;
            // Members that stick out of their line's box are skipped, which can happen once an
            // earlier pair has trimmed it.
            if (!inWindow(r) || axis.AcrossLo(r) < axis.AcrossLo(line.rect) || axis.AcrossHi(r) > axis.AcrossHi(line.rect))
                continue;
            for (int64_t p = std::max(axis.AcrossLo(r), lo); p <= std::min(axis.AcrossHi(r), hi); ++p) ++profile[p - lo];
        }
        return profile;
    };
    // Counts the members whose facing edge ends within the common band: bottoms for the upper
    // line, tops for the lower one.
    auto countEdges = [&](const TEXTLINE& line, bool bottoms) {
        int count = 0;
        for (int m = 0; line.members && m < line.n_members; ++m) {
            if (line.members[m] < 0 || line.members[m] >= n) continue;
            const tagRECT& r = cc[line.members[m]].rect;
            if (!inWindow(r)) continue;
            if (bottoms ? (axis.AcrossHi(r) > b0 && axis.AcrossHi(r) <= b1)
                        : (axis.AcrossLo(r) >= b0 && axis.AcrossLo(r) < b1))
                ++count;
        }
        return count;
    };

    const std::vector<int> upperProfile = profileOf(upper);
    // Suppose the upper line covers rows 0 to 29 and the lower one starts at 25. Nine members over
    // rows 0 to 24 and one over 5 to 29 put 5 in the band and 246 outside it: 5 / 251 = 0.02, a
    // marginal overlap.
    const float rU = Share(SumOver(upperProfile, lo, b0, b1), SumOver(upperProfile, lo, lo, b0));
    const int cU = countEdges(upper, true);
    if (rU <= kConflictRate || (vertical ? cU < minInside : cU == minInside)) {
        // Trims only when the lines overlap over most of their length. The upper line then ends on
        // the lower one's first row, so one shared row remains.
        if (alongRate > kMarginalTrim) axis.AcrossHi(upper.rect) = b0;
        return 0.0f;
    }
    const std::vector<int> lowerProfile = profileOf(lower);
    const float rD = Share(SumOver(lowerProfile, lo, b0, b1 - 1), SumOver(lowerProfile, lo, b1, hi));
    const int cD = countEdges(lower, false);
    if (rD > kConflictRate && (vertical ? cD >= minInside : cD != minInside)) return std::min(rU, rD);
    if (alongRate > kMarginalTrim) axis.AcrossLo(lower.rect) = b1;
    return 0.0f;
}

// The six search functions fix the axis, direction and kind of one search. They expect a seeded
// line and profiles that hold its edges, ignore the unnamed number, and return 0 or
// kCandidateListFull.
int search_left_v3_1(CC* cc, int n, unsigned char* seen, int* work, int* rest, int** labelRows, int w, int h,
                     TEXTLINE* line, int* members, int, int* topProfile, int* bottomProfile) {
    return Search(Axis{false}, Direction::Backward, Kind::First, cc, n, seen, work, rest, labelRows, w, h, line,
                  members, topProfile, bottomProfile);
}

int search_right_v3_1(CC* cc, int n, unsigned char* seen, int* work, int* rest, int** labelRows, int w, int h,
                      TEXTLINE* line, int* members, int, int* topProfile, int* bottomProfile) {
    return Search(Axis{false}, Direction::Forward, Kind::First, cc, n, seen, work, rest, labelRows, w, h, line,
                  members, topProfile, bottomProfile);
}

int search_left_v3_2(CC* cc, int n, unsigned char* seen, int* work, int* rest, int** labelRows, int w, int h,
                     TEXTLINE* line, int* members, int, int* topProfile, int* bottomProfile) {
    return Search(Axis{false}, Direction::Backward, Kind::Second, cc, n, seen, work, rest, labelRows, w, h, line,
                  members, topProfile, bottomProfile);
}

// For vertical lines the profiles run over x and need w entries, not h.
int search_top_v2_1(CC* cc, int n, unsigned char* seen, int* work, int* rest, int** labelRows, int w, int h,
                    TEXTLINE* line, int* members, int, int* topProfile, int* bottomProfile) {
    return Search(Axis{true}, Direction::Backward, Kind::First, cc, n, seen, work, rest, labelRows, w, h, line,
                  members, topProfile, bottomProfile);
}

int search_bottom_v2_1(CC* cc, int n, unsigned char* seen, int* work, int* rest, int** labelRows, int w, int h,
                       TEXTLINE* line, int* members, int, int* topProfile, int* bottomProfile) {
    return Search(Axis{true}, Direction::Forward, Kind::First, cc, n, seen, work, rest, labelRows, w, h, line,
                  members, topProfile, bottomProfile);
}

int search_top_v2_2(CC* cc, int n, unsigned char* seen, int* work, int* rest, int** labelRows, int w, int h,
                    TEXTLINE* line, int* members, int, int* topProfile, int* bottomProfile) {
    return Search(Axis{true}, Direction::Backward, Kind::Second, cc, n, seen, work, rest, labelRows, w, h, line,
                  members, topProfile, bottomProfile);
}

// Components already in a line or marked as noise are not used as seeds, so in_line must be set as
// the caller wants it before the pass. The label rows must number the components in the order of
// cc, starting from 1.
int cc2textline_horizontal_init_v4(CC* cc, int n, TEXTLINE** out, int* nOut, int** labelRows, unsigned char**, int w,
                                   int h, int, char*, char*, int coverageCheck) {
    return GrowLines(Axis{false}, cc, n, out, nOut, labelRows, w, h, coverageCheck);
}

int cc2textline_vertical_init_v4(CC* cc, int n, TEXTLINE** out, int* nOut, int** labelRows, unsigned char**, int w,
                                 int h, int, char*, char*, int coverageCheck) {
    return GrowLines(Axis{true}, cc, n, out, nOut, labelRows, w, h, coverageCheck);
}

}  // namespace tiltsense
