#include "sincos_table.h"

#include <stdio.h>
#include <stdlib.h>

#include <cmath>
#include <memory>

#include "dravo_paths.h"
#include "vdl_log.h"
#include "vdl_state.h"

namespace vdl {
namespace {

// The file's table, or null. A file of any other length than the whole table
// is not used: a short one would leave entries that the fitting reads unset.
_SINCOS* ReadTableFile() {
  std::unique_ptr<FILE, FileCloser> f(fopen(SinCosFilePath().c_str(), "rb"));
  if (!f) return nullptr;
  if (fseek(f.get(), 0, SEEK_END) != 0 || ftell(f.get()) != kSinCosFileSize) return nullptr;
  rewind(f.get());
  _SINCOS* table = static_cast<_SINCOS*>(calloc(1, kSinCosFileSize));
  if (table == nullptr) return nullptr;
  if (fread(table, 1, kSinCosFileSize, f.get()) != static_cast<size_t>(kSinCosFileSize)) {
    free(table);
    return nullptr;
  }
  return table;
}

}  // namespace

std::string SinCosFilePath() { return DRAVO_CONF_DIR "/SinCos.bin"; }

int MakeSinCosTbl() {
  if (_SINCOS* fromFile = ReadTableFile()) {
    FreeSinCosTable();
    gpSinCos = fromFile;
    return HX5_OK;
  }
  return ComputeSinCosTbl();
}

int ComputeSinCosTbl() {
  FreeSinCosTable();
  gpSinCos = static_cast<_SINCOS*>(calloc(kSinCosEntries, sizeof(_SINCOS)));
  if (gpSinCos == nullptr) {
    Trace("[ERROR]", kSourceCore, __LINE__, "MemoryAllocate");
    return HX5_ERR_MEMORY;
  }
  gpSinCos[0] = _SINCOS{0.0, 1.0};
  for (int i = 1; i < kSinCosEntries; ++i) {
    const double theta = i * kPiNineDigits / 1800;
    gpSinCos[i] = _SINCOS{std::sin(theta), std::cos(theta)};
  }
  return HX5_OK;
}

void FreeSinCosTable() {
  free(gpSinCos);
  gpSinCos = nullptr;
}

}  // namespace vdl
