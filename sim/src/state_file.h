// Device state kept in files, so that one process sees what another wrote.
// Writes go to a temporary file that is renamed over the old one, so a
// reader never sees half a state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravosim {

// The whole file, or `fallback` when there is no path or it cannot be read.
std::vector<uint8_t> ReadStateFile(const std::string& path, std::vector<uint8_t> fallback);
// False when the file cannot be written.
bool WriteStateFile(const std::string& path, const uint8_t* data, std::size_t size);

}  // namespace dravosim
