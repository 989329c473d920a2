// Where the library finds kezt.conf, writes its logs and dumps, and looks for
// the alternate cropper. The installed paths come from dravo_paths.h; tests
// point them elsewhere through SetPathsForTest.
#pragma once

#include <string>

namespace keztctl {

std::string KeztConfPath();        // <etc>/kezt.conf
std::string LogFolder();           // the log folder (not created here)
std::string AltCropperLibPath();   // <lib>/libhx5crpprvdl.so

namespace testing {
// Empty text restores the installed path.
void SetPathsForTest(const std::string& confPath, const std::string& logFolder,
                     const std::string& altCropperLib = std::string());
}  // namespace testing

}  // namespace keztctl
