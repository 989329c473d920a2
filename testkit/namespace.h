// Running a test body in a private mount and System V IPC namespace.
//
// Tests of code that uses fixed system paths (the configuration, log and
// shared-memory folders) or fixed SysV IPC keys run the body in a forked child
// that has its own mount and IPC namespaces. Each listed path is covered by a
// fresh empty temporary folder, so the body sees an empty directory there,
// writes never reach the machine's real files, and two tests running at the
// same time (ctest -j) never see each other's files or segments.
//
// Needs root (CAP_SYS_ADMIN). A missing path is created (mode 0755, parents
// too) on the real file system to serve as the mount point; that empty folder
// is left behind, since removing it could pull the mount from under another
// test running at the same time. The temporary folders are removed when the
// child has ended.
//
// The body runs in the child: what it changes in memory is lost, gtest
// assertions in it print as usual and fail the child (a test that had already
// failed before the call therefore gets 1 back as well), and it must not start
// threads it does not join. Paths must be absolute and are bound in the order
// given, so an inner path may follow an outer one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testkit {

// True when this process can create the namespaces (root and unshare works).
// Probed once, in a child process.
bool CanIsolate();

// Runs `body` isolated as above and returns its result: the body's return
// value, 1 when it returned 0 but a gtest assertion failed in it or it threw,
// 128 + signal when it was killed, 125 when the isolation could not be set up
// (the reason is printed on standard error).
int RunIsolated(const std::vector<std::string>& paths, const std::function<int()>& body);

// The same as an assertion result, for EXPECT_TRUE / ASSERT_TRUE.
::testing::AssertionResult Isolated(const std::vector<std::string>& paths, const std::function<int()>& body);

}  // namespace testkit

// Skips the current test with a clear message when isolation is not possible.
#define TESTKIT_REQUIRE_ISOLATION()                                                         \
  do {                                                                                      \
    if (!::testkit::CanIsolate())                                                           \
      GTEST_SKIP() << "needs root and private mount/IPC namespaces (unshare) to isolate "   \
                      "fixed system paths and SysV keys";                                   \
  } while (0)

// EXPECT_ISOLATED(paths, body): body is a callable returning int (0 = pass).
// Pass `paths` as a named variable when it holds more than one entry: a
// braced list with commas would split the macro arguments.
#define EXPECT_ISOLATED(paths, ...) EXPECT_TRUE(::testkit::Isolated(paths, __VA_ARGS__))
#define ASSERT_ISOLATED(paths, ...) ASSERT_TRUE(::testkit::Isolated(paths, __VA_ARGS__))
