// Builds the application object, and with it the device list, when the
// shared library is loaded.
#include "wendlwatch_app.h"

namespace {

struct LoadTimeApp {
    LoadTimeApp() noexcept {
        try {
            wendlwatch::TheApp();
        } catch (...) {
            // The exports retry on first use and report failure if it fails again.
        }
    }
};

const LoadTimeApp g_loadTimeApp;

}  // namespace
