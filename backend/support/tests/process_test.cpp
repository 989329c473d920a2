/*
 * Tests the search for a process by name with real processes. Since /proc reports the file being
 * executed, a helper program is copied under the name of a front-end and run, and its exit status
 * is the answer. The remaining tests call the functions directly on the test process and on pids
 * with a known outcome.
 */
#include "dravo_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ProcessInspection : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dravo-proc-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A copy of the probe under the given executable name.
    std::string CopyProbe(const std::string& name) {
        const fs::path target = dir_ / name;
        // Some rows use the same executable name, so an earlier copy has to be replaced.
        fs::copy_file(PROCESS_PROBE_PATH, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, fs::perms::owner_all);
        return target.string();
    }

    static int Run(const std::vector<std::string>& argv) {
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            // Reached only when execv fails. _exit ends the child without running the exit
            // handlers it inherited, and 127 cannot be mistaken for the answers 0 and 1.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
};

struct FrontEndCase {
    const char* executable;
    const char* asked;
    int expected;
};

TEST_F(ProcessInspection, DetectsItselfAndItsParentByName) {
    const FrontEndCase cases[] = {
        {"scanimage", "scanimage", 1},
        {"xsane", "xsane", 1},
        {"simple-scan", "simple-scan", 1},
        {"scan", "scanimage", 1},        // a base name that is a prefix still matches
        {"scanimageX", "scanimage", 0},  // a longer name does not
        {"xsane", "scanimage", 0},
    };
    const std::string child = CopyProbe("probe-child");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.executable) + " asked as " + c.asked);
        const std::string front = CopyProbe(c.executable);
        EXPECT_EQ(Run({front, c.asked}), c.expected) << "as itself";
        // With a third argument the copy starts probe-child, whose own name matches none of the
        // names asked for, so a match must come from its parent.
        EXPECT_EQ(Run({front, c.asked, child}), c.expected) << "as the parent";
    }
}

TEST_F(ProcessInspection, WalkEndsAtTheRootWithoutAMatch) {
    EXPECT_EQ(CheckSpecifyProcess("no-such-front-end-anywhere"), 0);
    EXPECT_EQ(CheckProcess(), 0);
}

TEST_F(ProcessInspection, ParentIdComesFromProcStatus) {
    EXPECT_EQ(GetPpid(getpid()), getppid());
    // The first process has parent 0, and a negative pid has no entry in /proc; both end a walk.
    EXPECT_EQ(GetPpid(1), 0);
    EXPECT_EQ(GetPpid(-5), 0);
    EXPECT_EQ(IsSpecifyProcess(-5, "scanimage"), 0);
    EXPECT_EQ(IsSpecifyProcess(getpid(), nullptr), 0);
}

}  // namespace
