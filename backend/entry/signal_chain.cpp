/*
 * Puts one handler in front of whatever was set for four terminating signals and later routes a
 * signal to what stood there before. Install records the old disposition in g_saved, PreviousOf
 * classes that record, and PassOn acts on the class. The installed handler has to call PassOn
 * itself once its own work is done. A signal without a record counts as having had the default
 * action.
 */
#include "signal_chain.h"

#include <atomic>

namespace signalchain {
namespace {

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

struct Saved {
    bool installed = false;
    struct sigaction previous {};
};

Saved g_saved[NSIG];
std::atomic<int> g_frontEndHandlerDepth{0};

bool IsOurs(const struct sigaction& action, Handler handler) {
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == handler;
}

}  // namespace

void Install(Handler handler) {
    for (int signal : kSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0) continue;
        // Saving our own handler as its predecessor would make PassOn call it again without end.
        if (IsOurs(current, handler)) continue;
        // nohup and daemons ignore hang-ups on purpose.
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
        struct sigaction ours {};
        ours.sa_sigaction = handler;
        ours.sa_flags = SA_SIGINFO;
        sigemptyset(&ours.sa_mask);
        // The chain is complete before the handler can run: a start between
        // two pages may install it while another thread takes the signal.
        const Saved before = g_saved[signal];
        g_saved[signal].previous = current;
        g_saved[signal].installed = true;
        // A refused install puts the old record back, so g_saved keeps describing the last install
        // that worked.
        if (sigaction(signal, &ours, nullptr) != 0) g_saved[signal] = before;
    }
}

Previous PreviousOf(int signal) {
    if (signal <= 0 || signal >= NSIG || !g_saved[signal].installed) return Previous::kDefault;
    const struct sigaction& previous = g_saved[signal].previous;
    if (previous.sa_flags & SA_SIGINFO) return previous.sa_sigaction ? Previous::kHandler : Previous::kDefault;
    if (previous.sa_handler == SIG_IGN) return Previous::kIgnore;
    if (previous.sa_handler == SIG_DFL) return Previous::kDefault;
    return Previous::kHandler;
}

void PassOn(int signal, siginfo_t* info, void* context) {
    switch (PreviousOf(signal)) {
        case Previous::kIgnore:
            return;
        case Previous::kHandler: {
            const struct sigaction& previous = g_saved[signal].previous;
            // A counter, not a flag: another signal can interrupt the front-end's handler, and its
            // return must not clear the state of the first.
            ++g_frontEndHandlerDepth;
            if (previous.sa_flags & SA_SIGINFO) {
                previous.sa_sigaction(signal, info, context);
            } else {
                previous.sa_handler(signal);
            }
            --g_frontEndHandlerDepth;
            return;
        }
        case Previous::kDefault: {
            struct sigaction fallback {};
            fallback.sa_handler = SIG_DFL;
            sigemptyset(&fallback.sa_mask);
            // Install sets no SA_NODEFER, so the signal stays blocked while its handler runs; the
            // default action must be in place before the raise.
            sigaction(signal, &fallback, nullptr);
            raise(signal);
            return;
        }
    }
}

bool InsideFrontEndHandler() { return g_frontEndHandlerDepth.load() > 0; }

void RestoreForTesting() {
    for (int signal : kSignals) {
        if (!g_saved[signal].installed) continue;
        sigaction(signal, &g_saved[signal].previous, nullptr);
        g_saved[signal] = Saved{};
    }
}

}  // namespace signalchain
