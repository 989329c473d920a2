// The moment the backend's handler is installed, a signal taken by another
// thread finds the front-end's handler to pass on to: the chain is complete
// before the handler can run. This binary replaces sigaction to look at the
// chain exactly then, as the handler would.
#include "signal_chain.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

void Backend(int signal, siginfo_t* info, void* context) { signalchain::PassOn(signal, info, context); }
void FrontEnd(int) {}

bool g_watching = false;
int g_installs = 0;
signalchain::Previous g_seenOnInstall = signalchain::Previous::kDefault;

}  // namespace

extern "C" int sigaction(int signal, const struct sigaction* action, struct sigaction* old) noexcept {
    using Real = int (*)(int, const struct sigaction*, struct sigaction*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sigaction"));
    const int result = real(signal, action, old);
    if (g_watching && result == 0 && action && (action->sa_flags & SA_SIGINFO) && action->sa_sigaction == Backend) {
        ++g_installs;
        g_seenOnInstall = signalchain::PreviousOf(signal);
    }
    return result;
}

namespace {

TEST(SignalChainWindow, TheFrontEndsHandlerIsKnownOnceOursIsInPlace) {
    signal(SIGTERM, FrontEnd);
    g_watching = true;
    signalchain::Install(Backend);
    g_watching = false;
    EXPECT_GE(g_installs, 1);
    EXPECT_EQ(g_seenOnInstall, signalchain::Previous::kHandler);
    signalchain::RestoreForTesting();
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) signal(s, SIG_DFL);
}

}  // namespace
