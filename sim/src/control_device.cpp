/*
 * Simulates a scanner that takes its commands as vendor control transfers and answers through the
 * bulk IN queue it is given. Control checks and keeps the command block, then runs it at once or,
 * for opcode AA with a payload, lets Out collect the announced bytes first. Both ways end in
 * Execute, which queues optional data and then a three-byte status. The lasting state is one byte
 * vector, in memory or in a state file, read afresh by Store and replaced whole by Save.
 */
#include "dravosim/control_device.h"

#include <libusb.h>

#include <algorithm>
#include <cstring>

#include "state_file.h"

namespace dravosim {
namespace {

constexpr std::size_t kStoreSize = 256 + kErrorRecordSize;  // the record, then the error-code record
constexpr std::size_t kErrorAt = 256;

uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | Be16(p + 1); }
void PutBe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void PutBe24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  PutBe16(p + 1, v);
}
void PutBe32(uint8_t* p, uint32_t v) {
  PutBe16(p, v >> 16);
  PutBe16(p + 2, v);
}

// The offsets must agree with Apply, which rewrites 38, 74 and 126 and zeroes the four-byte values
// at 4 and 77.
std::vector<uint8_t> InitialStore(const ControlScenario& c) {
  std::vector<uint8_t> store(kStoreSize, 0);
  PutBe32(&store[4], c.c3);
  PutBe32(&store[8], c.a1);
  PutBe32(&store[12], c.a2);
  PutBe32(&store[16], c.b);
  std::copy(c.first_read_date.begin(), c.first_read_date.end(), store.begin() + 38);
  std::copy(c.identification.begin(), c.identification.end(), store.begin() + 50);
  PutBe16(&store[74], c.sleep_minutes);
  PutBe32(&store[77], c.c4);
  PutBe16(&store[126], c.power_off_minutes);
  std::copy(c.error_record.begin(), c.error_record.end(), store.begin() + kErrorAt);
  return store;
}

}  // namespace

ControlDevice::ControlDevice(const ScannerConfig& config, Trace* trace, std::deque<std::vector<uint8_t>>* in_queue)
    : config_(config), trace_(trace), in_queue_(in_queue), memory_store_(InitialStore(config.control)) {}

std::vector<uint8_t> ControlDevice::Store() const {
  // With a state path the file is read at each call, so saved values outlive this object. A result
  // of another size, such as the empty fallback, gives way to the scenario's initial values.
  if (config_.control.state_path.empty()) return memory_store_;
  std::vector<uint8_t> stored = ReadStateFile(config_.control.state_path, {});
  return stored.size() == kStoreSize ? stored : InitialStore(config_.control);
}

void ControlDevice::Save(const std::vector<uint8_t>& store) {
  if (config_.control.state_path.empty()) {
    memory_store_ = store;
  } else {
    WriteStateFile(config_.control.state_path, store.data(), store.size());
  }
}

std::vector<uint8_t> ControlDevice::record() const {
  std::vector<uint8_t> store = Store();
  return std::vector<uint8_t>(store.begin(), store.begin() + kControlRecordSize);
}

std::vector<uint8_t> ControlDevice::error_record() const {
  std::vector<uint8_t> store = Store();
  return std::vector<uint8_t>(store.begin() + kErrorAt, store.end());
}

const Fault* ControlDevice::MatchFault(uint8_t opcode) {
  const Fault* chosen = nullptr;
  for (const Fault& f : config_.faults) {
    if (f.command.size() != 1 || f.command[0] != opcode) continue;
    // Counted before the tests below, so a fault keeps count even when another one is chosen. With
    // occurrence 2 and times 1 the first match is skipped, the second fires and the third finds
    // the fault used up.
    const int seen = ++fault_seen_[&f];
    if (chosen || (f.occurrence && seen < f.occurrence) || fault_fired_[&f] >= f.times) continue;
    chosen = &f;
  }
  if (chosen) {
    ++fault_fired_[chosen];
    trace_->Note(std::string("fault ") + FaultKindName(chosen->kind));
  }
  return chosen;
}

int ControlDevice::Control(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                           const uint8_t* data, uint16_t length) {
  if (request_type != 0x40 || request != 4 || value != 0 || index != 0 || length != sizeof block_ || !data) {
    trace_->Note("not a control block; pipe error");
    return LIBUSB_ERROR_PIPE;
  }
  std::memcpy(block_, data, sizeof block_);
  // A new block drops unread answers and a half-received payload, so replies of two commands do
  // not mix.
  in_queue_->clear();
  awaiting_payload_ = false;
  fault_ = MatchFault(block_[0]);
  // Leaves before Execute: nothing is queued and the store stays as it was.
  if (fault_ && fault_->kind == FaultKind::kTimeout) return LIBUSB_ERROR_TIMEOUT;
  const uint8_t opcode = block_[0];
  if (opcode != 0xE2 && opcode != 0xE3 && opcode != 0xA8 && opcode != 0xAA) {
    trace_->Note("unknown control block; pipe error");
    return LIBUSB_ERROR_PIPE;
  }
  // For AA this is the payload still to come, for the other opcodes the size of the reply. Bytes
  // 00 01 00 mean 256.
  expected_ = Be24(&block_[8]);
  if (opcode == 0xAA && expected_ > 0) {
    awaiting_payload_ = true;
    payload_.clear();
    return int(length);
  }
  Execute({});
  return int(length);
}

