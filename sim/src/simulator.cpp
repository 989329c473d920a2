/*
 * Keeps one Simulator for the whole process, owning a trace and a device model for each scanner of
 * its scenario. Instance builds it from the environment on first use; Reload replaces it and
 * raises the generation, which tells callers of the change. One mutex guards the pointer and the
 * count.
 */
#include "dravosim/simulator.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace dravosim {
namespace {

std::mutex g_instance_mutex;
std::unique_ptr<Simulator> g_instance;
unsigned g_generation = 0;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// DRAVO_SIM_TRACE_LIMIT: bytes shown per trace line (digits only; 0 = all).
std::size_t TraceLimit() {
  std::string text = Env("DRAVO_SIM_TRACE_LIMIT");
  // At most nine digits, so stoul cannot overflow even where unsigned long has 32 bits.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 1024;
  std::size_t limit = std::stoul(text);
  return limit == 0 ? std::size_t(-1) : limit;
}

}  // namespace

Simulator::Simulator(const Scenario& scenario, const std::string& trace_path)
    : trace_(std::make_unique<Trace>(trace_path, TraceLimit())) {
  for (const ScannerConfig& config : scenario.scanners)
    devices_.push_back(std::make_unique<DeviceModel>(config, trace_.get()));
}

std::unique_ptr<Simulator> Simulator::Build(const std::string& scenario_path, const std::string& trace_path) {
  Scenario scenario;
  if (!scenario_path.empty()) {
    try {
      scenario = LoadScenarioFile(scenario_path);
    } catch (const std::exception& e) {
      // A scenario that fails to load is reported and replaced by an empty one, so Instance still
      // has an object to return.
      std::fprintf(stderr, "dravosim: %s; no scanners attached\n", e.what());
      scenario = Scenario{};
    }
  }
  return std::unique_ptr<Simulator>(new Simulator(scenario, trace_path));
}

Simulator& Simulator::Instance() {
  std::lock_guard<std::mutex> lock(g_instance_mutex);
  if (!g_instance) g_instance = Build(Env("DRAVO_SIM_CONFIG"), Env("DRAVO_SIM_TRACE"));
  return *g_instance;
}

void Simulator::Reload(const std::string& scenario_path, const std::string& trace_path) {
  // Built before locking, so loading does not hold up other callers.
  std::unique_ptr<Simulator> fresh = Build(scenario_path, trace_path);
  std::lock_guard<std::mutex> lock(g_instance_mutex);
  // Destroys the previous Simulator, so references and device pointers taken from it end here.
  g_instance = std::move(fresh);
  ++g_generation;
}

unsigned Simulator::Generation() {
  std::lock_guard<std::mutex> lock(g_instance_mutex);
  return g_generation;
}

std::vector<DeviceModel*> Simulator::Attached() {
  std::vector<DeviceModel*> attached;
  for (auto& device : devices_)
    if (!device->vanished()) attached.push_back(device.get());
  return attached;
}

}  // namespace dravosim
