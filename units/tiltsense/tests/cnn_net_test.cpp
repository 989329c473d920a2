// Nets built from description and weight files, against direct loops.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cnn_net.h"
#include "cnn_test_files.h"
#include "sgemm_binding.h"

namespace cnn {
namespace {

using testing_support::TempDir;
using Floats = std::vector<float>;

// Uniform between -scale and scale, with a fixed seed so that a test sees the same weights and
// images on every run.
Floats RandomScaled(size_t n, unsigned seed, float scale = 0.5f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> v(-scale, scale);
    Floats out(n);
    for (float& x : out) x = v(rng);
    return out;
}

::testing::Environment* const kSgemm = ::testing::AddGlobalTestEnvironment(new testing_support::SgemmBinding);

// A test writes its weight files into dir_ and then calls Build. The returned net is local to the
// test body, so it is destroyed while dir_ and parser_ still exist.
class NetTest : public ::testing::Test {
protected:
    std::unique_ptr<Net> Build(const std::string& text) {
        dir_.Write("net.txt", text);
        // One test builds many nets with the same parser, so the modules of the previous
        // description must go first.
        parser_.Clear();
        // The descriptions give weight files by bare name, so the directory they were written to
        // is passed along.
        parser_.Parse(dir_.File("net.txt"), dir_.path());
        return std::make_unique<Net>(parser_);
    }

    TempDir dir_;
    OptionsParser parser_;
};

// The 1 x 32 x 32 input becomes 8 x 32 x 32 after the padded convolution, 8 x 16 x 16 after
// pooling, then 25 values. The RELU names conv1 as both input and output and so works in place.
const char* kSmallNet =
    "[data]\ntype=data\noutputs=data\nchannels=1\nheight=32\nwidth=32\n"
    "[conv1]\ntype=conv\ninputs=data\noutputs=conv1\nwindowSize=3\nwindowStride=1\npadding=1\nfilters=8\n"
    "weights=conv1_w\nbiases=conv1_b\n"
    "[relu1]\ntype=neuron\ninputs=conv1\noutputs=conv1\nneuronType=RELU\n"
    "[pool1]\ntype=pool\ninputs=conv1\noutputs=pool1\nwindowSize=2\nwindowStride=2\npoolType=MAX\n"
    "[fc]\ntype=fc\ninputs=pool1\noutputs=fc\nfilters=25\nweights=fc_w\nbiases=fc_b\n"
    "[prob]\ntype=softmax\ninputs=fc\noutputs=prob\n";

// The counts have to agree with kSmallNet: 8 filters of 3 x 3 on one channel, 8 biases, 25 outputs
// with 8 * 16 * 16 = 2048 weights each, and 25 biases. The reference reads the same arrays that
// Write puts into the files. The smaller scale for fcW keeps sums over 2048 products moderate.
struct SmallNetWeights {
    Floats convW = RandomScaled(8 * 9, 11), convB = RandomScaled(8, 12), fcW = RandomScaled(25 * 8 * 16 * 16, 13, 0.05f),
           fcB = RandomScaled(25, 14);
    void Write(const TempDir& dir) const {
        dir.WriteWeights("conv1_w", convW);
        dir.WriteWeights("conv1_b", convB);
        dir.WriteWeights("fc_w", fcW);
        dir.WriteWeights("fc_b", fcB);
    }
};

// The small net written as plain loops in double.
std::vector<double> SmallNetReference(const SmallNetWeights& w, const Floats& image) {
    std::vector<double> conv(8 * 32 * 32), pool(8 * 16 * 16), fc(25), out(25);
    for (int f = 0; f < 8; ++f)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                double s = w.convB[f];
                for (int ky = 0; ky < 3; ++ky)
                    for (int kx = 0; kx < 3; ++kx) {
                        // Padding of 1 puts the kernel's centre on (y, x). Positions outside the
                        // image are skipped, which equals adding zero.
                        int yy = y + ky - 1, xx = x + kx - 1;
                        if (yy >= 0 && yy < 32 && xx >= 0 && xx < 32) s += w.convW[f * 9 + ky * 3 + kx] * image[yy * 32 + xx];
                    }
                // The in-place RELU is folded into the store, so conv already holds what the
                // pooling reads.
                conv[(f * 32 + y) * 32 + x] = s > 0 ? s : 0;
            }
    for (int f = 0; f < 8; ++f)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                double m = -1e300;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) m = std::max(m, conv[(f * 32 + 2 * y + dy) * 32 + 2 * x + dx]);
                pool[(f * 16 + y) * 16 + x] = m;
            }
    double mx = -1e300, sum = 0;
    for (int k = 0; k < 25; ++k) {
        double s = w.fcB[k];
        // pool is laid out by channel, row and column, so i runs through it in the order the fully
        // connected weights expect.
        for (int i = 0; i < 8 * 256; ++i) s += w.fcW[k * 2048 + i] * pool[i];
        fc[k] = s;
        mx = std::max(mx, s);
    }
    // Subtracting the largest value first makes the largest exponential 1, so none can overflow;
    // the common factor cancels in the division by sum.
    for (int k = 0; k < 25; ++k) sum += (out[k] = std::exp(fc[k] - mx));
    for (double& v : out) v /= sum;
    return out;
}

