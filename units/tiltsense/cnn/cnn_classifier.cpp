/*
 * Runs a neural network over a batch of image windows and ranks the classes of each. Init builds
 * the net and takes the input shape from its first layer. Classify checks the windows, then under
 * the process-wide mutex sets the batch size, lets a normalizer write each interleaved window into
 * its planar slot of the input blob, and hands over to ClassifyPrefilled, which runs the layers
 * and sorts the scores.
 */
#include "cnn_classifier.h"

#include <algorithm>
#include <stdexcept>

namespace cnn {

std::mutex mutex;

namespace {

// Plane by plane, so that a one-channel row is a run the compiler puts in
// lanes.
template <typename T, typename Convert>
void ToPlanar(const molb::CMat<T>& source, float* destination, int channels, int height, int width,
              Convert convert) {
    for (int c = 0; c < channels; ++c)
        for (int y = 0; y < height; ++y) {
            // Rows are found by the source's own step, in elements, so they may be longer than the
            // part copied.
            const T* row = source.data + static_cast<long>(y) * source.step + c;
            // For planes of 4 x 5, channel 1, row 2 starts at (1 * 4 + 2) * 5 = 30.
            float* out = destination + (static_cast<long>(c) * height + y) * width;
            if (channels == 1) {
                for (int x = 0; x < width; ++x) out[x] = convert(row[x]);
                continue;
            }
            for (int x = 0; x < width; ++x) out[x] = convert(row[static_cast<long>(x) * channels]);
        }
}

}  // namespace

void Normalizer::Normalize(const molb::CMat<unsigned char>& source, float* destination, int channels, int height,
                           int width) {
    ToPlanar(source, destination, channels, height, width, [](unsigned char v) { return static_cast<float>(v); });
}

void Normalizer::Normalize(const molb::CMat<float>& source, float* destination, int channels, int height,
                           int width) {
    // Classify reaches this overload, as its windows hold floats.
    ToPlanar(source, destination, channels, height, width, [](float v) { return v; });
}

void LinearNormalizer::Normalize(const molb::CMat<unsigned char>& source, float* destination, int channels,
                                 int height, int width) {
    Normalizer::Normalize(source, destination, channels, height, width);
    for (long i = 0; i < static_cast<long>(channels) * height * width; ++i)
        destination[i] = destination[i] * scale + offset;
}

void MeanSubNormalizer::Normalize(const molb::CMat<unsigned char>& source, float* destination, int channels,
                                  int height, int width) {
    const std::vector<double> mean = source.Mean();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                destination[(c * height + y) * width + x] = static_cast<float>(
                    source.data[static_cast<long>(y) * source.step + static_cast<long>(x) * channels + c] -
                    mean[c]);
}

Classifier::Classifier(const OptionsParser& description) { Init(description); }

// Fills the member parser and builds from it; the other constructor leaves that member at its
// default.
Classifier::Classifier(const std::string& descriptionFile, std::string weightDir) {
    parser.Parse(descriptionFile, std::move(weightDir));
    Init(parser);
}

// The net alone is owned here; a normalizer stays with whoever set it.
Classifier::~Classifier() { delete net; }

void Classifier::Init(const OptionsParser& description) {
    // The new net is complete and its shape read before the old one is deleted, so a throwing
    // build leaves the classifier as it was.
    std::unique_ptr<Net> built(new Net(description));
    const CnnMatrix& input = *built->layers[0]->outputBlobs[0];
    channels = input.channels;
    height = input.height;
    width = input.width;
    delete net;
    net = built.release();
}

int Classifier::ClassCount() const {
    const CnnMatrix& out = *net->layers.back()->outputBlobs[0];
    return out.channels * out.height * out.width;
}

void Classifier::SetBatchNumber(int n) {
    CnnMatrix& input = InputBlob();
    if (n == input.num) return;
    // The input blob gets its new size first, so that Reshape can work from it.
    input.Resize(n, channels, height, width);
    net->Reshape();
}

// Takes no lock: Classify calls it with the mutex held, and std::mutex is not recursive. The
// returned lists belong to the classifier and are overwritten by the next run.
std::vector<std::vector<ClassScore>>& Classifier::ClassifyPrefilled() {
    for (auto& layer : net->layers) layer->Forward();
    const CnnMatrix& out = *net->layers.back()->outputBlobs[0];
    results.resize(out.num);
    for (int s = 0; s < out.num; ++s) {
        std::vector<ClassScore>& list = results[s];
        list.resize(out.channels);
        // Sample s starts at s * channels, which presumes one value per channel in the last layer.
        // The class number is stored with its score because sorting moves the entries.
        for (int k = 0; k < out.channels; ++k) list[k] = ClassScore(k, out.data[s * out.channels + k]);
        // Stable: equal scores keep the lower class first.
        std::stable_sort(list.begin(), list.end(), PairComparator());
    }
    return results;
}

std::vector<std::vector<ClassScore>>& Classifier::Classify(const std::vector<molb::CMat<float>>& images) {
    // Checked before the lock and the resize, so a refused batch changes nothing; the copy reads
    // the full input height and width from each window.
    for (const molb::CMat<float>& image : images)
        if (image.rows < height || image.cols < width || image.channels < channels)
            throw std::invalid_argument("cnn::Classifier: window smaller than the network input");
    std::lock_guard<std::mutex> lock(mutex);
    SetBatchNumber(static_cast<int>(images.size()));
    Normalizer plain;
    Normalizer& use = normalizer ? *normalizer : plain;
    const long sample = static_cast<long>(channels) * height * width;
    // Window k fills its own slot: with a 1 x 32 x 32 input, window 2 starts at float 2048.
    for (size_t k = 0; k < images.size(); ++k)
        use.Normalize(images[k], InputBlob().data + k * sample, channels, height, width);
    return ClassifyPrefilled();
}

std::vector<ClassScore>& Classifier::Classify(const molb::CMat<float>& image) {
    // The temporary vector ends with this statement, but the reference stays valid because it
    // points into results.
    return Classify(std::vector<molb::CMat<float>>{image})[0];
}

}  // namespace cnn
