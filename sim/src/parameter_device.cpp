/*
 * Plays the device's end of a small request protocol over USB transfers. Out accepts a connect
 * request, then an 8-byte header and as many payload bytes as it announced; once these are
 * complete, Process runs the request and queues a 16-byte status, followed by any reply data.
 * Requests read and write a fixed-size parameter store, held in memory or in a state file.
 * Configured faults can suppress or distort an answer.
 */
#include "dravosim/parameter_device.h"

#include <libusb.h>

#include <algorithm>
#include <cstring>

#include "state_file.h"

namespace dravosim {
namespace {

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
// Little-endian: bytes 78 56 34 12 read as 0x12345678.
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Execute relies on this gate: whatever it has not handled by its end can only be the 0x2A write.
bool Known(uint8_t command, uint8_t sub) {
  return (command == 0x28 && (sub == 0x12 || sub == 0x03)) || (command == 0x2A && sub == 0x12) ||
         (command == 0x14 && sub == 0x1D);
}

std::vector<uint8_t> InitialStore(const ParameterScenario& p) {
  std::vector<uint8_t> store(kParameterStoreSize, 0);
  PutLe32(&store[0], p.counter_a);
  PutLe32(&store[4], p.counter_b);
  PutLe32(&store[60], p.sleep_minutes);
  PutLe32(&store[64], p.power_off_minutes);
  std::copy(p.identification.begin(), p.identification.end(), store.begin() + 168);
  std::copy(p.first_read_date.begin(), p.first_read_date.end(), store.begin() + 256);
  PutLe32(&store[260], p.consumable);
  return store;
}

}  // namespace

ParameterDevice::ParameterDevice(const ScannerConfig& config, Trace* trace,
                                 std::deque<std::vector<uint8_t>>* in_queue)
    : config_(config),
      trace_(trace),
      in_queue_(in_queue),
      memory_store_(InitialStore(config.parameter)),
      refusals_left_(config.parameter.connect_refusals) {}

// With a state path the file is read anew each time, so values outlive this object. Content of the
// wrong size counts as no state and yields the initial store.
std::vector<uint8_t> ParameterDevice::store() const {
  if (config_.parameter.state_path.empty()) return memory_store_;
  std::vector<uint8_t> stored = ReadStateFile(config_.parameter.state_path, {});
  if (stored.size() != kParameterStoreSize) return InitialStore(config_.parameter);
  return stored;
}

void ParameterDevice::Save(const std::vector<uint8_t>& store) {
  if (config_.parameter.state_path.empty()) {
    memory_store_ = store;
  } else {
    WriteStateFile(config_.parameter.state_path, store.data(), store.size());
  }
}

int ParameterDevice::Out(const uint8_t* data, std::size_t length) {
  // While payload is due, every transfer is taken as payload, even one that looks like a connect.
  // With 6 bytes announced, 4 then 2 completes the request, but 4 then 3 stalls and drops it.
  if (awaiting_data_) {
    if (data_.size() + length > expected_) {
      trace_->Note("data longer than announced; endpoint stalled");
      awaiting_data_ = false;
      return LIBUSB_ERROR_PIPE;
    }
    data_.insert(data_.end(), data, data + length);
    if (data_.size() == expected_) Process();
    return LIBUSB_SUCCESS;
  }
  if (length == 2 && data[0] == 0x97 && data[1] == 0x17) {
    // Answers left unread from before must not be taken for the reply to this connect.
    in_queue_->clear();
    if (refusals_left_ > 0) {
      --refusals_left_;
      trace_->Note("connect refused");
      if (!config_.parameter.silent_refusal) in_queue_->push_back({0x00});
      return LIBUSB_SUCCESS;
    }
    connected_ = true;
    in_queue_->push_back({0x82});
    return LIBUSB_SUCCESS;
  }
  if (length == 8 && data[0] == 0x82 && data[3] == 0) return Header(data);
  trace_->Note("not a parameter-protocol request; endpoint stalled");
  return LIBUSB_ERROR_PIPE;
}

int ParameterDevice::Header(const uint8_t* header) {
  if (!Known(header[1], header[2]) || !connected_) {
    trace_->Note(connected_ ? "unknown request; endpoint stalled" : "request before connect; endpoint stalled");
    return LIBUSB_ERROR_PIPE;
  }
  in_queue_->clear();
  command_ = header[1];
  sub_command_ = header[2];
  expected_ = Le32(header + 4);
  data_.clear();
  // A request without payload gets no further transfer to set it off, so it runs at once.
  awaiting_data_ = expected_ > 0;
  if (!awaiting_data_) Process();
  return LIBUSB_SUCCESS;
}

// Picks the first listed fault whose one- or two-byte command prefix fits the request. Every
// fitting fault counts the request, even when another is chosen. With occurrence 2 and times 1,
// the first request passes, the second fires and the third passes again.
const Fault* ParameterDevice::MatchFault() {
  const uint8_t request[2] = {command_, sub_command_};
  const Fault* chosen = nullptr;
  for (const Fault& f : config_.faults) {
    if (f.command.empty() || f.command.size() > 2 || !std::equal(f.command.begin(), f.command.end(), request)) continue;
    const int seen = ++fault_seen_[&f];
    if (chosen || (f.occurrence && seen < f.occurrence) || fault_fired_[&f] >= f.times) continue;
    chosen = &f;
  }
  if (chosen) ++fault_fired_[chosen];
  return chosen;
}

std::vector<uint8_t> ParameterDevice::Execute(bool* ok) {
  *ok = true;
  if (command_ == 0x14) {
    // Process still queues a status for this request; the next header needs a new connect.
    connected_ = false;
    return {};
  }
  if (command_ == 0x28 && sub_command_ == 0x03) {
    std::vector<uint8_t> block(32, 0);
    block[21] = config_.parameter.firmware[0];
    block[22] = config_.parameter.firmware[1];
    return block;
  }
  if (data_.size() < 4) {
    *ok = false;
    return {};
  }
  const std::size_t offset = Le16(&data_[0]), length = Le16(&data_[2]);
  std::vector<uint8_t> store = this->store();
  if (command_ == 0x28) {
    std::vector<uint8_t> reply(length, 0);
    // Bytes past the store's end read as zero: 4 bytes from 2 before the end give two stored bytes
    // and two zeros.
    for (std::size_t i = 0; i < length && offset + i < store.size(); ++i) reply[i] = store[offset + i];
    return reply;
  }
  // Unlike a read, a write must fit the store entirely and carry exactly the length it names;
  // otherwise nothing is changed.
  if (data_.size() != 4 + length || offset + length > store.size()) {
    *ok = false;
    return {};
  }
  std::copy(data_.begin() + 4, data_.end(), store.begin() + std::ptrdiff_t(offset));
  Save(store);
  return {};
}

void ParameterDevice::Process() {
  awaiting_data_ = false;
  const Fault* fault = MatchFault();
  if (fault) trace_->Note(std::string("fault ") + FaultKindName(fault->kind));
  // Leaves before Execute, so a timed-out write is not stored. Under the other faults the request
  // has been carried out, whatever the status then says.
  if (fault && fault->kind == FaultKind::kTimeout) return;
  bool ok = true;
  std::vector<uint8_t> reply = Execute(&ok);
  std::vector<uint8_t> status(16, 0);
  status[0] = command_;
  if (!ok) status[1] = 0x01;  // the unit refuses a malformed request
  PutLe32(&status[4], uint32_t(reply.size()));
  if (fault) {
    switch (fault->kind) {
      case FaultKind::kWrongEcho: status[0] = uint8_t(command_ ^ 0xFF); break;
      case FaultKind::kStatusError: status[1] = 0x02; break;
      case FaultKind::kOversizeReply:
        PutLe32(&status[4], fault->bytes >= 0 ? uint32_t(fault->bytes) : 0x7FFFFFFFu);
        reply.clear();
        break;
      // The status keeps the full length: a 32-byte reply with negative `bytes` is announced as 32
      // but only 16 are sent.
      case FaultKind::kShortTransfer:
        reply.resize(fault->bytes >= 0 ? std::min<std::size_t>(std::size_t(fault->bytes), reply.size())
                                       : reply.size() / 2);
        break;
      default: break;
    }
  }
  in_queue_->push_back(std::move(status));
  if (!reply.empty()) in_queue_->push_back(std::move(reply));
}

}  // namespace dravosim
