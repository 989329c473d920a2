/*
 * Gives the configuration, log and alternate cropper paths, taking a test override when one is set
 * and the installed path otherwise. The overrides live in a single static record that is built on
 * first use.
 */
#include "kezt_paths.h"

#include "dravo_paths.h"

namespace keztctl {
namespace {

struct PathOverrides {
  std::string conf;
  std::string logFolder;
  std::string altCropper;
};

PathOverrides& Overrides() {
  static PathOverrides overrides;
  return overrides;
}

}  // namespace

std::string KeztConfPath() {
  if (!Overrides().conf.empty()) return Overrides().conf;
  return std::string(DRAVO_ETC_DIR "/") + "kezt.conf";
}

std::string LogFolder() {
  if (!Overrides().logFolder.empty()) return Overrides().logFolder;
  return DRAVO_LOG_DIR;
}

std::string AltCropperLibPath() {
  if (!Overrides().altCropper.empty()) return Overrides().altCropper;
  return DRAVO_LIB_DIR "/libhx5crpprvdl.so";
}

namespace testing {
void SetPathsForTest(const std::string& confPath, const std::string& logFolder,
                     const std::string& altCropperLib) {
  // Replaces the whole record, so an argument left empty also clears an earlier override.
  Overrides() = PathOverrides{confPath, logFolder, altCropperLib};
}
}  // namespace testing

}  // namespace keztctl
