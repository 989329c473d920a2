/*
 * Reads the sectioned key=value text that describes a network and hands its values to the layers
 * as typed parameters. Parse stores each section as a set of strings, and the SetParams methods
 * later pick out and convert what one layer type needs, by module index. LoadParameters separately
 * reads the weight files whose paths those parameters carry. Problems in the description go
 * through RejectDescription, which logs and throws kFileError.
 */
#include "cnn_options.h"

#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "unit_log.h"

namespace cnn {

OptionsParser::OptionsParser() { Clear(); }

OptionsParser::~OptionsParser() = default;

// Recreates the default module at index 0, which Parse needs as the home of lines before the first
// header.
void OptionsParser::Clear() {
    modules.clear();
    moduleNames.clear();
    modules[defaultModuleName] = std::make_shared<OptionSet>();
    moduleNames.push_back(defaultModuleName);
}

// Blanks inside a line go as well as those at its ends: "windowSize = 3" becomes "windowSize=3".
std::string RemoveWhitespace(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') out.push_back(c);
    return out;
}

// Adds to what is already stored; it does not call Clear. Within a module a repeated key keeps its
// last value.
void OptionsParser::Parse(const std::vector<std::string>& lines) {
    std::shared_ptr<OptionSet> current = modules[defaultModuleName];
    for (const std::string& raw : lines) {
        const std::string line = RemoveWhitespace(raw);
        // Tested after the whitespace is gone, so indented comments and blank-only lines are
        // skipped too.
        if (line.empty() || line[0] == commentChar) continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string name = line.substr(1, line.size() - 2);
            current = std::make_shared<OptionSet>();
            modules[name] = current;
            moduleNames.push_back(name);
            continue;
        }
        // Only the first '=' splits, so "a=b=c" stores "b=c" under "a". A line without one is
        // stored as its own value, which lets IsOptionExisted find it as a flag.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            (*current)[line] = line;
        else
            (*current)[line.substr(0, eq)] = line.substr(eq + 1);
    }
}

void OptionsParser::Parse(const std::string& fileName, std::string weightDir) {
    std::ifstream in(fileName);
    if (!in) throw kFileError;
    // Must come first, ahead of any header, to land in the default module where WeightPrefix
    // looks. A weightDir line at the top of the file then replaces it.
    std::vector<std::string> lines{"weightDir=" + weightDir};
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    Parse(lines);
}

bool OptionsParser::IsModuleExisted(const std::string& name) const { return modules.count(name) != 0; }

bool OptionsParser::IsOptionExisted(const std::string& module, const std::string& key) const {
    auto m = modules.find(module);
    return m != modules.end() && m->second->count(key) != 0;
}

bool OptionsParser::IsOptionExisted(const std::string& key) const {
    return IsOptionExisted(defaultModuleName, key);
}

// An index out of range throws std::out_of_range from at(), not kFileError.
bool OptionsParser::IsOptionExisted(int index, const std::string& key) const {
    return IsOptionExisted(moduleNames.at(index), key);
}

// The reference points into the stored set and must not be kept across Clear or another Parse.
const std::string& OptionsParser::GetString(const std::string& module, const std::string& key) const {
    if (!IsOptionExisted(module, key)) RejectDescription(module, "the key \"" + key + "\" is missing");
    return modules.at(module)->at(key);
}

