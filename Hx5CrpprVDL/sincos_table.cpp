#include "sincos_table.h"

#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <string>

#include "config_file.h"
#include "dravo_paths.h"
#include "vdl_log.h"
#include "vdl_state.h"

namespace vdl {
namespace {

// The file's table, or null. A file of any other length than the whole table
// is not used: a short one would leave entries that the fitting reads unset.
// Read like every configuration file: a FIFO, a device, a folder or a link
// in its place is ignored rather than waited on or followed.
_SINCOS* ReadTableFile() {
  const std::string path = SinCosFilePath();
  std::string bytes, reason;
  using configfile::ConfigFileState;
  const ConfigFileState state = configfile::ReadConfigFile(path.c_str(), &bytes, &reason);
  if (state == ConfigFileState::kRefused) configfile::ReportRefusedOnce("Hx5CrpprVDL", path.c_str(), reason);
  if (state != ConfigFileState::kRead || bytes.size() != static_cast<size_t>(kSinCosFileSize))
    return nullptr;
  _SINCOS* table = static_cast<_SINCOS*>(calloc(1, kSinCosFileSize));
  if (table != nullptr) memcpy(table, bytes.data(), bytes.size());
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
