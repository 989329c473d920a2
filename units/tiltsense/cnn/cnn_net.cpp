/*
 * Builds a feed-forward network from a parsed description and runs it over blobs kept by name in
 * the net's map. The Net constructor makes the layers in module order; each layer's constructor
 * looks up its blobs, loads its parameters and sizes its output, so a module can read only what
 * earlier modules made. From then on layers exchange data solely through those shared blobs, with
 * the data layer's blob as the entry point. Forward runs the other layers in order. After a blob
 * shape changes, Net::Reshape has to run before the next Forward.
 */
#include "cnn_net.h"

#include <cmath>
#include <cstring>

#include "cnn_kernels.h"

SgemmFunction gIPPShare_cblas_sgemm = nullptr;

namespace cnn {
namespace {

// The product through the bound primitive; without one (never in the unit,
// which refuses to start unbound) nothing is multiplied.
void Sgemm(int transB, int M, int N, int K, const float* A, int lda, const float* B, int ldb, float* C, int ldc) {
    // Alpha and beta are both 1, so the product is added to what C already holds. ConvLayer and
    // FullConnLayer rely on this and write their biases into C first.
    if (gIPPShare_cblas_sgemm)
        gIPPShare_cblas_sgemm(kCblasRowMajor, kCblasNoTrans, transB, M, N, K, 1.0f, A, lda, B, ldb, 1.0f, C, ldc);
}

// Runs before Reshape in the constructors, because the strides are divisors there.
void RequireWindow(const std::string& module, const WindowParams& w) {
    if (w.windowHeight < 1 || w.windowWidth < 1 || w.heightStride < 1 || w.widthStride < 1)
        RejectDescription(module, "window sizes and strides must be at least 1");
}

void RequireFilters(const std::string& module, int filters) {
    if (filters < 1) RejectDescription(module, "filters must be at least 1");
}

void LoadInto(CnnMatrix& m, const std::string& path) { LoadParameters(path, m.data, m.Count()); }

}  // namespace

// Reallocates only when the element count differs: 1x2x3x4 to 1x4x3x2 keeps the 24 floats and
// changes just the shape. Pointers taken from data do not survive a change of count.
void CnnMatrix::Resize(int n, int c, int h, int w) {
    const long count = static_cast<long>(n) * c * h * w;
    if (count != Count()) {
        delete[] data;
        // Cleared before the allocation, so that if new throws the destructor does not delete the
        // old array a second time.
        data = nullptr;
        data = new float[count];
    }
    num = n;
    channels = c;
    height = h;
    width = w;
}

// Inputs are resolved before outputs are created, so a layer cannot feed on a blob that it would
// itself be the first to make. An output name that already exists reuses that blob, which is how a
// layer works in place. The stored pointers are borrowed; the net's map owns the blobs.
Layer::Layer(const LayerParams& params, Net& net)
    : name(params.name), type(params.type), inputNames(params.inputs), outputNames(params.outputs) {
    for (const std::string& input : inputNames) {
        auto blob = net.blobs.find(input);
        if (blob == net.blobs.end()) RejectDescription(name, "no earlier module makes the input \"" + input + "\"");
        inputBlobs.push_back(blob->second.get());
    }
    for (const std::string& output : outputNames) {
        std::unique_ptr<CnnMatrix>& blob = net.blobs[output];
        if (!blob) blob = std::make_unique<CnnMatrix>();
        outputBlobs.push_back(blob.get());
    }
    if (outputBlobs.empty()) RejectDescription(name, "the layer has no output");
    if (type != "data" && inputBlobs.empty()) RejectDescription(name, "the layer has no input");
}

DataLayer::DataLayer(const DataLayerParams& p, Net& net)
    : Layer(p, net), channels(p.channels), height(p.height), width(p.width) {
    if (channels < 1 || height < 1 || width < 1) RejectDescription(name, "the input shape must be positive");
    // The batch starts at one sample.
    Out().Resize(1, channels, height, width);
}

ConvLayer::ConvLayer(const ConvLayerParams& p, Net& net)
    : Layer(p, net),
      windowHeight(p.windowHeight), windowWidth(p.windowWidth), heightStride(p.heightStride),
      widthStride(p.widthStride), paddingLeft(p.paddingLeft), paddingRight(p.paddingRight),
      paddingTop(p.paddingTop), paddingBottom(p.paddingBottom), filters(p.filters) {
    RequireWindow(name, p);
    RequireFilters(name, filters);
    // One filter's weights lie contiguously, so the array doubles as the row-major filters x K
    // matrix that Forward hands to Sgemm.
    weights.Resize(filters, In().channels, windowHeight, windowWidth);
    biases.Resize(1, 1, 1, filters);
    LoadInto(weights, p.weights);
    LoadInto(biases, p.biases);
    Reshape();
}

void ConvLayer::Reshape() {
    const CnnMatrix& in = In();
    // Integer division drops a last partial step: side 224, padding 1 + 1, window 3 and stride 2
    // give 223 / 2 + 1 = 112.
    const int outH = (in.height + paddingTop + paddingBottom - windowHeight) / heightStride + 1;
    const int outW = (in.width + paddingLeft + paddingRight - windowWidth) / widthStride + 1;
    Out().Resize(in.num, filters, outH, outW);
    columns.Resize(1, 1, in.channels * windowHeight * windowWidth, outH * outW);
}

// Turns the convolution into one matrix product per sample: weights (filters x K) times columns (K
// x plane), added to the biases. Row f of the result is output channel f, so no reordering
// follows. The columns array is scratch, refilled for each sample. Output is written before the
// input is read, so the two must be different blobs.
void ConvLayer::Forward() {
    const CnnMatrix& in = In();
    CnnMatrix& out = Out();
    const int plane = out.height * out.width;
    const int K = in.channels * windowHeight * windowWidth;
    for (int n = 0; n < in.num; ++n) {
        float* o = out.Sample(n);
        for (int f = 0; f < filters; ++f)
            for (int i = 0; i < plane; ++i) o[f * plane + i] = biases.data[f];
        ImageToCol(in.Sample(n), columns.data, in.channels, in.height, in.width, paddingLeft, paddingRight,
                   paddingTop, paddingBottom, windowHeight, windowWidth, heightStride, widthStride);
        Sgemm(kCblasNoTrans, filters, plane, K, weights.data, K, columns.data, plane, o, plane);
    }
}

PoolLayer::PoolLayer(const PoolLayerParams& p, Net& net)
    : Layer(p, net),
      windowHeight(p.windowHeight), windowWidth(p.windowWidth), heightStride(p.heightStride),
      widthStride(p.widthStride), paddingLeft(p.paddingLeft), paddingRight(p.paddingRight),
      paddingTop(p.paddingTop), paddingBottom(p.paddingBottom), poolType(p.poolType) {
    RequireWindow(name, p);
    Reshape();
}

// Side 224, window 3, stride 2 and no padding give 221 / 2 + 1 = 111.5, hence 112, where ConvLayer
// would get 111. The last window then reaches past the edge, and the kernels count only the pixels
// inside.
void PoolLayer::Reshape() {
    const CnnMatrix& in = In();
    // Pooling rounds up where convolution rounds down.
    const int outH = static_cast<int>(std::ceil(
        static_cast<float>(in.height + paddingTop + paddingBottom - windowHeight) / static_cast<float>(heightStride) +
        1.0f));
    const int outW = static_cast<int>(std::ceil(
        static_cast<float>(in.width + paddingLeft + paddingRight - windowWidth) / static_cast<float>(widthStride) +
        1.0f));
    Out().Resize(in.num, in.channels, outH, outW);
}

// Pools every channel of every sample as a separate plane. Right and bottom padding are not passed
// on: they act only through the output size set in Reshape. A type other than MAX or AVE leaves
// the output untouched.
void PoolLayer::Forward() {
    const CnnMatrix& in = In();
    CnnMatrix& out = Out();
    const bool max = poolType == "MAX";
    if (!max && poolType != "AVE") return;
    const long planes = static_cast<long>(in.num) * in.channels;
    const long inPlane = static_cast<long>(in.height) * in.width, outPlane = static_cast<long>(out.height) * out.width;
    for (long k = 0; k < planes; ++k) {
        auto pool = max ? MaxPooling : AveragePooling;
        pool(in.data + k * inPlane, out.data + k * outPlane, in.height, in.width, out.height, out.width,
             paddingLeft, paddingTop, windowHeight, windowWidth, heightStride, widthStride);
    }
}

FullConnLayer::FullConnLayer(const FullConnLayerParams& p, Net& net) : Layer(p, net), filters(p.filters) {
    RequireFilters(name, filters);
    const CnnMatrix& in = In();
    weights.Resize(1, 1, filters, in.channels * in.height * in.width);
    biases.Resize(1, 1, 1, filters);
    LoadInto(weights, p.weights);
    LoadInto(biases, p.biases);
    Reshape();
}

void FullConnLayer::Reshape() { Out().Resize(In().num, filters, 1, 1); }

// Handles the whole batch in one product, input (num x D) times the transpose of weights (filters
// x D). D must still equal the input size the weights were allocated for at construction.
void FullConnLayer::Forward() {
    const CnnMatrix& in = In();
    CnnMatrix& out = Out();
    const int D = in.channels * in.height * in.width;
    for (int n = 0; n < out.num; ++n) std::memcpy(out.Sample(n), biases.data, sizeof(float) * filters);
    Sgemm(kCblasTrans, out.num, filters, D, in.data, D, weights.data, D, out.data, filters);
}

namespace {

// Output takes the input's shape unless it is the input itself.
void ShapeLike(const CnnMatrix& in, CnnMatrix& out) {
    if (&in != &out) out.Resize(in.num, in.channels, in.height, in.width);
}

}  // namespace

NeuronLayer::NeuronLayer(const NeuronLayerParams& p, Net& net) : Layer(p, net), neuronType(p.neuronType) {
    Reshape();
}

void NeuronLayer::Reshape() { ShapeLike(In(), Out()); }

// Works element by element, so input and output may be the same blob. A sigmoid input of 0 gives 1
// / (1 + 1) = 0.5.
void NeuronLayer::Forward() {
    const CnnMatrix& in = In();
    float* out = Out().data;
    const long count = in.Count();
    if (neuronType == "RELU") {
        RectifyLinear(in.data, out, count);
    } else if (neuronType == "SIGMOID") {
        for (long i = 0; i < count; ++i) out[i] = 1.0f / (std::exp(-in.data[i]) + 1.0f);
    }
}

SoftmaxLayer::SoftmaxLayer(const LayerParams& p, Net& net) : Layer(p, net) { Reshape(); }

void SoftmaxLayer::Reshape() { ShapeLike(In(), Out()); }

// Normalises over all channels and pixels of a sample together. Working in place is fine, since
// the maximum is taken before the first write and x[i] is read before y[i] is set.
void SoftmaxLayer::Forward() {
    const CnnMatrix& in = In();
    CnnMatrix& out = Out();
    const long D = static_cast<long>(in.channels) * in.height * in.width;
    for (int n = 0; n < in.num; ++n) {
        const float* x = in.Sample(n);
        float* y = out.Sample(n);
        // An empty sample has no x[0] to start the maximum from.
        if (D == 0) continue;
        float m = x[0];
        for (long i = 1; i < D; ++i)
            if (x[i] > m) m = x[i];
        float sum = 0.0f;
        for (long i = 0; i < D; ++i) {
            // Subtracting the maximum makes the largest term exp(0) = 1, so large inputs cannot
            // overflow and the sum is not 0. Inputs 1000 and 1000 give 1 and 1, then 0.5 each.
            y[i] = std::exp(x[i] - m);
            sum += y[i];
        }
        for (long i = 0; i < D; ++i) y[i] /= sum;
    }
}

ConcatLayer::ConcatLayer(const LayerParams& p, Net& net) : Layer(p, net) { Reshape(); }

// Only channels are summed; the other dimensions come from the first input, and the remaining
// inputs must match them for the copies in Forward to fill the output exactly.
void ConcatLayer::Reshape() {
    int channels = 0;
    for (const CnnMatrix* in : inputBlobs) channels += in->channels;
    Out().Resize(In().num, channels, In().height, In().width);
}

// Samples are the outer loop because each output sample holds that sample's channels from all
// inputs side by side. Inputs of 2 and 3 channels at 4x4 contribute 32 and then 48 floats per
// sample.
void ConcatLayer::Forward() {
    CnnMatrix& out = Out();
    float* o = out.data;
    for (int n = 0; n < out.num; ++n)
        for (const CnnMatrix* in : inputBlobs) {
            const long size = static_cast<long>(in->channels) * in->height * in->width;
            std::memcpy(o, in->Sample(n), sizeof(float) * size);
            o += size;
        }
}

RotateLayer::RotateLayer(const LayerParams& p, Net& net) : Layer(p, net) { Reshape(); }

void RotateLayer::Reshape() {
    const CnnMatrix& in = In();
    Out().Resize(in.num, in.channels, in.height, in.width);
}

// Turns each plane by 180 degrees: with H = 2 and W = 3, dst[0] takes src[5]. Input and output
// must be different blobs, or the second half would read pixels already overwritten.
void RotateLayer::Forward() {
    const CnnMatrix& in = In();
    CnnMatrix& out = Out();
    const long planes = static_cast<long>(in.num) * in.channels;
    const int H = in.height, W = in.width;
    for (long k = 0; k < planes; ++k) {
        const float* src = in.data + k * H * W;
        float* dst = out.data + k * H * W;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) dst[y * W + x] = src[(H - 1 - y) * W + (W - 1 - x)];
    }
}

