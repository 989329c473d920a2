// The installed paths, exercised in a private mount namespace so the
// machine's own /opt/dravo and log folder are never touched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "QorKeztCtl/kezt_exports.h"
#include "QorKeztCtl/kezt_paths.h"
#include "dravo_paths.h"
#include "test_support.h"
#include "testkit/namespace.h"

namespace {

TEST(FixedPaths, KeztConfAndLogAtTheInstalledPaths) {
  // The two paths are compared as plain strings before isolation is required, so this half of the
  // test runs even where a private namespace can't be had.
  keztctl::testing::SetPathsForTest("", "");
  ASSERT_EQ(keztctl::KeztConfPath(), DRAVO_ETC_DIR "/kezt.conf");
  ASSERT_EQ(keztctl::LogFolder(), DRAVO_LOG_DIR);
  TESTKIT_REQUIRE_ISOLATION();
  const std::vector<std::string> paths = {DRAVO_ETC_DIR, DRAVO_LOG_DIR};
  // Each failed check returns its own number: 1 for the call's result, 2 for the missing log text,
  // 3 for the log file's mode.
  EXPECT_ISOLATED(paths, [] {
    qtest::WriteFile(DRAVO_ETC_DIR "/kezt.conf", "ProcLog 1\n");
    KEZT_S_IP_MODE mode{12, 5, 1};
    if (kezt_ImageProcess(&mode, nullptr, nullptr, nullptr, nullptr, nullptr, 0) != -4) return 1;
    const std::string log = qtest::ReadFile(DRAVO_LOG_DIR "/KEZTCTL.log");
    if (log.find("Error kezt_ImageProcess() NOTSUPPORT") == std::string::npos) return 2;
    struct stat st {};
    // The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits, so only a
    // plain 0644 passes.
    if (stat(DRAVO_LOG_DIR "/KEZTCTL.log", &st) != 0 || (st.st_mode & 07777) != 0644) return 3;
    return 0;
  });
}

}  // namespace
