// The process-wide set of simulated scanners behind the libusb stand-in.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dravosim/device_model.h"
#include "dravosim/scenario.h"
#include "dravosim/trace.h"

namespace dravosim {

class Simulator {
 public:
  // The simulator of this process, built at first use from DRAVO_SIM_CONFIG
  // (no variable, or a file that fails to parse: no scanners, and a message
  // on standard error) and DRAVO_SIM_TRACE.
  static Simulator& Instance();
  // Rebuilds the instance from a scenario file (tests). libusb devices and
  // handles taken before stay valid objects but answer as unplugged scanners;
  // DeviceModel pointers taken before are invalid.
  static void Reload(const std::string& scenario_path, const std::string& trace_path = "");

  // Increases at every Reload, so holders of device pointers can tell.
  static unsigned Generation();

  // Scanners currently on the bus (vanished ones are left out).
  std::vector<DeviceModel*> Attached();
  DeviceModel* device(std::size_t i) { return i < devices_.size() ? devices_[i].get() : nullptr; }
  std::size_t size() const { return devices_.size(); }
  Trace& trace() { return *trace_; }

 private:
  Simulator(const Scenario& scenario, const std::string& trace_path);
  static std::unique_ptr<Simulator> Build(const std::string& scenario_path,
                                          const std::string& trace_path);

  std::unique_ptr<Trace> trace_;
  std::vector<std::unique_ptr<DeviceModel>> devices_;
};

}  // namespace dravosim
