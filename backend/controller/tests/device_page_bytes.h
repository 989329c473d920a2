// Raw colour pages as the scanner sends them, for page-pipeline tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pagetest {

using Bytes = std::vector<uint8_t>;

// B, G, R with every byte inverted, from R, G, B.
inline Bytes DeviceBytes(const Bytes& rgb) {
    Bytes out(rgb.size());
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        out[i] = uint8_t(~rgb[i + 2]);
        out[i + 1] = uint8_t(~rgb[i + 1]);
        out[i + 2] = uint8_t(~rgb[i]);
    }
    return out;
}

// A malloc'd copy, as a page record owns its buffers.
inline unsigned char* MallocCopy(const Bytes& bytes) {
    auto* p = static_cast<unsigned char*>(std::malloc(bytes.size()));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

}  // namespace pagetest
