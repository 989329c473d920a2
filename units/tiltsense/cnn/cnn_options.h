// Network descriptions: an ini-like text of modules ("[name]" lines) holding
// key=value options, the typed parameter records a layer is built from, and
// the binary weight files (a 4-byte header, then float32 values).
//
// Quirks kept on purpose: blanks, tabs and line feeds vanish everywhere in a
// line (also inside values); only whole lines are comments; a carriage
// return stays, so a "[name]" line of a CRLF file is not a section; a later
// duplicate key or section wins.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cnn {

// The value every description or weight file failure throws.
constexpr int kFileError = 55;

using OptionSet = std::map<std::string, std::string>;

class OptionsParser {
public:
    OptionsParser();
    ~OptionsParser();

    void Clear();
    void Parse(const std::vector<std::string>& lines);
    // Reads the file with a first line "weightDir=<weightDir>"; throws 55
    // (parser unchanged) when it cannot be opened.
    void Parse(const std::string& fileName, std::string weightDir);

    bool IsModuleExisted(const std::string& name) const;
    bool IsOptionExisted(const std::string& module, const std::string& key) const;
    bool IsOptionExisted(const std::string& key) const;
    bool IsOptionExisted(int index, const std::string& key) const;

    // Module and key must exist: callers check first or treat the key as
    // required (a missing one throws 55, logged with module and key).
    template <typename T>
    T GetOption(const std::string& module, const std::string& key) const;
    const std::string& GetString(const std::string& module, const std::string& key) const;

    std::vector<std::string> GetList(const std::string& module, const std::string& key) const;

    const std::string& ModuleName(int index) const { return moduleNames.at(index); }
    int ModuleCount() const { return static_cast<int>(moduleNames.size()); }

    std::string defaultModuleName = "global";
    char commentChar = '#';
    char separatorChar = ';';
    std::map<std::string, std::shared_ptr<OptionSet>> modules;
    std::vector<std::string> moduleNames;
};

template <>
int OptionsParser::GetOption<int>(const std::string& module, const std::string& key) const;

std::string RemoveWhitespace(const std::string& text);

// Reads `count` floats after the 4-byte header. The file must hold exactly
// that many, and a non-zero header must equal the count; otherwise, or when
// it cannot be opened, throws 55.
void LoadParameters(const std::string& path, float* destination, long count);

// Throws 55 after logging what is wrong with a description.
[[noreturn]] void RejectDescription(const std::string& module, const std::string& what);

struct LayerParams {
    std::string name;
    std::string type;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    void SetParams(const OptionsParser& parser, int index);
};

struct WeightParams {
    std::string weights;
    std::string biases;
    void SetParams(const OptionsParser& parser, int index);
};

struct WindowParams {
    int windowHeight = 0, windowWidth = 0, heightStride = 0, widthStride = 0;
    void SetParams(const OptionsParser& parser, int index);
};

struct PaddingParams {
    int paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    void SetParams(const OptionsParser& parser, int index);
};

struct DataLayerParams : LayerParams {
    int channels = 0, height = 0, width = 0;
    void SetParams(const OptionsParser& parser, int index);
};

struct ConvLayerParams : LayerParams, WeightParams, WindowParams, PaddingParams {
    int filters = 0;
    void SetParams(const OptionsParser& parser, int index);
};

struct PoolLayerParams : LayerParams, WindowParams, PaddingParams {
    std::string poolType;
    void SetParams(const OptionsParser& parser, int index);
};

struct FullConnLayerParams : LayerParams, WeightParams {
    int filters = 0;
    void SetParams(const OptionsParser& parser, int index);
};

struct NeuronLayerParams : LayerParams {
    std::string neuronType;
    void SetParams(const OptionsParser& parser, int index);
};

struct BatchNormLayerParams : LayerParams {
    std::string means, variances, nums;
    float epsilon = 1e-5f;
    void SetParams(const OptionsParser& parser, int index);
};

}  // namespace cnn