TEST_F(NetTest, SmallNetMatchesDirectLoops) {
    SmallNetWeights w;
    w.Write(dir_);
    auto net = Build(kSmallNet);
    ASSERT_EQ(6u, net->layers.size());
    EXPECT_EQ(5u, net->blobs.size());  // the in-place RELU adds no blob
    CnnMatrix& out = *net->layers.back()->outputBlobs[0];
    EXPECT_EQ(1, out.num);
    EXPECT_EQ(25, out.channels);
    EXPECT_EQ(1, out.height);
    EXPECT_EQ(1, out.width);

    Floats image = RandomScaled(32 * 32, 21, 1.0f);
    // The data layer's output blob is the net's input: the test fills it directly and then calls
    // Forward.
    CnnMatrix& in = *net->layers[0]->outputBlobs[0];
    std::copy(image.begin(), image.end(), in.data);
    net->Forward();
    auto ref = SmallNetReference(w, image);
    double sum = 0;
    for (int k = 0; k < 25; ++k) {
        EXPECT_NEAR(ref[k], out.data[k], 1e-5) << k;
        sum += out.data[k];
    }
    EXPECT_NEAR(1.0, sum, 1e-5);
}

TEST_F(NetTest, BatchChanges) {
    SmallNetWeights w;
    w.Write(dir_);
    auto net = Build(kSmallNet);
    CnnMatrix& in = *net->layers[0]->outputBlobs[0];
    // Resize touches only the input blob. Reshape then carries the new batch size to the others,
    // and the samples are filled after that.
    in.Resize(4, 1, 32, 32);
    net->Reshape();
    for (auto& blob : net->blobs) EXPECT_EQ(4, blob.second->num) << blob.first;
    std::vector<Floats> images;
    for (int n = 0; n < 4; ++n) {
        // Each sample has its own seed, so a mix-up between samples would show against the
        // references.
        images.push_back(RandomScaled(32 * 32, 30 + n, 1.0f));
        std::copy(images[n].begin(), images[n].end(), in.Sample(n));
    }
    net->Forward();
    CnnMatrix& out = *net->layers.back()->outputBlobs[0];
    for (int n = 0; n < 4; ++n) {
        auto ref = SmallNetReference(w, images[n]);
        for (int k = 0; k < 25; ++k) EXPECT_NEAR(ref[k], out.Sample(n)[k], 1e-5) << n << " " << k;
    }
    // An empty batch is valid: after Reshape the blobs hold no elements, and Forward has to cope
    // with that.
    in.Resize(0, 1, 32, 32);
    net->Reshape();
    for (auto& blob : net->blobs) EXPECT_EQ(0, blob.second->Count()) << blob.first;
    net->Forward();  // nothing to do, nothing touched
}

