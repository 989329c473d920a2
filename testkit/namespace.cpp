#include "testkit/namespace.h"

#include <fcntl.h>
#include <ftw.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

namespace testkit {
namespace {

constexpr int kSetupFailed = 125;
constexpr char kTempTemplate[] = "/tmp/testkit-ns-XXXXXX";

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

// The temporary folders that stand in for the isolated paths; removed, with
// whatever the body left in them, when the run is over.
class TempFolders {
 public:
  TempFolders() = default;
  TempFolders(const TempFolders&) = delete;
  TempFolders& operator=(const TempFolders&) = delete;
  ~TempFolders() {
    for (const std::string& dir : dirs_) ::nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
  }

  // One folder standing in for `path`, with the mode of the real folder when
  // there is one, else 0755.
  bool Add(const std::string& path) {
    char name[sizeof(kTempTemplate)];
    std::memcpy(name, kTempTemplate, sizeof(kTempTemplate));
    if (!::mkdtemp(name)) return false;
    dirs_.emplace_back(name);
    struct stat real;
    const mode_t mode = ::stat(path.c_str(), &real) == 0 && S_ISDIR(real.st_mode) ? (real.st_mode & 07777) : 0755;
    return ::chmod(name, mode) == 0;
  }

  const std::vector<std::string>& dirs() const { return dirs_; }

 private:
  std::vector<std::string> dirs_;
};

// mkdir -p with mode 0755; a folder that appears meanwhile is fine.
bool MakeFolders(const std::string& path) {
  for (size_t pos = 1; pos != std::string::npos;) {
    pos = path.find('/', pos + 1);
    const std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void ChildSetupFailed(const std::string& what) {
  std::fprintf(stderr, "testkit: cannot isolate: %s: %s\n", what.c_str(), std::strerror(errno));
  std::fflush(stderr);
  ::_exit(kSetupFailed);
}

[[noreturn]] void RunChild(const std::vector<std::string>& paths, const std::vector<std::string>& dirs,
                           const std::function<int()>& body) {
  if (::unshare(CLONE_NEWNS | CLONE_NEWIPC) != 0) ChildSetupFailed("unshare");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ChildSetupFailed("make / private");
  // Hold all stand-ins by descriptor before the first bind: a bind over a
  // folder that holds them (/tmp) must not hide the later ones. Opened after
  // unshare, so they name mounts of the new namespace.
  std::vector<int> fds;
  for (const std::string& dir : dirs) {
    const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) ChildSetupFailed("open " + dir);
    fds.push_back(fd);
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!MakeFolders(paths[i])) ChildSetupFailed("create " + paths[i]);
    const std::string source = "/proc/self/fd/" + std::to_string(fds[i]);
    if (::mount(source.c_str(), paths[i].c_str(), nullptr, MS_BIND, nullptr) != 0)
      ChildSetupFailed("bind over " + paths[i]);
    ::close(fds[i]);
  }

  int rc = 1;
  try {
    rc = body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "testkit: isolated body threw: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "testkit: isolated body threw\n");
  }
  if (rc < 0 || rc > 255) rc = 1;
  if (rc == 0 && ::testing::Test::HasFailure()) rc = 1;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(rc);  // never return into the test runner in the child
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kSetupFailed;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kSetupFailed;
}

bool Probe() {
  if (::geteuid() != 0) return false;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const bool ok = ::unshare(CLONE_NEWNS | CLONE_NEWIPC) == 0 &&
                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    ::_exit(ok ? 0 : 1);
  }
  return WaitFor(pid) == 0;
}

}  // namespace

bool CanIsolate() {
  static const bool can = Probe();
  return can;
}

int RunIsolated(const std::vector<std::string>& paths, const std::function<int()>& body) {
  TempFolders folders;
  for (const std::string& path : paths) {
    if (path.empty() || path[0] != '/') {
      std::fprintf(stderr, "testkit: cannot isolate a relative path: '%s'\n", path.c_str());
      return kSetupFailed;
    }
    if (!folders.Add(path)) {
      std::fprintf(stderr, "testkit: cannot create a temporary folder for %s: %s\n", path.c_str(),
                   std::strerror(errno));
      return kSetupFailed;
    }
  }
  std::cout.flush();
  std::fflush(nullptr);  // or the child would print the parent's pending output again
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::fprintf(stderr, "testkit: fork: %s\n", std::strerror(errno));
    return kSetupFailed;
  }
  if (pid == 0) RunChild(paths, folders.dirs(), body);
  return WaitFor(pid);
}

::testing::AssertionResult Isolated(const std::vector<std::string>& paths, const std::function<int()>& body) {
  const int rc = RunIsolated(paths, body);
  if (rc == 0) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "isolated body ended with status " << rc;
  if (rc == kSetupFailed) failure << " (isolation could not be set up, see standard error)";
  else if (rc > 128) failure << " (killed by signal " << rc - 128 << ")";
  return failure;
}

}  // namespace testkit
