// The backend's handler for the signals that end a front-end (SIGHUP,
// SIGINT, SIGQUIT, SIGTERM), installed in front of whatever the front-end
// had: a signal the front-end ignores is left alone, and after the
// backend's own work the signal goes on to the front-end's handler, or ends
// the process the default way, so the front-end decides how to end.
#pragma once

#include <csignal>

namespace signalchain {

using Handler = void (*)(int signal, siginfo_t* info, void* context);

// Installs `handler` for the four signals, except one whose disposition is
// SIG_IGN. What was there before (unless it is `handler` itself, installed
// earlier) is kept for PassOn.
void Install(Handler handler);

enum class Previous { kDefault, kHandler, kIgnore };
Previous PreviousOf(int signal);

// Hands the signal to what was there before the backend's handler: calls
// the front-end's handler, or restores the default action and raises the
// signal again (it is delivered when the running handler returns).
void PassOn(int signal, siginfo_t* info, void* context);

// True while a front-end handler called by PassOn runs: what it asks of the
// backend (a cancel) must then be safe in a signal handler.
bool InsideFrontEndHandler();

// Forgets what Install saw, and restores those dispositions (tests).
void RestoreForTesting();

}  // namespace signalchain
