// The device side of the control-transfer protocol (NV-7106): each command
// is a 12-byte block sent by a vendor control transfer (0x40, request 4),
// followed by its data on the bulk pipe and a 3-byte status (the block's link
// id and a status byte). The unit's counters and settings live in device items.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "dravosim/scenario.h"
#include "dravosim/trace.h"

namespace dravosim {

constexpr std::size_t kControlRecordSize = 255;
constexpr std::size_t kErrorRecordSize = 16;

class ControlDevice {
 public:
  ControlDevice(const ScannerConfig& config, Trace* trace, std::deque<std::vector<uint8_t>>* in_queue);

  // A vendor control transfer; the bytes taken, or a libusb error.
  int Control(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index, const uint8_t* data,
              uint16_t length);
  // The payload of a send block on bulk OUT.
  int Out(const uint8_t* data, std::size_t length);

  // Item 105 (without its link id) and item 0xFFE0.
  std::vector<uint8_t> record() const;
  std::vector<uint8_t> error_record() const;

 private:
  struct Sense {
    uint8_t key = 0;
    uint16_t code = 0;
  };
  void Execute(const std::vector<uint8_t>& payload);
  std::vector<uint8_t> InquiryReply() const;
  void Apply(uint8_t code, const std::vector<uint8_t>& payload);
  const Fault* MatchFault(uint8_t opcode);
  std::vector<uint8_t> Store() const;
  void Save(const std::vector<uint8_t>& store);

  const ScannerConfig& config_;
  Trace* trace_;
  std::deque<std::vector<uint8_t>>* in_queue_;
  std::vector<uint8_t> memory_store_;
  uint8_t block_[12] = {};
  bool awaiting_payload_ = false;
  std::size_t expected_ = 0;
  std::vector<uint8_t> payload_;
  const Fault* fault_ = nullptr;
  Sense pending_;
  std::map<const Fault*, int> fault_seen_, fault_fired_;
};

}  // namespace dravosim