// Reads leading digits only: "12x" gives 12, and text without a number gives 0. Values beyond int
// are clamped, so "3000000000" becomes INT_MAX.
template <>
int OptionsParser::GetOption<int>(const std::string& module, const std::string& key) const {
    const std::string& value = GetString(module, key);
    errno = 0;
    long v = std::strtol(value.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// An empty value gives an empty list. Otherwise n separators give n + 1 items, so a trailing
// separator adds an empty last one.
std::vector<std::string> OptionsParser::GetList(const std::string& module, const std::string& key) const {
    const std::string& value = GetString(module, key);
    std::vector<std::string> items;
    if (value.empty()) return items;
    size_t start = 0;
    for (;;) {
        size_t sep = value.find(separatorChar, start);
        items.push_back(value.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) break;
        start = sep + 1;
    }
    return items;
}

// Does not return; callers such as GetString go on as if the tested condition held.
void RejectDescription(const std::string& module, const std::string& what) {
    unitsupport::I3Log(unitsupport::I3LOG_ERROR, "cnn: invalid network description, module [%s]: %s",
                       module.c_str(), what.c_str());
    throw kFileError;
}

// Expects a 4-byte integer header, 0 or the count, followed by exactly count 4-byte floats in the
// machine's byte order; 10 values make a 44-byte file. The unique_ptr closes the file on every way
// out, throws included.
void LoadParameters(const std::string& path, float* destination, long count) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw kFileError;
    struct stat st;
    int32_t header = 0;
    // The order matters: a negative count or wrong file size ends the chain before anything is
    // written to destination.
    const bool complete = count >= 0 && fstat(fileno(file.get()), &st) == 0 &&
                          st.st_size == 4 + 4 * static_cast<long long>(count) &&
                          std::fread(&header, 4, 1, file.get()) == 1 && (header == 0 || header == count) &&
                          std::fread(destination, 4, static_cast<size_t>(count), file.get()) ==
                              static_cast<size_t>(count);
    if (!complete) {
        unitsupport::I3Log(unitsupport::I3LOG_ERROR, "cnn: weight file %s does not hold %ld values", path.c_str(),
                           count);
        throw kFileError;
    }
}

namespace {

std::string WeightPrefix(const OptionsParser& parser) {
    if (!parser.IsOptionExisted("weightDir")) return std::string();
    return parser.GetString(parser.defaultModuleName, "weightDir") + "/";
}

}  // namespace

// Sets name first, since the derived SetParams look up their keys by it. Missing inputs or outputs
// pass here; the Layer constructor decides whether they are needed.
void LayerParams::SetParams(const OptionsParser& parser, int index) {
    name = parser.ModuleName(index);
    type = parser.GetString(name, "type");
    if (parser.IsOptionExisted(name, "inputs")) inputs = parser.GetList(name, "inputs");
    if (parser.IsOptionExisted(name, "outputs")) outputs = parser.GetList(name, "outputs");
}

void WeightParams::SetParams(const OptionsParser& parser, int index) {
    const std::string& module = parser.ModuleName(index);
    const std::string prefix = WeightPrefix(parser);
    weights = prefix + parser.GetString(module, "weights");
    if (parser.IsOptionExisted(module, "biases")) biases = prefix + parser.GetString(module, "biases");
}

// Separate height and width win over the square shorthand, and giving the height makes the width
// mandatory. With neither form present the fields keep their initial values, which RequireWindow
// later checks.
void WindowParams::SetParams(const OptionsParser& parser, int index) {
    const std::string& m = parser.ModuleName(index);
    if (parser.IsOptionExisted(m, "windowHeight")) {
        windowHeight = parser.GetOption<int>(m, "windowHeight");
        windowWidth = parser.GetOption<int>(m, "windowWidth");
    } else if (parser.IsOptionExisted(m, "windowSize")) {
        windowHeight = windowWidth = parser.GetOption<int>(m, "windowSize");
    }
    if (parser.IsOptionExisted(m, "heightStride")) {
        heightStride = parser.GetOption<int>(m, "heightStride");
        widthStride = parser.GetOption<int>(m, "widthStride");
    } else if (parser.IsOptionExisted(m, "windowStride")) {
        heightStride = widthStride = parser.GetOption<int>(m, "windowStride");
    }
}

// The most specific form wins: four sides, then a start/end pair, then one value for all.
// paddingStart=0 with paddingEnd=1 pads only the right and bottom. Once a form is chosen, its
// other keys are mandatory.
void PaddingParams::SetParams(const OptionsParser& parser, int index) {
    const std::string& m = parser.ModuleName(index);
    if (parser.IsOptionExisted(m, "paddingLeft")) {
        paddingLeft = parser.GetOption<int>(m, "paddingLeft");
        paddingRight = parser.GetOption<int>(m, "paddingRight");
        paddingTop = parser.GetOption<int>(m, "paddingTop");
        paddingBottom = parser.GetOption<int>(m, "paddingBottom");
    } else if (parser.IsOptionExisted(m, "paddingStart")) {
        paddingLeft = paddingTop = parser.GetOption<int>(m, "paddingStart");
        paddingRight = paddingBottom = parser.GetOption<int>(m, "paddingEnd");
    } else if (parser.IsOptionExisted(m, "padding")) {
        paddingLeft = paddingRight = paddingTop = paddingBottom = parser.GetOption<int>(m, "padding");
    }
}

void DataLayerParams::SetParams(const OptionsParser& parser, int index) {
    LayerParams::SetParams(parser, index);
    channels = parser.GetOption<int>(name, "channels");
    height = parser.GetOption<int>(name, "height");
    width = parser.GetOption<int>(name, "width");
}

// LayerParams goes first because filters is looked up by the name it sets; the other bases find
// the module by index.
void ConvLayerParams::SetParams(const OptionsParser& parser, int index) {
    LayerParams::SetParams(parser, index);
    WeightParams::SetParams(parser, index);
    WindowParams::SetParams(parser, index);
    PaddingParams::SetParams(parser, index);
    filters = parser.GetOption<int>(name, "filters");
}

void PoolLayerParams::SetParams(const OptionsParser& parser, int index) {
    LayerParams::SetParams(parser, index);
    WindowParams::SetParams(parser, index);
    PaddingParams::SetParams(parser, index);
    poolType = parser.GetString(name, "poolType");
}

void FullConnLayerParams::SetParams(const OptionsParser& parser, int index) {
    LayerParams::SetParams(parser, index);
    WeightParams::SetParams(parser, index);
    filters = parser.GetOption<int>(name, "filters");
}

void NeuronLayerParams::SetParams(const OptionsParser& parser, int index) {
    LayerParams::SetParams(parser, index);
    neuronType = parser.GetString(name, "neuronType");
}

// Only means is mandatory; a path whose key is absent keeps its initial value.
void BatchNormLayerParams::SetParams(const OptionsParser& parser, int index) {
    LayerParams::SetParams(parser, index);
    const std::string prefix = WeightPrefix(parser);
    means = prefix + parser.GetString(name, "means");
    if (parser.IsOptionExisted(name, "variances")) variances = prefix + parser.GetString(name, "variances");
    if (parser.IsOptionExisted(name, "nums")) nums = prefix + parser.GetString(name, "nums");
}

}  // namespace cnn