int ControlDevice::Out(const uint8_t* data, std::size_t length) {
  // The payload may come in several transfers. With 10 bytes announced and 6 held, 5 more would
  // make 11, so the command is dropped.
  if (!awaiting_payload_ || payload_.size() + length > expected_) {
    trace_->Note("bulk data without a send block; endpoint stalled");
    awaiting_payload_ = false;
    return LIBUSB_ERROR_PIPE;
  }
  payload_.insert(payload_.end(), data, data + length);
  if (payload_.size() == expected_) {
    awaiting_payload_ = false;
    Execute(payload_);
  }
  return LIBUSB_SUCCESS;
}

std::vector<uint8_t> ControlDevice::InquiryReply() const {
  const ControlScenario& c = config_.control;
  std::vector<uint8_t> reply(std::size_t(c.inquiry_length), 0);
  auto put = [&reply](std::size_t at, const std::string& text, bool terminate) {
    for (std::size_t i = 0; i < text.size() && at + i < reply.size(); ++i) reply[at + i] = uint8_t(text[i]);
    if (terminate && at + text.size() < reply.size()) reply[at + text.size()] = 0;
  };
  // The last field here ends at byte 29, hence the limit of 30; shorter replies carry the texts
  // alone.
  if (reply.size() >= 30) {
    PutBe16(&reply[3], uint32_t(c.inquiry_length));
    PutBe16(&reply[10], uint32_t(c.name_offset));
    PutBe16(&reply[12], uint32_t(c.revision_offset));
    PutBe24(&reply[24], c.value_24);
    PutBe24(&reply[27], c.value_27);
  }
  if (c.flags && reply.size() >= 112) reply[109] = reply[110] = reply[111] = 1;
  // The model goes in first, so where the two texts overlap the revision's bytes win.
  put(std::size_t(c.name_offset), c.model, true);
  put(std::size_t(c.revision_offset), c.revision, false);
  return reply;
}

void ControlDevice::Apply(uint8_t code, const std::vector<uint8_t>& payload) {
  // The first four payload bytes are skipped, so a shorter payload holds no value. A value of the
  // wrong size leaves the store unchanged.
  if (payload.size() < 4) return;
  const std::vector<uint8_t> values(payload.begin() + 4, payload.end());
  std::vector<uint8_t> store = Store();
  switch (code) {
    case 2:
      if (values.size() == 6) std::copy(values.begin(), values.end(), store.begin() + 38);
      break;
    case 3: std::fill(store.begin() + 4, store.begin() + 8, 0); break;
    case 4: std::fill(store.begin() + 77, store.begin() + 81, 0); break;
    case 5:
      if (values.size() == 2) std::copy(values.begin(), values.end(), store.begin() + 74);
      break;
    case 6:
      if (values.size() == 2) std::copy(values.begin(), values.end(), store.begin() + 126);
      break;
    case 0xE0:
      if (values.size() == kErrorRecordSize) std::copy(values.begin(), values.end(), store.begin() + kErrorAt);
      break;
    default: return;
  }
  Save(store);
}

void ControlDevice::Execute(const std::vector<uint8_t>& payload) {
  const uint8_t opcode = block_[0];
  const uint16_t link = uint16_t(Be16(&block_[1]));
  std::vector<uint8_t> data;
  const std::vector<uint8_t> store = Store();
  if (opcode == 0xE2) {
    data = InquiryReply();
  } else if (opcode == 0xE3) {
    data.assign(44, 0);
    data[4] = 0x70;
    data[5] = pending_.key;
    PutBe16(&data[7], pending_.code);
    // A sense is handed out once. A check-condition fault on this same command sets a new one
    // further down, for the next E3.
    pending_ = Sense{};
  } else if (opcode == 0xA8) {
    const uint32_t item = Be16(&block_[3]);
    const std::size_t record_length = std::size_t(config_.control.record_length);
    if (item == 105 && expected_ == 5) {
      data = {0, 0, 0, uint8_t(record_length), 0};
    } else if (item == 105) {
      data.assign(store.begin(), store.begin() + std::ptrdiff_t(record_length));
    } else if (item == 0xFFE0) {
      data.assign(store.begin() + kErrorAt, store.end());
    } else {
      data.assign(expected_, 0);
    }
  } else {
    Apply(block_[4], payload);
  }
  if (opcode != 0xAA) {
    // The host's length decides: the reply is cut or filled with zeros, and then the link from the
    // block overwrites its first two bytes.
    data.resize(expected_, 0);
    if (data.size() >= 2) PutBe16(data.data(), link);
  }
  uint8_t status_byte = 0;
  uint16_t status_link = link;
  if (fault_) {
    switch (fault_->kind) {
      case FaultKind::kCheckCondition:
        status_byte = 2;
        pending_ = Sense{fault_->sense_key, uint16_t(fault_->asc << 8 | fault_->ascq)};
        break;
      case FaultKind::kWrongEcho:
        // The inverted link, FFED for 0012, goes into the data if there is some, otherwise into
        // the status block.
        if (data.size() >= 2) {
          PutBe16(data.data(), link ^ 0xFFFFu);
        } else {
          status_link = uint16_t(link ^ 0xFFFF);
        }
        break;
      case FaultKind::kShortTransfer:
        data.resize(fault_->bytes >= 0 ? std::min<std::size_t>(std::size_t(fault_->bytes), data.size())
                                       : data.size() / 2);
        break;
      default: break;
    }
  }
  // Empty data is not queued, so the host's next read gets the status directly.
  if (!data.empty()) in_queue_->push_back(std::move(data));
  in_queue_->push_back({uint8_t(status_link >> 8), uint8_t(status_link), status_byte});
}

}  // namespace dravosim
