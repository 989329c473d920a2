// The installed paths, exercised in a private mount namespace so the
// machine's own /opt/dravo and log folder are never touched.
#include <errno.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "QorKeztCtl/kezt_exports.h"
#include "QorKeztCtl/kezt_paths.h"
#include "dravo_paths.h"
#include "test_support.h"

namespace {

constexpr int kSkip = 77;

bool MakeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      const std::string part = path.substr(0, at);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

// Covers the deepest existing folder on the way to `path` with an empty
// tmpfs and creates the rest; never the root itself.
bool Shadow(const std::string& path) {
  std::string existing = path;
  struct stat st {};
  while (stat(existing.c_str(), &st) != 0) existing = existing.substr(0, existing.rfind('/'));
  if (existing.empty() || existing == "/") return false;
  if (mount("tmpfs", existing.c_str(), "tmpfs", 0, "mode=0755") != 0) return false;
  return MakeFolders(path);
}

// Runs body in a child with its own mount namespace; the child's exit code
// is the body's result (kSkip when no namespace can be made).
int RunIsolated(const std::vector<std::string>& paths, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(kSkip);
    for (const std::string& p : paths)
      if (!Shadow(p)) _exit(kSkip);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(FixedPaths, KeztConfAndLogAtTheInstalledPaths) {
  keztctl::testing::SetPathsForTest("", "");
  ASSERT_EQ(keztctl::KeztConfPath(), DRAVO_ETC_DIR "/kezt.conf");
  ASSERT_EQ(keztctl::LogFolder(), DRAVO_LOG_DIR);
  const int rc = RunIsolated({DRAVO_ETC_DIR, DRAVO_LOG_DIR}, [] {
    qtest::WriteFile(DRAVO_ETC_DIR "/kezt.conf", "ProcLog 1\n");
    KEZT_S_IP_MODE mode{12, 5, 1};
    if (kezt_ImageProcess(&mode, nullptr, nullptr, nullptr, nullptr, nullptr, 0) != -4) return 1;
    const std::string log = qtest::ReadFile(DRAVO_LOG_DIR "/KEZTCTL.log");
    if (log.find("Error kezt_ImageProcess() NOTSUPPORT") == std::string::npos) return 2;
    struct stat st {};
    if (stat(DRAVO_LOG_DIR "/KEZTCTL.log", &st) != 0 || (st.st_mode & 07777) != 0644) return 3;
    return 0;
  });
  if (rc == kSkip) GTEST_SKIP() << "no private mount namespace here (needs root)";
  EXPECT_EQ(rc, 0);
}

}  // namespace
