// The exported names of libtiltsense3.
#include <cstdint>

#include "color_analysis.h"
#include "color_smoothing.h"
#include "device_param_ini.h"
#include "histogram_clustering.h"
#include "network_orientation.h"
#include "pixel_tests.h"
#include "tiltsense_unit.h"

// Gives the library its C entry points, thin wrappers over tiltsense::unit and backsoften. The
// dynamic loader runs the constructor when it maps the library and the destructor when it lets it
// go; the page entry between the two relies on the engines that start-up built. Wrappers with a
// try block turn an exception into a result code or drop it, so that it does not cross the C
// boundary. The clustering wrappers take pointers where the C++ functions take references, and
// test those pointers before dereferencing them.
#define TILTSENSE_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
// The script categories of the vote's histogram, filled at start-up.
__attribute__((visibility("default"))) const char* CATEGORY[25] = {};
}

// The category names are copied first, so CATEGORY is filled even when start-up fails. The loader
// ignores what a constructor returns; the code reaches a caller that invokes this by name. After a
// failed start gOcrEngine is null and the page entry answers kBadRequest.
TILTSENSE_EXPORT __attribute__((constructor)) int InitializeTiltSense() {
    for (int i = 0; i < 25; ++i) CATEGORY[i] = tiltsense::CATEGORY[i];
    try {
        return tiltsense::unit::StartUp();
    } catch (const std::bad_alloc&) {
        return tiltsense::unit::kNoMemory;
    } catch (...) {
        return tiltsense::unit::kNoEngines;
    }
}

// A call by name before the loader's own is harmless: ShutDown returns at once when gInitialized
// is 0.
TILTSENSE_EXPORT __attribute__((destructor)) int FinalizeTiltSense() {
    try {
        return tiltsense::unit::ShutDown();
    } catch (...) {
        return 0;
    }
}

// Needs no try block, as ProcessTiltSense turns exceptions into codes itself. `out` must have room
// for two ints: the direction, then the category.
TILTSENSE_EXPORT int I3ipIpunitProcess_TiltSense(_HX5IMG* in, int* out) {
    return tiltsense::unit::ProcessTiltSense(in, out);
}

// The outputs are tested for null here, while iniPath and section are handed on as they come. With
// no return value, an exception simply ends the call.
TILTSENSE_EXPORT void GetDeviceParam(char* iniPath, char* section, int* mode, int* params, int* table) {
    if (!mode || !params || !table) return;
    try {
        tiltsense::unit::ReadDeviceParam(iniPath, section, mode, params, table);
    } catch (...) {
    }
}

// The colour clustering compiled into the unit, under its own names.
TILTSENSE_EXPORT int i3ColorSmoothing(I3ipImageInfo* in, int level, bool mode, bool bIqvr, int Binsens,
                                      I3ipImageInfo* out) {
    // Runs CheckedColorSmoothing, the same routine CleanUp uses for cards; the export
    // ColorSmoothing below runs the function of its own name instead.
    try {
        return backsoften::CheckedColorSmoothing(in, level, mode, bIqvr, Binsens, out);
    } catch (...) {
        return backsoften::kSmoothingOutOfMemory;
    }
}

TILTSENSE_EXPORT int ColorSmoothing(I3ipImageInfo* in, int level, bool mode, bool bIqvr, int Binsens,
                                    I3ipImageInfo* out) {
    try {
        return backsoften::ColorSmoothing(in, level, mode, bIqvr, Binsens, out);
    } catch (...) {
        return backsoften::kSmoothingOutOfMemory;
    }
}

