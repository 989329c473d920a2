// Shared helpers of the family controller tests: a family controller on the
// simulated scanner (built through the factory, as the open call builds it),
// and the backend's log lines captured while a body runs.
#pragma once

#include "devctl_sim_session.h"
#include "dravo_log.h"
#include "qor_devctl_factory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace famtest {

using devctltest::Bytes;
using devctltest::DevCtlSession;

// The controller the factory builds for `devType`, as the generic
// controller's interface (every family derives from it).
inline std::unique_ptr<QorDevCtlQxzavrin> MakeFamily(int32_t devType) {
    std::unique_ptr<QorDevCtl> ctl = CreateDevCtl(devType, "sim:001:001");
    auto* family = dynamic_cast<QorDevCtlQxzavrin*>(ctl.get());
    if (!family) return nullptr;
    ctl.release();
    return std::unique_ptr<QorDevCtlQxzavrin>(family);
}

// The lines the backend logs (up to `level`) while `body` runs.
inline std::vector<std::string> CaptureLog(int level, const std::function<void()>& body) {
    ::testing::internal::CaptureStderr();
    setenv("DRAVO_DEBUG", std::to_string(level * 10).c_str(), 1);
    StartLog();
    body();
    EndLog();
    const std::string text = ::testing::internal::GetCapturedStderr();
    unsetenv("DRAVO_DEBUG");
    StartLog();
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Only log lines; the logger's own start-up note is left out.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[DRAVO] [", 0) == 0) lines.push_back(line);
    return lines;
}

// The family controller of a type, opened on the simulator.
class FamilyWire : public devctltest::DevCtlWireTest {
protected:
    void OnSimulator(const std::string& scenario, int32_t devType, const std::function<void(DevCtlSession&)>& body) {
        DevCtlWireTest::OnSimulator(scenario, devType, body, [devType] { return MakeFamily(devType); });
    }
};

}  // namespace famtest
