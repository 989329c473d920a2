/*
 * Hands out the application object, preferring an installed one; the static instance is built on
 * the first call made without an override.
 */
#include "wendlwatch_app.h"

namespace wendlwatch {
namespace {

CWendlWatchApp* g_testApp = nullptr;

}  // namespace

CWendlWatchApp::CWendlWatchApp(const std::string& deviceTablePath)
    : m_controller(m_iLastErrorWord, deviceTablePath) {}

CWendlWatchApp& TheApp() {
    if (g_testApp) return *g_testApp;
    static CWendlWatchApp theApp;
    return theApp;
}

void SetTheAppForTesting(CWendlWatchApp* app) { g_testApp = app; }

}  // namespace wendlwatch
