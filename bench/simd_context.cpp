// Every benchmark's report names the CPU and the instruction level the
// image code runs at (the best the CPU has, capped by DRAVO_SIMD), beside
// the figures.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "rowcode/row_code.h"

namespace {

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0) {
      const std::string::size_type colon = line.find(':');
      return colon == std::string::npos ? line : line.substr(line.find_first_not_of(' ', colon + 1));
    }
  return "unknown";
}

const bool kNamed = [] {
  benchmark::AddCustomContext("cpu_model", CpuModel());
  benchmark::AddCustomContext("simd_level", rowcode::SimdLevelName(rowcode::AllowedSimdLevel()));
  return true;
}();

}  // namespace
