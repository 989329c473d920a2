// Layers of the orientation unit's network and the net that chains them
// through named blobs. Convolution and full connection multiply through
// gIPPShare_cblas_sgemm, which the unit binds to libcvbridge at start-up.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cnn_options.h"

// C = alpha op(A) op(B) + beta C with CBLAS conventions (row-major 101,
// no transpose 111, transpose 112).
using SgemmFunction = void (*)(int order, int transA, int transB, int M, int N, int K, float alpha, const float* A,
                               int lda, const float* B, int ldb, float beta, float* C, int ldc);
extern SgemmFunction gIPPShare_cblas_sgemm;

namespace cnn {

constexpr int kCblasRowMajor = 101;
constexpr int kCblasNoTrans = 111;
constexpr int kCblasTrans = 112;

// A blob: num x channels x height x width floats, element (n, c, y, x) at
// ((n channels + c) height + y) width + x.
struct CnnMatrix {
    int num = 0;
    int channels = 0;
    int height = 0;
    int width = 0;
    float* data = nullptr;

    CnnMatrix() = default;
    CnnMatrix(const CnnMatrix&) = delete;
    CnnMatrix& operator=(const CnnMatrix&) = delete;
    ~CnnMatrix() { delete[] data; }

    long Count() const { return static_cast<long>(num) * channels * height * width; }
    // Keeps the array (and its values) when the element count stays; a new,
    // uninitialised one otherwise.
    void Resize(int n, int c, int h, int w);
    float* Sample(int n) const { return data + static_cast<long>(n) * channels * height * width; }
};

class Net;

class Layer {
public:
    Layer(const LayerParams& params, Net& net);
    virtual ~Layer() = default;
    virtual void Reshape() = 0;
    virtual void Forward() = 0;

    std::string name;
    std::string type;
    std::vector<std::string> inputNames;
    std::vector<std::string> outputNames;
    std::vector<CnnMatrix*> inputBlobs;
    std::vector<CnnMatrix*> outputBlobs;

protected:
    CnnMatrix& In() const { return *inputBlobs[0]; }
    CnnMatrix& Out() const { return *outputBlobs[0]; }
};

class DataLayer : public Layer {
public:
    DataLayer(const DataLayerParams& params, Net& net);
    void Reshape() override {}
    void Forward() override {}
    int channels, height, width;
};

class ConvLayer : public Layer {
public:
    ConvLayer(const ConvLayerParams& params, Net& net);
    void Reshape() override;
    void Forward() override;
    int windowHeight, windowWidth, heightStride, widthStride;
    int paddingLeft, paddingRight, paddingTop, paddingBottom;
    int filters;
    CnnMatrix weights, biases, columns;
};

class PoolLayer : public Layer {
public:
    PoolLayer(const PoolLayerParams& params, Net& net);
    void Reshape() override;
    void Forward() override;
    int windowHeight, windowWidth, heightStride, widthStride;
    int paddingLeft, paddingRight, paddingTop, paddingBottom;
    std::string poolType;
};

class FullConnLayer : public Layer {
public:
    FullConnLayer(const FullConnLayerParams& params, Net& net);
    void Reshape() override;
    void Forward() override;
    int filters;
    CnnMatrix weights, biases;
};

class NeuronLayer : public Layer {
public:
    NeuronLayer(const NeuronLayerParams& params, Net& net);
    void Reshape() override;
    void Forward() override;
    std::string neuronType;
};

class SoftmaxLayer : public Layer {
public:
    SoftmaxLayer(const LayerParams& params, Net& net);
    void Reshape() override;
    void Forward() override;
};

class ConcatLayer : public Layer {
public:
    ConcatLayer(const LayerParams& params, Net& net);
    void Reshape() override;
    void Forward() override;
};

class RotateLayer : public Layer {
public:
    RotateLayer(const LayerParams& params, Net& net);
    void Reshape() override;
    void Forward() override;
};

class BatchNormLayer : public Layer {
public:
    BatchNormLayer(const BatchNormLayerParams& params, Net& net);
    void Reshape() override;
    void Forward() override;
    float epsilon;
    CnnMatrix means, variances, nums;
};

// Built from a parsed description: one layer per module after "global".
// A description that cannot make a working net throws 55 (logged).
class Net {
public:
    explicit Net(const OptionsParser& parser);
    ~Net();
    Net(const Net&) = delete;
    Net& operator=(const Net&) = delete;

    // The layer of module `index`; null for an unknown type.
    std::unique_ptr<Layer> GetLayer(const OptionsParser& parser, int index);
    void Reshape();
    void ForwardTo(int k);
    void Forward();

    std::vector<std::unique_ptr<Layer>> layers;
    std::map<std::string, std::unique_ptr<CnnMatrix>> blobs;
};

}  // namespace cnn