TILTSENSE_EXPORT void SmoothHistogram(const int32_t* source, int32_t* smoothed) {
    backsoften::SmoothHistogram(source, smoothed);
}
TILTSENSE_EXPORT void MarkPeaks(const int32_t* histogram, int count, uint8_t* marks) {
    backsoften::MarkPeaks(histogram, count, marks);
}
TILTSENSE_EXPORT void MergePeaks(uint8_t* marks, int count) { backsoften::MergePeaks(marks, count); }
TILTSENSE_EXPORT int GetClusterMinLevel(const int32_t* histogram, int peak, int margin) {
    return backsoften::GetClusterMinLevel(histogram, peak, margin);
}
TILTSENSE_EXPORT int GetClusterMaxLevel(const int32_t* histogram, int peak, int margin) {
    return backsoften::GetClusterMaxLevel(histogram, peak, margin);
}
TILTSENSE_EXPORT void ModifyClusterInfo(_CLUSTERINFO* cluster, int level) {
    backsoften::ModifyClusterInfo(cluster, level);
}
TILTSENSE_EXPORT uint8_t CheckFlags5x5(const uint8_t* position, int stride) {
    return backsoften::CheckFlags5x5(position, stride);
}

// The clustering steps that work on the analysis's own lists: the 256 point
// bins of one level (backsoften::PointBins) and a cluster list
// (backsoften::ClusterList). Callers build them with the same C++ library.
TILTSENSE_EXPORT void GetDensity(const backsoften::PointBins* bins, int32_t* histogram) {
    // The test must come before `*bins`: forming a reference from a null pointer is undefined
    // behaviour.
    if (!bins || !histogram) return;
    backsoften::GetDensity(*bins, histogram);
}
TILTSENSE_EXPORT bool GetClusterInfoRGB(const I3ipImageInfo* image, const backsoften::PointBins* bins,
                                        _CLUSTERINFO range, _CLUSTERINFORGB* cluster) {
    if (!image || !bins || !cluster) return false;
    return backsoften::GetClusterInfoRGB(image, *bins, range, cluster);
}
TILTSENSE_EXPORT void BorderClusters(const int32_t* histogram, backsoften::ClusterList* clusters) {
    if (histogram && clusters) backsoften::BorderClusters(histogram, *clusters);
}
TILTSENSE_EXPORT void RepairBrokenClusters(const int32_t* histogram, backsoften::ClusterList* clusters) {
    // The list is tested because it is dereferenced here; the histogram travels on as a pointer,
    // null included.
    if (clusters) backsoften::RepairBrokenClusters(histogram, *clusters);
}
TILTSENSE_EXPORT void RepairBrokenClustersIqvr(int level, const int32_t* histogram,
                                               backsoften::ClusterList* clusters) {
    if (histogram && clusters) backsoften::RepairBrokenClustersIqvr(level, histogram, *clusters);
}
TILTSENSE_EXPORT int RepairBrokenClustersIqvr2(int pass, int level, const int32_t* histogram,
                                               backsoften::ClusterList* clusters) {
    // A null argument gives 0 without running the pass.
    if (!histogram || !clusters) return 0;
    return backsoften::RepairBrokenClustersIqvr2(pass, level, histogram, *clusters);
}
TILTSENSE_EXPORT void MergeClusters(backsoften::ClusterList* clusters) {
    if (clusters) backsoften::MergeClusters(*clusters);
}
TILTSENSE_EXPORT bool IsSimilarColor(const uint8_t* pixel, const _CLUSTERINFORGB* cluster) {
    // The && chain stops at the first null pointer, so a missing pixel or cluster reads as "not
    // similar".
    return pixel && cluster && backsoften::IsSimilarColor(pixel, *cluster);
}
TILTSENSE_EXPORT bool IsDarkCluster(const _CLUSTERINFORGB* cluster) {
    return cluster && backsoften::IsDarkCluster(*cluster);
}
TILTSENSE_EXPORT bool CheckNeighborColor(const uint8_t* pixel, int x, int y, int width, int height, int bytesPerLine,
                                         const _CLUSTERINFORGB* cluster) {
    return pixel && cluster &&
           backsoften::CheckNeighborColor(pixel, x, y, width, height, bytesPerLine, *cluster);
}