TEST_F(NetTest, PoolRoundsUpConvRoundsDown) {
    // Weights of 1 and a bias of 0 turn the convolution into the plain sum of its window.
    dir_.WriteWeights("w", Floats(4, 1.0f));
    dir_.WriteWeights("b", Floats(1, 0.0f));
    auto net = Build(
        "[d]\ntype=data\noutputs=d\nchannels=1\nheight=5\nwidth=5\n"
        "[p]\ntype=pool\ninputs=d\noutputs=p\nwindowSize=2\nwindowStride=2\npoolType=AVE\n"
        "[c]\ntype=conv\ninputs=d\noutputs=c\nwindowSize=2\nwindowStride=2\nfilters=1\nweights=w\nbiases=b\n");
    const CnnMatrix& p = *net->blobs.at("p");
    const CnnMatrix& c = *net->blobs.at("c");
    // Both layers slide a window of 2 by 2 steps over 5 pixels, and (5 - 2) / 2 = 1.5. Pooling
    // rounds this up to 2 and has 3 positions; the convolution rounds down to 1 and has 2.
    EXPECT_EQ(3, p.height);
    EXPECT_EQ(3, p.width);
    EXPECT_EQ(2, c.height);
    EXPECT_EQ(2, c.width);
    CnnMatrix& in = *net->blobs.at("d");
    for (int i = 0; i < 25; ++i) in.data[i] = float(i);
    net->Forward();
    // The average is taken over real pixels only; dividing by the full window would give 6.
    EXPECT_EQ(24.0f, p.data[8]);  // the last window holds pixel (4, 4) only
    EXPECT_EQ(0.0f + 1 + 5 + 6, c.data[0]);
}

TEST_F(NetTest, RotateBatchNormSigmoidSoftmaxConcat) {
    // The stored means and variances are divided by nums: 2 / 2 = 1 and -4 / 2 = -2 for the means,
    // 8 / 2 = 4 and 18 / 2 = 9 for the variances.
    dir_.WriteWeights("means", {2.0f, -4.0f});
    dir_.WriteWeights("vars", {8.0f, 18.0f});
    dir_.WriteWeights("nums", {2.0f});
    auto net = Build(
        "[d]\ntype=data\noutputs=d\nchannels=2\nheight=2\nwidth=3\n"
        "[r]\ntype=rotate\ninputs=d\noutputs=r\n"
        "[bn]\ntype=batch_norm\ninputs=d\noutputs=bn\nmeans=means\nvariances=vars\nnums=nums\n"
        "[sg]\ntype=neuron\ninputs=d\noutputs=sg\nneuronType=SIGMOID\n"
        "[cat]\ntype=concat\ninputs=r;bn\noutputs=cat\n"
        "[sm]\ntype=softmax\ninputs=d\noutputs=sm\n");
    CnnMatrix& in = *net->blobs.at("d");
    // Channel 0 holds 1 to 6 and channel 1 is 1000 throughout, a value whose plain exponential
    // overflows even a double.
    Floats values{1, 2, 3, 4, 5, 6, 1000, 1000, 1000, 1000, 1000, 1000};
    std::copy(values.begin(), values.end(), in.data);
    net->Forward();
    const CnnMatrix& r = *net->blobs.at("r");
    // Rotation by half a turn reverses both rows and columns, which for one channel is the six
    // values read backwards.
    EXPECT_EQ((Floats{6, 5, 4, 3, 2, 1}), Floats(r.data, r.data + 6));
    const CnnMatrix& bn = *net->blobs.at("bn");
    // s = 2: channel 0 (x - 1) / sqrt(4 + 1e-5), channel 1 (x + 2) / sqrt(9 + 1e-5).
    EXPECT_NEAR((1 - 1) / std::sqrt(4 + 1e-5), bn.data[0], 1e-6);
    EXPECT_NEAR((6 - 1) / std::sqrt(4 + 1e-5), bn.data[5], 1e-6);
    EXPECT_NEAR((1000 + 2) / std::sqrt(9 + 1e-5), bn.data[6], 1e-3);
    const CnnMatrix& sg = *net->blobs.at("sg");
    EXPECT_NEAR(1 / (1 + std::exp(-2.0)), sg.data[1], 1e-6);
    const CnnMatrix& cat = *net->blobs.at("cat");
    EXPECT_EQ(4, cat.channels);
    EXPECT_EQ(6.0f, cat.data[0]);
    // r comes first in the input list and fills 2 channels of 6 values, so bn starts at index 12.
    EXPECT_EQ(bn.data[0], cat.data[12]);
    const CnnMatrix& sm = *net->blobs.at("sm");
    double sum = 0;
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(std::isfinite(sm.data[i]));
        sum += sm.data[i];
    }
    EXPECT_NEAR(1.0, sum, 1e-5);
    // The softmax runs over all 12 values of the sample, not channel by channel. Channel 0 lies at
    // least 994 below the maximum and vanishes, which leaves 1 / 6 for each of the six equal
    // values.
    for (int i = 6; i < 12; ++i) EXPECT_NEAR(1.0 / 6, sm.data[i], 1e-6);  // equal large inputs
}

