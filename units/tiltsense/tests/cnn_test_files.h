// Temporary folders with description and weight files for the network tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace cnn {
namespace testing_support {

class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/tiltsense_cnnXXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    void Write(const std::string& name, const std::string& text) const { std::ofstream(File(name)) << text; }

    // A weight file: the count header (or `header`), then the values.
    void WriteWeights(const std::string& name, const std::vector<float>& values, int64_t header = -1) const {
        FILE* f = std::fopen(File(name).c_str(), "wb");
        int32_t h = header < 0 ? static_cast<int32_t>(values.size()) : static_cast<int32_t>(header);
        std::fwrite(&h, 4, 1, f);
        std::fwrite(values.data(), 4, values.size(), f);
        std::fclose(f);
    }

private:
    std::string path_;
};

}  // namespace testing_support
}  // namespace cnn