BatchNormLayer::BatchNormLayer(const BatchNormLayerParams& p, Net& net) : Layer(p, net), epsilon(p.epsilon) {
    const int C = In().channels;
    means.Resize(1, C, 1, 1);
    variances.Resize(1, C, 1, 1);
    nums.Resize(1, 1, 1, 1);
    LoadInto(means, p.means);
    LoadInto(variances, p.variances);
    LoadInto(nums, p.nums);
    Reshape();
}

void BatchNormLayer::Reshape() { ShapeLike(In(), Out()); }

// The stored means and variances are divided by the single value in nums before use. With mean 6,
// variance 8, s = 2 and epsilon taken as 0, an input of 7 becomes (7 - 3) / 2 = 2.
void BatchNormLayer::Forward() {
    const CnnMatrix& in = In();
    CnnMatrix& out = Out();
    const float s = nums.data[0];
    const long plane = static_cast<long>(in.height) * in.width;
    for (int n = 0; n < in.num; ++n)
        for (int c = 0; c < in.channels; ++c) {
            const float mean = means.data[c] / s;
            const float scale = std::sqrt(variances.data[c] / s + epsilon);
            const float* x = in.Sample(n) + c * plane;
            float* y = out.Sample(n) + c * plane;
            for (long i = 0; i < plane; ++i) y[i] = (x[i] - mean) / scale;
        }
}