TEST_F(NetTest, InvalidDescriptionsAndWeightFilesThrow55) {
    SmallNetWeights w;
    // The good weight files are in place first, so the cases that name them fail for their own
    // fault and not for a missing file.
    w.Write(dir_);
    const std::string data = "[data]\ntype=data\noutputs=data\nchannels=1\nheight=8\nwidth=8\n";
    // The two size cases rest on counts. The fully connected layer needs 2 * 64 = 128 weights and
    // fc_w holds 51200; the 4 x 4 convolution needs 8 * 16 = 128 and conv1_w holds 72.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"missing type", data + "[x]\ninputs=data\noutputs=x\n"},
        {"unknown type", data + "[x]\ntype=dropout\ninputs=data\noutputs=x\n"},
        {"input made by no earlier module", data + "[x]\ntype=softmax\ninputs=later\noutputs=x\n"},
        {"window below 1", data + "[x]\ntype=pool\ninputs=data\noutputs=x\nwindowSize=0\nwindowStride=1\npoolType=MAX\n"},
        {"stride below 1", data + "[x]\ntype=pool\ninputs=data\noutputs=x\nwindowSize=2\npoolType=MAX\n"},
        {"first layer not data", "[x]\ntype=softmax\ninputs=data\noutputs=x\n" + data},
        {"no layer", "weightDir=/x\n"},
        {"data without width", "[data]\ntype=data\noutputs=data\nchannels=1\nheight=8\n"},
        {"fc with no filters", data + "[c]\ntype=fc\ninputs=data\noutputs=c\nfilters=0\nweights=fc_w\nbiases=fc_b\n"},
        {"conv without filters",
         data + "[c]\ntype=conv\ninputs=data\noutputs=c\nwindowSize=3\nwindowStride=1\nweights=conv1_w\n"},
        {"missing weight file", data + "[c]\ntype=fc\ninputs=data\noutputs=c\nfilters=2\nweights=none\nbiases=fc_b\n"},
        {"long weight file", data + "[c]\ntype=fc\ninputs=data\noutputs=c\nfilters=2\nweights=fc_w\nbiases=fc_b\n"},
        {"short weight file",
         data + "[c]\ntype=conv\ninputs=data\noutputs=c\nwindowSize=4\nwindowStride=1\nfilters=8\nweights=conv1_w\n"
                "biases=conv1_b\n"},
        {"biases not named", data + "[c]\ntype=conv\ninputs=data\noutputs=c\nwindowSize=3\nwindowStride=1\n"
                                    "filters=8\nweights=conv1_w\n"},
    };
    for (const Case& c : cases) {
        try {
            Build(c.text);
            // Reached only when Build returns without throwing.
            ADD_FAILURE() << c.name << ": built";
        } catch (int code) {
            // The error is a bare int. An exception of another type is not caught here and fails
            // the test by itself.
            EXPECT_EQ(55, code) << c.name;
        }
    }
}

}  // namespace
}  // namespace cnn
