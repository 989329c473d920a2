#include "testkit/namespace.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "dravo_paths.h"

namespace testkit {
namespace {

// A key of our own, so a segment found outside can only be a leak of the test.
constexpr key_t kTestKey = 0x44525654;

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsEmptyFolder(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  int entries = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") ++entries;
  }
  ::closedir(dir);
  return entries == 0;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Pipe {
 public:
  Pipe() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void Send(const std::string& text) const {
    if (::write(fds_[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::perror("write");
  }
  // Waits up to `ms` for what was sent (a bound for a hang: an isolated run
  // can take long to start on a loaded machine); empty on timeout.
  std::string Receive(int ms = 120000) const {
    pollfd p{fds_[0], POLLIN, 0};
    if (::poll(&p, 1, ms) != 1) return "";
    char buf[256];
    const ssize_t n = ::read(fds_[0], buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }

 private:
  int fds_[2];
};

TEST(RunIsolated, FilesWrittenToBoundFoldersStayInside) {
  TESTKIT_REQUIRE_ISOLATION();
  const std::string shm_file = std::string(DRAVO_SHM_DIR) + "/testkit-probe-" + std::to_string(::getpid());
  const std::string log_file = std::string(DRAVO_LOG_DIR) + "/testkit-probe.log";
  const bool log_existed = Exists(log_file);
  const std::vector<std::string> paths = {DRAVO_SHM_DIR, DRAVO_LOG_DIR};
  EXPECT_ISOLATED(paths, [&] {
    EXPECT_TRUE(IsEmptyFolder(DRAVO_SHM_DIR));
    EXPECT_TRUE(IsEmptyFolder(DRAVO_LOG_DIR));
    EXPECT_TRUE(WriteFile(shm_file, "inside"));
    EXPECT_TRUE(WriteFile(log_file, "inside"));
    EXPECT_EQ(ReadFile(shm_file), "inside");
    return 0;
  });
  EXPECT_FALSE(Exists(shm_file));
  EXPECT_EQ(Exists(log_file), log_existed);
}

TEST(RunIsolated, SysVSegmentCreatedInsideIsGoneOutside) {
  TESTKIT_REQUIRE_ISOLATION();
  ASSERT_EQ(::shmget(kTestKey, 0, 0), -1) << "a segment with the test key exists on this machine";
  EXPECT_ISOLATED(std::vector<std::string>{}, [] {
    const int id = ::shmget(kTestKey, 4096, IPC_CREAT | IPC_EXCL | 0600);
    EXPECT_GE(id, 0) << std::strerror(errno);
    return 0;  // left in place on purpose: the namespace takes it along
  });
  errno = 0;
  EXPECT_EQ(::shmget(kTestKey, 0, 0), -1);
  EXPECT_EQ(errno, ENOENT);
}

// One of two overlapping runs: creates the key and the file exclusively, then
// waits for the other run to have done the same. In one shared namespace the
// second creation would fail.
int ParallelBody(const char* me, const std::string& file, const Pipe& mine, const Pipe& other) {
  if (::shmget(kTestKey, 4096, IPC_CREAT | IPC_EXCL | 0600) < 0) return 10;
  const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return 11;
  const bool written = ::write(fd, me, 1) == 1;
  ::close(fd);
  if (!written) return 12;
  mine.Send("x");
  if (other.Receive().empty()) return 13;  // the other run never got this far
  return ReadFile(file) == me ? 0 : 14;
}

TEST(RunIsolated, ParallelRunsDoNotSeeEachOther) {
  TESTKIT_REQUIRE_ISOLATION();
  const std::vector<std::string> paths = {DRAVO_SHM_DIR};
  const std::string file = std::string(DRAVO_SHM_DIR) + "/testkit-shared-name";
  const Pipe a_ready, b_ready;
  std::fflush(nullptr);
  const pid_t b = ::fork();
  ASSERT_GE(b, 0);
  if (b == 0) ::_exit(RunIsolated(paths, [&] { return ParallelBody("b", file, b_ready, a_ready); }));
  const int a_status = RunIsolated(paths, [&] { return ParallelBody("a", file, a_ready, b_ready); });
  int b_wait = 0;
  ASSERT_EQ(::waitpid(b, &b_wait, 0), b);
  EXPECT_EQ(a_status, 0);
  ASSERT_TRUE(WIFEXITED(b_wait));
  EXPECT_EQ(WEXITSTATUS(b_wait), 0);
  EXPECT_FALSE(Exists(file));
}

TEST(RunIsolated, TemporaryFoldersAreRemovedAfterwards) {
  TESTKIT_REQUIRE_ISOLATION();
  const Pipe report;
  EXPECT_ISOLATED(std::vector<std::string>{DRAVO_LOG_DIR}, [&] {
    // The mount table names the folder bound over the path; the last entry
    // is the topmost one when the path was already a mount point outside.
    std::ifstream table("/proc/self/mountinfo");
    std::string bound;
    for (std::string line; std::getline(table, line);) {
      std::istringstream fields(line);
      std::string id, parent, devno, root, mount_point;
      fields >> id >> parent >> devno >> root >> mount_point;
      if (mount_point == DRAVO_LOG_DIR) bound = root.substr(root.rfind('/') + 1);
    }
    report.Send(bound);
    return WriteFile(std::string(DRAVO_LOG_DIR) + "/left.log", "x") ? 0 : 1;
  });
  const std::string name = report.Receive(0);
  ASSERT_EQ(name.rfind("testkit-ns-", 0), 0u) << name;
  EXPECT_FALSE(Exists("/tmp/" + name));
}

TEST(RunIsolated, ReportsHowTheBodyEnded) {
  TESTKIT_REQUIRE_ISOLATION();
  const std::vector<std::string> none;
  EXPECT_EQ(RunIsolated(none, [] { return 0; }), 0);
  EXPECT_EQ(RunIsolated(none, [] { return 7; }), 7);
  EXPECT_EQ(RunIsolated(none, [] { return 300; }), 1);
  EXPECT_EQ(RunIsolated(none, []() -> int { throw std::runtime_error("expected failure"); }), 1);
  EXPECT_EQ(RunIsolated(none, [] { return ::raise(SIGKILL); }), 128 + SIGKILL);
  // A failed assertion in the child fails the run even when the body returns 0.
  EXPECT_EQ(RunIsolated(none, [] {
              ADD_FAILURE() << "expected failure, recorded inside the isolated child";
              return 0;
            }),
            1);
  EXPECT_EQ(RunIsolated({"relative/path"}, [] { return 0; }), 125);
  const ::testing::AssertionResult r = Isolated(none, [] { return 3; });
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("status 3"), std::string::npos);
}

TEST(RunIsolated, MissingFoldersBecomeMountPoints) {
  TESTKIT_REQUIRE_ISOLATION();
  // Nested paths: the inner one is created inside the outer stand-in.
  const std::string outer = DRAVO_PREFIX;
  const std::string inner = std::string(DRAVO_ETC_DIR) + "/testkit-nested";
  const std::vector<std::string> paths = {outer, inner};
  EXPECT_ISOLATED(paths, [&] {
    struct stat st;
    EXPECT_EQ(::stat(inner.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(IsEmptyFolder(inner));
    EXPECT_TRUE(WriteFile(inner + "/dravo.conf", "x"));
    return 0;
  });
  EXPECT_FALSE(Exists(inner));  // made inside the outer stand-in, gone with it
}

TEST(RunIsolated, CanCoverTheFolderThatHoldsTheStandIns) {
  TESTKIT_REQUIRE_ISOLATION();
  const std::vector<std::string> paths = {"/tmp", DRAVO_LOG_DIR};
  EXPECT_ISOLATED(paths, [] {
    EXPECT_TRUE(IsEmptyFolder("/tmp"));
    EXPECT_TRUE(IsEmptyFolder(DRAVO_LOG_DIR));
    EXPECT_TRUE(WriteFile(std::string(DRAVO_LOG_DIR) + "/x.log", "x"));
    return 0;
  });
}

}  // namespace
}  // namespace testkit
