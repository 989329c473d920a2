// A forward pass of a network of the size the orientation unit's line
// classifier can afford: 1 x 21 x 81 windows, two convolution and pooling
// stages, fc 64, fc 25.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "cnn_net.h"
#include "loader/dravo_dlopen.h"

namespace {

// The filter counts and window sizes here fix the lengths of the weight files that the BudgetNet
// constructor writes, so a change to one needs the same change in the other. The three RELU layers
// name one blob as both input and output.
const char* kBudgetNet =
    "[data]\ntype=data\noutputs=data\nchannels=1\nheight=21\nwidth=81\n"
    "[conv1]\ntype=conv\ninputs=data\noutputs=conv1\nwindowSize=3\nwindowStride=1\npadding=1\nfilters=8\n"
    "weights=conv1_w\nbiases=conv1_b\n"
    "[relu1]\ntype=neuron\ninputs=conv1\noutputs=conv1\nneuronType=RELU\n"
    "[pool1]\ntype=pool\ninputs=conv1\noutputs=pool1\nwindowSize=2\nwindowStride=2\npoolType=MAX\n"
    "[conv2]\ntype=conv\ninputs=pool1\noutputs=conv2\nwindowSize=3\nwindowStride=1\npadding=1\nfilters=16\n"
    "weights=conv2_w\nbiases=conv2_b\n"
    "[relu2]\ntype=neuron\ninputs=conv2\noutputs=conv2\nneuronType=RELU\n"
    "[pool2]\ntype=pool\ninputs=conv2\noutputs=pool2\nwindowSize=2\nwindowStride=2\npoolType=MAX\n"
    "[fc1]\ntype=fc\ninputs=pool2\noutputs=fc1\nfilters=64\nweights=fc1_w\nbiases=fc1_b\n"
    "[relu3]\ntype=neuron\ninputs=fc1\noutputs=fc1\nneuronType=RELU\n"
    "[fc2]\ntype=fc\ninputs=fc1\noutputs=fc2\nfilters=25\nweights=fc2_w\nbiases=fc2_b\n"
    "[prob]\ntype=softmax\ninputs=fc2\noutputs=prob\n";

// Writes a 4-byte count followed by that many raw floats in native byte order. The generator comes
// by reference, so successive files continue one random sequence instead of repeating the same
// values.
void WriteWeights(const std::string& path, size_t count, std::mt19937& rng) {
    std::uniform_real_distribution<float> value(-0.1f, 0.1f);
    std::vector<float> values(count);
    for (float& v : values) v = value(rng);
    std::ofstream out(path, std::ios::binary);
    const int32_t header = static_cast<int32_t>(count);
    out.write(reinterpret_cast<const char*>(&header), 4);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(4 * count));
}

// The budget net in a temporary folder, built and bound to libcvbridge's
// product.
class BudgetNet {
public:
    BudgetNet() {
        // mkdtemp replaces the trailing X characters in place, so the name has to be a writable
        // array and not a string literal.
        char name[] = "/tmp/tiltsense_cnn_benchXXXXXX";
        dir_ = mkdtemp(name);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before Parse reads it.
        std::ofstream(dir_ + "/net.txt") << kBudgetNet;
        std::mt19937 rng(7);
        WriteWeights(dir_ + "/conv1_w", 8 * 9, rng);
        WriteWeights(dir_ + "/conv1_b", 8, rng);
        WriteWeights(dir_ + "/conv2_w", 16 * 8 * 9, rng);
        WriteWeights(dir_ + "/conv2_b", 16, rng);
        // Each of the 16 maps reaches fc1 as 6 x 21 values: the padded convolutions keep the size,
        // and halving twice with rounding up takes 21 to 11 to 6 and 81 to 41 to 21.
        WriteWeights(dir_ + "/fc1_w", 64 * 16 * 6 * 21, rng);
        WriteWeights(dir_ + "/fc1_b", 64, rng);
        WriteWeights(dir_ + "/fc2_w", 25 * 64, rng);
        WriteWeights(dir_ + "/fc2_b", 25, rng);
        library_ = dravo::OpenLibrary(CVBRIDGE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library_) dravo::BindSymbol(library_, "OPCV_cblas_sgemm", gIPPShare_cblas_sgemm);
        cnn::OptionsParser parser;
        parser.Parse(dir_ + "/net.txt", dir_);
        net = std::make_unique<cnn::Net>(parser);
    }
    ~BudgetNet() {
        // The net goes first, while the multiply routine is still loaded; the global pointer is
        // then cleared before dlclose, so it never points into an unloaded library.
        net.reset();
        gIPPShare_cblas_sgemm = nullptr;
        if (library_) dlclose(library_);
        // With an error code, a folder that cannot be removed does not throw a filesystem error
        // out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    bool Bound() const { return gIPPShare_cblas_sgemm != nullptr; }

    std::unique_ptr<cnn::Net> net;

private:
    std::string dir_;
    void* library_ = nullptr;
};

void BM_BudgetNetForward(benchmark::State& state) {
    BudgetNet budget;
    if (!budget.Bound()) {
        state.SkipWithError("libcvbridge's product is not bound");
        return;
    }
    const int batch = static_cast<int>(state.range(0));
    cnn::CnnMatrix& in = *budget.net->layers[0]->outputBlobs[0];
    // Sizing comes before the fill loop, whose bound is the blob's count for the whole batch. All
    // of this setup stays outside the timed loop.
    in.Resize(batch, 1, 21, 81);
    budget.net->Reshape();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pixel(-128.0f, 127.0f);
    for (long i = 0; i < in.Count(); ++i) in.data[i] = pixel(rng);
    for (auto _ : state) {
        budget.net->Forward();
        benchmark::DoNotOptimize(budget.net->layers.back()->outputBlobs[0]->data);
    }
    // Time per window, the unit the line classifier budgets with.
    state.counters["us_per_window"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * batch, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The argument is the batch size. The main time column covers a whole Forward call, while the
// counter divides by windows: 1000 iterations at batch 6 count as 6000.
BENCHMARK(BM_BudgetNetForward)->Arg(1)->Arg(6)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
