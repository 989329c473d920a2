// The backend's handler in front of the front-end's: ignored signals stay
// ignored, the front-end's handler runs after the backend's, and without
// one the default action ends the process.
#include "signal_chain.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<int> g_backendCalls{0};
std::atomic<int> g_frontEndCalls{0};
std::atomic<bool> g_insideSeen{false};

void Backend(int signal, siginfo_t* info, void* context) {
    ++g_backendCalls;
    signalchain::PassOn(signal, info, context);
}

void FrontEnd(int) {
    ++g_frontEndCalls;
    g_insideSeen = signalchain::InsideFrontEndHandler();
}

class SignalChain : public ::testing::Test {
protected:
    void SetUp() override {
        g_backendCalls = 0;
        g_frontEndCalls = 0;
        g_insideSeen = false;
    }
    void TearDown() override {
        signalchain::RestoreForTesting();
        for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) signal(s, SIG_DFL);
    }
};

TEST_F(SignalChain, IgnoredSignalIsLeftAlone) {
    signal(SIGHUP, SIG_IGN);
    signalchain::Install(Backend);
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    raise(SIGHUP);
    EXPECT_EQ(g_backendCalls, 0);
}

TEST_F(SignalChain, FrontEndHandlerRunsAfterTheBackend) {
    signal(SIGTERM, FrontEnd);
    signalchain::Install(Backend);
    signalchain::Install(Backend);  // again, as each open and start does
    EXPECT_EQ(signalchain::PreviousOf(SIGTERM), signalchain::Previous::kHandler);
    raise(SIGTERM);
    EXPECT_EQ(g_backendCalls, 1);
    EXPECT_EQ(g_frontEndCalls, 1);
    EXPECT_TRUE(g_insideSeen);
    EXPECT_FALSE(signalchain::InsideFrontEndHandler());
}

// A handler the front-end sets after the backend's is taken over at the
// next install and still runs.
TEST_F(SignalChain, HandlerSetLaterIsChainedAtTheNextInstall) {
    signalchain::Install(Backend);
    EXPECT_EQ(signalchain::PreviousOf(SIGINT), signalchain::Previous::kDefault);
    signal(SIGINT, FrontEnd);
    signalchain::Install(Backend);
    raise(SIGINT);
    EXPECT_EQ(g_backendCalls, 1);
    EXPECT_EQ(g_frontEndCalls, 1);
}

TEST_F(SignalChain, DefaultActionEndsTheProcessByTheSignal) {
    const pid_t child = fork();
    if (child == 0) {
        signalchain::Install(Backend);
        raise(SIGTERM);
        _exit(0);  // not reached
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
