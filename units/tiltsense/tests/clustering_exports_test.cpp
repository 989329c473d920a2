// The colour clustering compiled into libtiltsense3, reached through its
// exported names as an outside caller reaches it, on fixtures whose answers
// are known by hand.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <vector>

#include "color_analysis.h"
#include "loader/dravo_dlopen.h"

// Found by argument-dependent lookup from the standard containers.
inline bool operator==(const _CLUSTERINFO& a, const _CLUSTERINFO& b) {
    // Single comparisons of c.r, c.g and c.b and the whole-list checks both rest on this, so two
    // clusters match only when min, max and rpr all agree.
    return a.min == b.min && a.max == b.max && a.rpr == b.rpr;
}

namespace {

using backsoften::ClusterList;
using backsoften::PointBins;

// The library is opened once for the suite and shared through handle_; the tests look up the
// functions they need with Bind.
class ClusteringExports : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // RTLD_NOW resolves undefined functions at load, so a missing dependency shows here and
        // not in the middle of a test. RTLD_LOCAL keeps the library's symbols out of the global
        // scope.
        handle_ = dravo::OpenLibrary(TILTSENSE3_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    static void TearDownTestSuite() {
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
    }
    template <typename Fn>
    static Fn Bind(const char* name) {
        void* address = dlsym(handle_, name);
        // ASSERT_NE needs a function returning void, so a missing name is only recorded here and
        // null is returned; the tests therefore assert their pointers before the first call. The
        // cast cannot check Fn against the exported function, so a signature change must be
        // repeated at the Bind call.
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<Fn>(address);
    }
    static void* handle_;
};
void* ClusteringExports::handle_ = nullptr;

_CLUSTERINFORGB Cluster(int rMin, int rMax, int rRpr, int gMin, int gMax, int gRpr, int bMin, int bMax, int bRpr) {
    // Value initialisation leaves the fields outside the three colour ranges at zero.
    _CLUSTERINFORGB c{};
    c.r = {rMin, rMax, rRpr};
    c.g = {gMin, gMax, gRpr};
    c.b = {bMin, bMax, bRpr};
    return c;
}

TEST_F(ClusteringExports, DensityAndColourClusterOfThePointBins) {
    const auto getDensity = Bind<void (*)(const PointBins*, int32_t*)>("GetDensity");
    const auto getCluster =
        Bind<bool (*)(const I3ipImageInfo*, const PointBins*, _CLUSTERINFO, _CLUSTERINFORGB*)>("GetClusterInfoRGB");
    ASSERT_TRUE(getDensity && getCluster);

    // Three pixels binned by red, a fourth far off.
    std::vector<uint8_t> pixels = {200, 180, 160, 202, 178, 150, 210, 190, 170, 40, 40, 40};
    I3ipImageInfo image{};
    image.bitsPerPixel = 24;
    image.width = 4;
    image.height = 1;
    image.bytesPerLine = 12;
    image.dataSize = 12;
    image.data = pixels.data();
    PointBins bins;
    // The bin index is the pixel's red value and the point is its place in the image: column 1
    // holds (202, 178, 150), so it goes into bin 202.
    bins[200].push_back(tagPOINT{0, 0});
    bins[202].push_back(tagPOINT{1, 0});
    bins[210].push_back(tagPOINT{2, 0});
    bins[40].push_back(tagPOINT{3, 0});

    // Left unset on purpose: the loop reads all 256 entries, so GetDensity has to write the zeros
    // as well as the four ones.
    int32_t histogram[256];
    getDensity(&bins, histogram);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(histogram[v], (v == 200 || v == 202 || v == 210 || v == 40) ? 1 : 0) << v;

    _CLUSTERINFORGB c{};
    // The range 195 to 215 takes in bins 200, 202 and 210 and leaves out 40. The rpr of 205 passed
    // in does not come back: the result holds the mean, 204.
    ASSERT_TRUE(getCluster(&image, &bins, _CLUSTERINFO{195, 215, 205}, &c));
    EXPECT_TRUE((c.r == _CLUSTERINFO{200, 210, 204}));  // 612 / 3
    EXPECT_TRUE((c.g == _CLUSTERINFO{178, 190, 183}));  // 548 / 3 = 182.67
    EXPECT_TRUE((c.b == _CLUSTERINFO{150, 170, 160}));
    EXPECT_EQ(c.elements, 3);
    // The channel means are rounded to the nearest integer, but this weighted sum is cut down,
    // 186.66 to 186.
    EXPECT_EQ(c.Yrpr, 186);  // 0.587 * 183 + 0.299 * 204 + 0.114 * 160 = 186.66
    // The largest channel mean less the smallest, 204 - 160.
    EXPECT_EQ(c.Srpr, 44);
    // Built from the three channel minimums, which together are no pixel of the image: 59.8 +
    // 104.49 + 17.1 = 181.39. Smin follows from the same triple, 200 - 150 = 50.
    EXPECT_EQ(c.Ymin, 181);  // of (200, 178, 150)
    EXPECT_EQ(c.Smin, 50);
    EXPECT_EQ(c.FLG, -1);
    EXPECT_FALSE(getCluster(&image, &bins, _CLUSTERINFO{100, 150, 120}, &c)) << "no point in the range";
}

TEST_F(ClusteringExports, JoiningRulesOnClusterLists) {
    const auto repair = Bind<void (*)(const int32_t*, ClusterList*)>("RepairBrokenClusters");
    const auto merge = Bind<void (*)(ClusterList*)>("MergeClusters");
    const auto repair2 = Bind<int (*)(int, int, const int32_t*, ClusterList*)>("RepairBrokenClustersIqvr2");
    const auto repair1 = Bind<void (*)(int, const int32_t*, ClusterList*)>("RepairBrokenClustersIqvr");
    const auto border = Bind<void (*)(const int32_t*, ClusterList*)>("BorderClusters");
    ASSERT_TRUE(repair && merge && repair2 && repair1 && border);
    int32_t flat[256] = {};

    // The gap from 70 to 72 is small enough to join. The next pair has the same gap and differs in
    // the first cluster, whose min of 20 keeps the two apart.
    ClusterList list = {{40, 70, 60}, {72, 90, 75}};
    repair(flat, &list);
    EXPECT_EQ(list, (ClusterList{{40, 90, 60}}));
    list = {{20, 70, 50}, {72, 90, 75}};
    repair(flat, &list);
    EXPECT_EQ(list, (ClusterList{{20, 70, 50}, {72, 90, 75}})) << "min below 32";

    // These overlap, 78 against 80, and the first rpr of 64 is just enough to merge; 63 below is
    // not.
    list = {{40, 80, 64}, {78, 99, 90}};
    merge(&list);
    EXPECT_EQ(list, (ClusterList{{40, 99, 64}}));
    list = {{40, 80, 63}, {78, 99, 90}};
    merge(&list);
    EXPECT_EQ(list.size(), 2u) << "rpr below 64";

    // Separation joining: the nearer neighbour takes the cluster, keeping the
    // rpr where the histogram is higher.
    int32_t h[256] = {};
    h[45] = 9;
    // The middle cluster is 2 away from the left one and 10 from the right, so it goes left. h[45]
    // = 9 beats h[30] = 0, which makes 45 the joined rpr.
    list = {{20, 40, 30}, {42, 50, 45}, {60, 80, 70}};
    EXPECT_EQ(repair2(1, 0, h, &list), 1);
    EXPECT_EQ(list, (ClusterList{{20, 50, 45}, {60, 80, 70}}));
    // Now the right neighbour overlaps, 52 against 55, and is nearer than the left at a distance
    // of 2. The flat histogram ties, and 47 stays.
    list = {{20, 40, 30}, {42, 55, 47}, {52, 70, 60}};
    EXPECT_EQ(repair2(1, 0, flat, &list), 1);
    EXPECT_EQ(list, (ClusterList{{20, 40, 30}, {42, 70, 47}}));
    // A gap of 20 is too wide to join, which the return value of 0 reports.
    list = {{20, 40, 30}, {60, 80, 70}};
    EXPECT_EQ(repair2(1, 0, flat, &list), 0);

    // At most three followers, or one for a cluster starting below 20.
    list = {{30, 40, 35}, {42, 50, 45}, {52, 60, 55}, {62, 70, 65}, {72, 80, 75}};
    repair1(0, flat, &list);
    EXPECT_EQ(list, (ClusterList{{30, 70, 35}, {72, 80, 75}}));
    list = {{10, 40, 35}, {42, 50, 45}, {52, 60, 55}};
    repair1(0, flat, &list);
    EXPECT_EQ(list, (ClusterList{{10, 50, 35}, {52, 60, 55}}));

    // The border goes into the valley; the later of two equal valleys wins.
    int32_t valley[256];
    for (int& v : valley) v = 50;
    valley[75] = 3;
    list = {{50, 80, 60}, {70, 100, 90}};
    border(valley, &list);
    EXPECT_EQ(list, (ClusterList{{50, 75, 60}, {76, 100, 90}}));
    valley[75] = 50;
    // With 75 back at 50, the overlap from 70 to 80 has two equal lows, at 72 and 78.
    valley[72] = valley[78] = 3;
    list = {{50, 80, 60}, {70, 100, 90}};
    border(valley, &list);
    EXPECT_EQ(list, (ClusterList{{50, 78, 60}, {79, 100, 90}}));
}

TEST_F(ClusteringExports, PixelTests) {
    const auto similar = Bind<bool (*)(const uint8_t*, const _CLUSTERINFORGB*)>("IsSimilarColor");
    const auto dark = Bind<bool (*)(const _CLUSTERINFORGB*)>("IsDarkCluster");
    const auto neighbours =
        Bind<bool (*)(const uint8_t*, int, int, int, int, int, const _CLUSTERINFORGB*)>("CheckNeighborColor");
    ASSERT_TRUE(similar && dark && neighbours);

    const _CLUSTERINFORGB reddish = Cluster(100, 250, 200, 100, 250, 150, 100, 250, 145);
    // No value lies outside the 100 to 250 ranges, so only the channel order can reject. The first
    // has green below blue, against the cluster's means, and still passes; the second has red
    // below green.
    const uint8_t keepsOrder[3] = {180, 130, 140}, loses[3] = {120, 130, 100};
    EXPECT_TRUE(similar(keepsOrder, &reddish)) << "only red against green is tested";
    EXPECT_FALSE(similar(loses, &reddish));

    const _CLUSTERINFORGB darkest = Cluster(0, 95, 50, 0, 95, 50, 0, 95, 50);
    const _CLUSTERINFORGB greenReaches96 = Cluster(0, 95, 50, 0, 96, 50, 0, 95, 50);
    EXPECT_TRUE(dark(&darkest));
    EXPECT_FALSE(dark(&greenReaches96));

    // A 3 x 3 image in the box but for one pixel.
    const _CLUSTERINFORGB box = Cluster(10, 20, 15, 10, 20, 15, 10, 20, 15);
    std::vector<uint8_t> img(27, 15);
    auto at = [&](int x, int y) { return img.data() + y * 9 + x * 3; };
    // Only green leaves the box, 99 against 10 to 20, so one channel is enough to fail a
    // neighbour.
    at(2, 2)[1] = 99;
    EXPECT_TRUE(neighbours(at(0, 0), 0, 0, 3, 3, 9, &box)) << "a corner tests three neighbours";
    EXPECT_FALSE(neighbours(at(1, 1), 1, 1, 3, 3, 9, &box));
    EXPECT_FALSE(neighbours(at(2, 1), 2, 1, 3, 3, 9, &box)) << "an edge pixel tests five";
    EXPECT_TRUE(neighbours(at(2, 2), 2, 2, 3, 3, 9, &box)) << "the pixel itself is not tested";
    // The pixel is outside the box and its array holds just three bytes, so a neighbour read would
    // run past it.
    const uint8_t alone[3] = {200, 0, 0};
    EXPECT_TRUE(neighbours(alone, 0, 0, 1, 1, 3, &box)) << "a 1 x 1 image has no neighbour";
}

}  // namespace
