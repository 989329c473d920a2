// The face of the network engine: a batch of windows in, per window the
// (class, score) pairs of the last layer out, best first. All
// classification of the process runs under one mutex.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cnn_net.h"
#include "cnn_options.h"
#include "molb_mat.h"

namespace cnn {

// The process-wide lock every classification holds.
extern std::mutex mutex;

// Copies an interleaved matrix into the planar input of one sample.
class Normalizer {
public:
    virtual void Normalize(const molb::CMat<unsigned char>& source, float* destination, int channels, int height,
                           int width);
    virtual void Normalize(const molb::CMat<float>& source, float* destination, int channels, int height, int width);
};

class LinearNormalizer : public Normalizer {
public:
    using Normalizer::Normalize;
    void Normalize(const molb::CMat<unsigned char>& source, float* destination, int channels, int height,
                   int width) override;
    float scale = 1.0f;
    float offset = 0.0f;
};

class MeanSubNormalizer : public Normalizer {
public:
    using Normalizer::Normalize;
    void Normalize(const molb::CMat<unsigned char>& source, float* destination, int channels, int height,
                   int width) override;
};

class CharNormalizer : public Normalizer {
public:
    using Normalizer::Normalize;
    void Normalize(const molb::CMat<unsigned char>&, float*, int, int, int) override {}
};

using ClassScore = std::pair<int, float>;

struct PairComparator {
    bool operator()(const ClassScore& a, const ClassScore& b) const { return a.second > b.second; }
};

class Classifier {
public:
    explicit Classifier(const OptionsParser& parser);
    // Throws 55 for a missing or invalid description or weight file.
    Classifier(const std::string& descriptionFile, std::string weightDir);
    ~Classifier();
    Classifier(const Classifier&) = delete;
    Classifier& operator=(const Classifier&) = delete;

    void Init(const OptionsParser& parser);
    void SetBatchNumber(int n);
    std::vector<std::vector<ClassScore>>& ClassifyPrefilled();
    // Windows smaller than the input shape are refused (std::invalid_argument).
    std::vector<std::vector<ClassScore>>& Classify(const std::vector<molb::CMat<float>>& images);
    std::vector<ClassScore>& Classify(const molb::CMat<float>& image);

    int ClassCount() const;
    CnnMatrix& InputBlob() const { return *net->layers[0]->outputBlobs[0]; }

    OptionsParser parser;
    Net* net = nullptr;
    int channels = 0;
    int height = 0;
    int width = 0;
    Normalizer* normalizer = nullptr;
    std::vector<std::vector<ClassScore>> results;
};

}  // namespace cnn
