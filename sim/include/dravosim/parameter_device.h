// The device side of the parameter protocol (NV-7704, NV-7706, NV-7794):
// a connect exchange (97 17 → 82), then requests of an 8-byte header (82,
// command, sub-command, 00, u32 LE data length) and their data, each answered
// by a 16-byte status (the command echoed, the reply length in bytes 4-7) and
// the reply. The unit keeps its settings as maintenance parameters.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "dravosim/scenario.h"
#include "dravosim/trace.h"

namespace dravosim {

constexpr std::size_t kParameterStoreSize = 512;

class ParameterDevice {
 public:
  // Answers go to `in_queue`, which the owner serves on the IN endpoint.
  ParameterDevice(const ScannerConfig& config, Trace* trace, std::deque<std::vector<uint8_t>>* in_queue);

  // One bulk OUT transfer; a libusb result. Anything that is not the
  // protocol (a command wrapper block, an unknown request, a request before
  // the connect) stalls the endpoint.
  int Out(const uint8_t* data, std::size_t length);

  std::vector<uint8_t> store() const;
  bool connected() const { return connected_; }

 private:
  int Header(const uint8_t* header);
  void Process();
  std::vector<uint8_t> Execute(bool* ok);
  const Fault* MatchFault();
  void Save(const std::vector<uint8_t>& store);

  const ScannerConfig& config_;
  Trace* trace_;
  std::deque<std::vector<uint8_t>>* in_queue_;
  std::vector<uint8_t> memory_store_;
  bool connected_ = false;
  int refusals_left_ = 0;
  uint8_t command_ = 0, sub_command_ = 0;
  std::size_t expected_ = 0;
  bool awaiting_data_ = false;
  std::vector<uint8_t> data_;
  std::map<const Fault*, int> fault_seen_, fault_fired_;
};

}  // namespace dravosim