Net::Net(const OptionsParser& parser) {
    // Module 0 is the parser's default module, not a layer, so layers[i] comes from module i + 1.
    for (int i = 1; i < parser.ModuleCount(); ++i) {
        std::unique_ptr<Layer> layer = GetLayer(parser, i);
        if (!layer) RejectDescription(parser.ModuleName(i), "the type is none of the nine layer types");
        if (layers.empty() && layer->type != "data") RejectDescription(layer->name, "the first layer is not data");
        layers.push_back(std::move(layer));
    }
    if (layers.empty()) RejectDescription(parser.defaultModuleName, "the description has no layer");
}

Net::~Net() {
    // Layers hold raw pointers into blobs and go first; the implicit member order would destroy
    // blobs before layers.
    layers.clear();
    blobs.clear();
}

namespace {

template <typename L, typename P>
std::unique_ptr<Layer> Make(const OptionsParser& parser, int index, Net& net) {
    P params;
    params.SetParams(parser, index);
    return std::make_unique<L>(params, net);
}

}  // namespace

// The layer is returned, not added to layers, but constructing it may already add its output blobs
// to this net.
std::unique_ptr<Layer> Net::GetLayer(const OptionsParser& parser, int index) {
    const std::string type = parser.GetString(parser.ModuleName(index), "type");
    if (type == "data") return Make<DataLayer, DataLayerParams>(parser, index, *this);
    if (type == "conv") return Make<ConvLayer, ConvLayerParams>(parser, index, *this);
    if (type == "pool") return Make<PoolLayer, PoolLayerParams>(parser, index, *this);
    if (type == "fc") return Make<FullConnLayer, FullConnLayerParams>(parser, index, *this);
    if (type == "neuron") return Make<NeuronLayer, NeuronLayerParams>(parser, index, *this);
    if (type == "softmax") return Make<SoftmaxLayer, LayerParams>(parser, index, *this);
    if (type == "concat") return Make<ConcatLayer, LayerParams>(parser, index, *this);
    if (type == "rotate") return Make<RotateLayer, LayerParams>(parser, index, *this);
    if (type == "batch_norm") return Make<BatchNormLayer, BatchNormLayerParams>(parser, index, *this);
    return nullptr;
}

// Goes front to back because each layer sizes its output from its input blob's current shape.
// Layer 0 is skipped: its blob sets the shape for the rest.
void Net::Reshape() {
    for (size_t i = 1; i < layers.size(); ++i) layers[i]->Reshape();
}

// Runs layers 1 to k inclusive; a k past the end stops at the last layer, and k below 1 runs
// nothing.
void Net::ForwardTo(int k) {
    for (int i = 1; i <= k && i < static_cast<int>(layers.size()); ++i) layers[i]->Forward();
}

void Net::Forward() { ForwardTo(static_cast<int>(layers.size()) - 1); }

}  // namespace cnn
