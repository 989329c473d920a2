/*
 * Simulates one USB scanner whose sheets, windows, faults and buttons come from a scenario.
 * BulkOut hands a command block to StartCommand, collects the announced data-out, and RunCommand
 * then executes the command or a matching fault; Finish queues data and status for BulkIn.
 * Failures leave a sense that Request Sense collects later. Scan renders the sheet's sides in full
 * and Read hands them out in blocks. Scanners of the other two protocols go to their own device
 * objects, which share the IN queue. The entry points lock mutex_, and the command handlers rely
 * on that lock being held.
 */
#include "dravosim/device_model.h"

#include <libusb.h>

#include <algorithm>
#include <optional>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "dravosim/page_source.h"
#include "render_cache.h"
#include "state_file.h"

#include <unistd.h>

namespace dravosim {
namespace {

uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// CDB length by group code: 6 bytes for 00-1F, 12 for A0-BF, 10 otherwise
// (the vendor commands C1, C2 and F1 are 10 bytes long).
std::size_t CdbLength(uint8_t opcode) {
  // The top three bits are the group: 12 gives 0 and so 6 bytes, 28 gives 1 and so 10.
  switch (opcode >> 5) {
    case 0: return 6;
    case 5: return 12;
    default: return 10;
  }
}

// Tells how many bytes must follow the command block before it can run; zero means it runs at
// once. For 1D the count is in bytes 3 and 4, so 1D 00 00 00 12 00 announces 18 bytes.
std::size_t DataOutLength(const std::vector<uint8_t>& cdb) {
  switch (cdb[0]) {
    case 0x15: case 0x1B: return cdb[4];
    case 0x1D: return Be16(&cdb[3]);
    case 0x24: return Be16(&cdb[7]);
    case 0x2A: return Be24(&cdb[6]);
    case 0xC1: return cdb[8];
    default: return 0;
  }
}

// RunCommand sizes the data block from this value, so an opcode missing here sends no data even if
// its handler returns some.
std::size_t DataInLength(const std::vector<uint8_t>& cdb) {
  switch (cdb[0]) {
    case 0x03: case 0x12: case 0x1A: return cdb[4];
    case 0x1C: return Be16(&cdb[3]);
    case 0x28: return Be24(&cdb[6]);
    case 0xC2: case 0xC5: return cdb[8];
    default: return 0;
  }
}

// For these kinds FaultReply answers in place of the command. With kinds such as a short transfer
// the command does run, and Finish spoils its reply.
bool IsConditionFault(FaultKind kind) {
  switch (kind) {
    case FaultKind::kNoPaper: case FaultKind::kPaperJam: case FaultKind::kCoverOpen:
    case FaultKind::kMultifeed: case FaultKind::kBusy: case FaultKind::kReservationConflict:
    case FaultKind::kCheckCondition:
      return true;
    default:
      return false;
  }
}

// The host a reservation of this process is made for, and the scenario's
// foreign host.
std::string ThisHost() { return "host " + std::to_string(::getpid()); }
// Must differ from what ThisHost can return, so that a unit reserved by the other host is refused
// here.
const char* const kOtherHost = "other";

}  // namespace

// The members are built from config_, since the argument has been moved from; config_ must
// therefore stay declared ahead of eeprom_ and pace_.
DeviceModel::DeviceModel(ScannerConfig config, Trace* trace)
    : config_(std::move(config)), trace_(trace), eeprom_(config_.eeprom_path), pace_(config_.sheets_per_minute) {
  reservation_owner_ = config_.reserved_by_other ? kOtherHost : "";
  power_off_ = {config_.power_off_timer, config_.power_off_second};
  // Both device objects push their answers into in_queue_, so BulkIn serves the three protocols
  // with the same code.
  if (config_.protocol == Protocol::kParameter)
    parameter_ = std::make_unique<ParameterDevice>(config_, trace_, &in_queue_);
  if (config_.protocol == Protocol::kControl)
    control_ = std::make_unique<ControlDevice>(config_, trace_, &in_queue_);
}

std::vector<uint8_t> DeviceModel::control_record() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return control_ ? control_->record() : std::vector<uint8_t>{};
}

std::vector<uint8_t> DeviceModel::control_error_record() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return control_ ? control_->error_record() : std::vector<uint8_t>{};
}

int DeviceModel::VendorControl(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                               const uint8_t* data, uint16_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (vanished_) return LIBUSB_ERROR_NO_DEVICE;
  // Scanners of the other protocols have no control_ and refuse the request with a pipe error.
  if (!control_) return LIBUSB_ERROR_PIPE;
  return control_->Control(request_type, request, value, index, data, length);
}

std::vector<uint8_t> DeviceModel::parameters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return parameter_ ? parameter_->store() : std::vector<uint8_t>{};
}

void DeviceModel::Opened() {
  std::lock_guard<std::mutex> lock(mutex_);
  eeprom_.Opened();
  // Later opens must not restart the button clocks: after_ms runs from the first open. Buttons
  // with a negative after_ms are left to their trigger files.
  if (opened_once_) return;
  opened_once_ = true;
  const auto now = std::chrono::steady_clock::now();
  for (const ButtonPress& b : config_.buttons) {
    if (b.after_ms >= 0) presses_.push_back({now + std::chrono::milliseconds(b.after_ms), &b, false});
  }
}

// Nothing runs in the background, so a press takes effect when the host polls. Callers that want
// fresh button state call this before they look at presses_ or reports_waiting_.
void DeviceModel::UpdateButtons() {
  const auto now = std::chrono::steady_clock::now();
  for (const ButtonPress& b : config_.buttons) {
    // The unlink both tests for the trigger file and uses it up, so creating the file once makes
    // one press.
    if (b.trigger.empty() || ::unlink(b.trigger.c_str()) != 0) continue;
    presses_.push_back({now, &b, false});
    trace_->Note("button pressed");
  }
  // The reported flag queues a press's report once, while the press itself stays listed for
  // ButtonHeld.
  for (Press& p : presses_) {
    if (!p.reported && p.start <= now) {
      p.reported = true;
      reports_waiting_.push_back(p.button->report);
    }
  }
}

bool DeviceModel::ButtonHeld() const {
  const auto now = std::chrono::steady_clock::now();
  for (const Press& p : presses_) {
    // The end is exclusive: with hold_ms 200 the button is down at 199 ms after the start and up
    // at 200.
    if (p.start <= now && now < p.start + std::chrono::milliseconds(p.button->hold_ms)) return true;
  }
  return false;
}

bool DeviceModel::TakeButtonReport(uint8_t (&report)[kButtonReportLength]) {
  std::lock_guard<std::mutex> lock(mutex_);
  UpdateButtons();
  if (reports_waiting_.empty()) return false;
  // Zeroed first, so that a report shorter than the buffer leaves no old bytes behind it.
  std::fill(std::begin(report), std::end(report), 0);
  std::copy(reports_waiting_.front().begin(), reports_waiting_.front().end(), report);
  reports_waiting_.pop_front();
  return true;
}

bool DeviceModel::vanished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return vanished_;
}

SenseData DeviceModel::pending_sense() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Looks at the sense without using it up, unlike RequestSense.
  return sense_pending_ ? sense_ : SenseData{};
}

// Like the other getters that return containers, this gives a copy, which the caller can read
// after the lock is released while the device goes on.
std::vector<uint8_t> DeviceModel::mode_page(uint8_t code) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = mode_pages_.find(code);
  return it == mode_pages_.end() ? std::vector<uint8_t>{} : it->second;
}

std::map<uint8_t, Window> DeviceModel::windows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return windows_;
}

int DeviceModel::sheets_left() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // next_sheet_ counts the sheets already picked or lost, so a sheet in the transport is no longer
  // included.
  return int(config_.sheets.size() - next_sheet_);
}

EepromImage DeviceModel::eeprom() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return eeprom_.working();
}

ImprinterModel DeviceModel::imprinter() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return imprinter_;
}

std::vector<std::vector<uint8_t>> DeviceModel::accepted_frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_frames_;
}

std::vector<uint8_t> DeviceModel::last_lut() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_lut_;
}

std::vector<uint8_t> DeviceModel::last_gamma() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_gamma_;
}

std::pair<uint8_t, uint8_t> DeviceModel::power_off() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return power_off_;
}

std::string DeviceModel::reservation_owner() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReservationOwner();
}

bool DeviceModel::batch_open() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return batch_open_;
}

bool DeviceModel::unit_reserved() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unit_reserved_;
}

// ---- Wire ----

int DeviceModel::BulkOut(uint8_t endpoint, const uint8_t* data, int length, int* transferred) {
  // Apart from the two delegated protocols, a transfer is either the next part of a data-out phase
  // or a new command block, and awaiting_out_ tells which. The transferred count stays 0 on the
  // error returns.
  std::lock_guard<std::mutex> lock(mutex_);
  *transferred = 0;
  if (vanished_) {
    trace_->Failure("OUT", "NO_DEVICE");
    return LIBUSB_ERROR_NO_DEVICE;
  }
  if (endpoint != kEndpointOut || length < 0 || (length > 0 && !data)) {
    trace_->Failure("OUT", "INVALID_PARAM");
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  trace_->Exchange("OUT", data, std::size_t(length));
  if (parameter_ || control_) {
    const int result = parameter_ ? parameter_->Out(data, std::size_t(length)) : control_->Out(data, std::size_t(length));
    if (result == LIBUSB_SUCCESS) *transferred = length;
    return result;
  }
  if (awaiting_out_) {
    // The data may arrive in pieces. A Set Window with one descriptor announces 72 bytes; after 64
    // of them there is room for 8.
    std::size_t room = out_expected_ - out_data_.size();
    if (std::size_t(length) > room) {
      // More than the CDB announced: the device stalls and forgets the command.
      trace_->Note("data-out longer than announced; endpoint stalled");
      awaiting_out_ = false;
      return LIBUSB_ERROR_PIPE;
    }
    out_data_.insert(out_data_.end(), data, data + length);
    *transferred = length;
    // The command runs within the transfer that completes its data, so the reply is queued before
    // this call returns.
    if (out_data_.size() == out_expected_) RunCommand();
    return LIBUSB_SUCCESS;
  }
  // The length is tested first, so data[0] is not read for an empty transfer.
  if (std::size_t(length) != kCommandBlockLength || data[0] != 0x43) {
    trace_->Note("not a command block; endpoint stalled");
    return LIBUSB_ERROR_PIPE;
  }
  StartCommand(data);
  // The vanish fault strikes inside StartCommand, and the transfer that set it off must already
  // fail.
  if (vanished_) {
    trace_->Failure("OUT", "NO_DEVICE");
    return LIBUSB_ERROR_NO_DEVICE;
  }
  *transferred = length;
  return LIBUSB_SUCCESS;
}

// Returns data from one queued message per call. A command's data and its status are separate
// messages, so the host needs a read for each.
int DeviceModel::BulkIn(uint8_t endpoint, uint8_t* data, int length, int* transferred, unsigned timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  *transferred = 0;
  if (vanished_) {
    trace_->Failure("IN", "NO_DEVICE");
    return LIBUSB_ERROR_NO_DEVICE;
  }
  if (endpoint != kEndpointIn || length < 0 || (length > 0 && !data)) {
    trace_->Failure("IN", "INVALID_PARAM");
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  // A paced feeder's answer comes when the paper has got that far; the lock
  // is let go meanwhile, so that other threads reach the device.
  const auto deadline = timeout_ms ? FeederPace::Clock::now() + std::chrono::milliseconds(timeout_ms)
                                   : FeederPace::Clock::time_point::max();
  // While the lock is released another thread may send a command, which changes the queue and the
  // due time, or make the device vanish. Hence the checks start over after each sleep.
  for (;;) {
    if (vanished_) {
      trace_->Failure("IN", "NO_DEVICE");
      return LIBUSB_ERROR_NO_DEVICE;
    }
    const auto now = FeederPace::Clock::now();
    // An empty queue is not waited on: the call reports TIMEOUT at once, whatever timeout_ms says.
    if (in_queue_.empty() || answer_due_ <= now) break;
    // Comes after the due test, so an answer due exactly at the deadline is still delivered.
    if (deadline <= now) {
      trace_->Failure("IN", "TIMEOUT");
      return LIBUSB_ERROR_TIMEOUT;
    }
    const auto until = std::min(answer_due_, deadline);
    lock.unlock();
    std::this_thread::sleep_until(until);
    lock.lock();
  }
  if (in_queue_.empty()) {
    trace_->Failure("IN", "TIMEOUT");
    return LIBUSB_ERROR_TIMEOUT;
  }
  // A read does not run on into the next message. A 100-byte message read with a length of 64
  // gives 64 bytes, and the other 36 stay at the front for the next read.
  std::vector<uint8_t>& front = in_queue_.front();
  std::size_t n = std::min(std::size_t(length), front.size());
  if (n) std::memcpy(data, front.data(), n);
  trace_->Exchange("IN", front.data(), n);
  if (n < front.size())
    front.erase(front.begin(), front.begin() + std::ptrdiff_t(n));
  else
    in_queue_.pop_front();
  *transferred = int(n);
  return LIBUSB_SUCCESS;
}

void DeviceModel::StartCommand(const uint8_t* block) {
  in_queue_.clear();  // a new command drops whatever the host left unread
  // Must be reset here, because the handlers only push the due time later with std::max; an old
  // time would delay the new answer.
  answer_due_ = {};
  cdb_.assign(block + 19, block + kCommandBlockLength);
  out_data_.clear();

  const uint8_t opcode = cdb_[0];
  // Needs cdb_ filled in, and must come before the command changes the sheet counters that
  // SheetForCommand looks at.
  command_fault_ = MatchFault();
  if (command_fault_) trace_->Note(std::string("fault ") + FaultKindName(command_fault_->kind));
  if (command_fault_ && command_fault_->kind == FaultKind::kVanish) {
    vanished_ = true;
    return;
  }

  // Bytes 1-18 and the bytes after the CDB must be zero.
  bool clean = std::all_of(block + 1, block + 19, [](uint8_t b) { return b == 0; }) &&
               std::all_of(cdb_.begin() + std::ptrdiff_t(CdbLength(opcode)), cdb_.end(),
                           [](uint8_t b) { return b == 0; });
  // RunCommand takes the flag back with cdb_.back(), so nothing may be appended after it.
  cdb_.push_back(clean ? 1 : 0);  // remembered past the 12 CDB bytes

  out_expected_ = DataOutLength(cdb_);
  awaiting_out_ = out_expected_ > 0;
  if (!awaiting_out_) RunCommand();
}

// Settles what wins: a timeout fault, then a fault with a status of its own, then a malformed
// block, and last the command itself. The fault pointer is taken and cleared first, so it cannot
// act on a later command.
void DeviceModel::RunCommand() {
  awaiting_out_ = false;
  const Fault* fault = command_fault_;
  command_fault_ = nullptr;
  // The data-out was accepted as usual, but with nothing queued the host's read times out. The
  // command has no effect either.
  if (fault && fault->kind == FaultKind::kTimeout) return;  // never answered

  const bool clean = cdb_.back() == 1;
  std::vector<uint8_t> cdb(cdb_.begin(), cdb_.begin() + 12);
  const std::size_t data_in = DataInLength(cdb);
  Reply reply;
  if (fault && IsConditionFault(fault->kind)) {
    reply = FaultReply(*fault);
  } else if (!clean) {
    reply = Check(sense::kInvalidCdbField);
  } else {
    // Request Sense and C2 are how the host reads the latches, so those two leave them standing.
    // After a double feed, C2 still shows bit 0 of byte 6; a Test Unit Ready in between would
    // clear it.
    if (cdb[0] != 0x03 && cdb[0] != 0xC2) {
      // The host has had its chance to read the condition: it is over.
      cover_open_latched_ = false;
      multifeed_latched_ = false;
    }
    reply = Execute(cdb, out_data_);
  }
  // The CDB decides the data phase, even after a check condition. A 96-byte inquiry asked with
  // length 36 is cut to 36, and a failed command sends zeros of the asked length before its
  // status.
  if (data_in > 0) {
    reply.has_data_in = true;
    reply.data_in.resize(data_in, 0);
  } else {
    reply.has_data_in = false;
  }
  Finish(std::move(reply), fault);
}

void DeviceModel::Finish(Reply reply, const Fault* fault) {
  if (reply.has_data_in) {
    // Shortens the data alone; the status block still follows. A negative byte count means half,
    // so 96 bytes become 48.
    if (fault && fault->kind == FaultKind::kShortTransfer)
      reply.data_in.resize(fault->bytes >= 0 ? std::min<std::size_t>(std::size_t(fault->bytes), reply.data_in.size())
                                             : reply.data_in.size() / 2);
    in_queue_.push_back(std::move(reply.data_in));
  }
  std::vector<uint8_t> status(kStatusBlockLength, 0);
  status[0] = 0x53;
  status[9] = reply.status;
  if (fault && fault->kind == FaultKind::kBadStatus) status[0] = 0x00;
  // The cap at one byte under the full length keeps the block short even if the scenario asks for
  // more.
  if (fault && fault->kind == FaultKind::kShortStatus)
    status.resize(fault->bytes >= 0 ? std::min<std::size_t>(std::size_t(fault->bytes), kStatusBlockLength - 1)
                                    : kStatusBlockLength - 1);
  in_queue_.push_back(std::move(status));
}

const Fault* DeviceModel::MatchFault() {
  static const std::vector<uint8_t> kLoad = {0x31, 0x01}, kImageRead = {0x28, 0x00, 0x00};
  // Every fault counts the commands it matches, whichever of them fires.
  const Fault* chosen = nullptr;
  for (const Fault& f : config_.faults) {
    // A fault that names no command waits for a paper load if it is the no-paper kind, otherwise
    // for an image read. A prefix may have at most the 12 bytes that cdb_ holds at this point.
    const std::vector<uint8_t>& prefix =
        !f.command.empty() ? f.command : (f.kind == FaultKind::kNoPaper ? kLoad : kImageRead);
    if (!std::equal(prefix.begin(), prefix.end(), cdb_.begin())) continue;
    // This test and the sheet test below come before the counting, so occurrence counts only
    // commands that could really have shown the fault.
    if (f.kind == FaultKind::kMultifeed && MultifeedDetectionOff()) continue;
    if (f.sheet && SheetForCommand(cdb_) != f.sheet) continue;
    int seen = ++fault_seen_[&f];
    // With occurrence 3 and times 2 the fault fires on the third and fourth match. If another
    // fault was chosen first, this one has not fired and can still do so on a later match.
    if (chosen || (f.occurrence && seen < f.occurrence) || fault_fired_[&f] >= f.times) continue;
    chosen = &f;
  }
  if (chosen) ++fault_fired_[chosen];
  return chosen;
}

// Gives the sheet, counted from 1, that a command concerns. With sheet 2 scanned, a new scan
// concerns sheet 3 but an image read still sheet 2; 0 means no sheet. The condition for 1B must
// stay the same as the one in Scan.
int DeviceModel::SheetForCommand(const std::vector<uint8_t>& cdb) const {
  bool loads = (cdb[0] == 0x31 && cdb[1] == 1) ||
               (cdb[0] == 0x1B && (sheet_in_transport_ == 0 || sheet_scanned_));
  return loads ? int(next_sheet_) + 1 : sheet_in_transport_;
}

DeviceModel::Reply DeviceModel::FaultReply(const Fault& fault) {
  Reply reply;
  switch (fault.kind) {
    case FaultKind::kBusy:
      // Busy and reservation conflict are told by the status byte alone and leave the stored sense
      // as it is.
      reply.status = kStatusBusy;
      return reply;
    case FaultKind::kReservationConflict:
      reply.status = kStatusReservationConflict;
      return reply;
    case FaultKind::kNoPaper:
      return Check(sense::kNoPaper);
    case FaultKind::kCoverOpen:
      cover_open_latched_ = true;
      return Check(sense::kCoverOpen);
    case FaultKind::kPaperJam:
    case FaultKind::kMultifeed: {
      // The sheet in the path is lost; a load or scan that jams takes the next one with it.
      if (SheetForCommand(cdb_) > sheet_in_transport_ && next_sheet_ < config_.sheets.size()) ++next_sheet_;
      // Must follow the comparison above, which needs the old sheet number. If sheet 2 is in the
      // path and a load jams, next_sheet_ goes from 2 to 3 and the following load brings sheet 4.
      // A jam during an image read of sheet 2 costs that sheet alone.
      EjectSheet();
      // The sides stay in the map without bytes, so a later image read gets an end-of-data answer
      // and not a sequence error.
      for (auto& [id, side] : sides_) {
        side.bytes.clear();
        side.offset = 0;
      }
      if (fault.kind == FaultKind::kMultifeed) {
        multifeed_latched_ = true;
        return Check(sense::kMultifeed);
      }
      return Check(sense::kPaperJam);
    }
    case FaultKind::kCheckCondition:
      return Check(SenseData{fault.sense_key, fault.asc, fault.ascq});
    default:
      return reply;
  }
}

// Keeps one sense: a newer failure replaces an older one, and commands that succeed in between do
// not clear it.
DeviceModel::Reply DeviceModel::Check(const SenseData& s) {
  sense_ = s;
  sense_pending_ = true;
  Reply reply;
  reply.status = kStatusCheckCondition;
  return reply;
}

// RunCommand settles has_data_in again from the CDB, so the flag given here does not decide
// whether data is sent.
DeviceModel::Reply DeviceModel::Good(std::vector<uint8_t> data_in, bool has_data_in) {
  Reply reply;
  reply.data_in = std::move(data_in);
  reply.has_data_in = has_data_in;
  return reply;
}

// ---- Commands ----

DeviceModel::Reply DeviceModel::Execute(const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& out) {
  switch (cdb[0]) {
    case 0x00: return TestUnitReady();
    case 0x03: return RequestSense(cdb[4]);
    case 0x12: return Inquiry(cdb);
    case 0x15:
      if (cdb[1] != 0x10) return Check(sense::kInvalidCdbField);
      return ModeSelect(out);
    case 0x1A: return ModeSense(cdb);
    case 0x1B: return Scan(out);
    case 0x1C: return ReceiveDiagnostic(Be16(&cdb[3]));
    // Bit 2 of byte 1 selects the self test, and the data-out is then not looked at.
    case 0x1D: return (cdb[1] & 0x04) ? SelfTest() : SendDiagnostic(out);
    case 0x24: return SetWindow(out);
    case 0x28: return Read(cdb);
    case 0x2A: return Send(cdb, out);
    case 0x31: return PaperControl(cdb[1]);
    case 0xC1: return Imprinter(imprinter_.Descriptor(out));
    case 0xC2: return HardwareStatus(cdb[8]);
    case 0xC5: return HardwareStatus4(cdb);
    case 0xF1: return VendorControl(cdb);
    case 0xF2: return DeviceRestart(cdb);
    default: return Check(sense::kInvalidCommand);
  }
}

// What Request Sense reports when no failed command is waiting. An open cover outranks an empty
// feeder, and a sheet still in the transport counts as paper.
SenseData DeviceModel::StandingSense() const {
  if (cover_open_latched_) return sense::kCoverOpen;
  if (sheet_in_transport_ == 0 && next_sheet_ >= config_.sheets.size()) return sense::kNoPaper;
  return sense::kNone;
}

// Succeeds even with an empty feeder; the host learns of that from Request Sense, by way of
// StandingSense.
DeviceModel::Reply DeviceModel::TestUnitReady() { return Good(); }

DeviceModel::Reply DeviceModel::RequestSense(uint8_t) {
  SenseData s = sense_pending_ ? sense_ : StandingSense();
  // Reading uses the sense up, so a second Request Sense reports the standing condition.
  sense_pending_ = false;
  sense_ = SenseData{};
  std::vector<uint8_t> d(18, 0);
  d[0] = 0x70;
  // The low four bits are the key, 40 is end-of-medium and 20 incorrect length. The last image
  // block has key 0 and both flags, which gives 60.
  d[2] = uint8_t((s.key & 0x0F) | (s.eom ? 0x40 : 0) | (s.ili ? 0x20 : 0));
  PutBe32(&d[3], s.information);
  // Counts the bytes after this one: 18 in all less the first 8.
  d[7] = 10;
  d[12] = s.asc;
  d[13] = s.ascq;
  return Good(std::move(d), true);
}

DeviceModel::Reply DeviceModel::Inquiry(const std::vector<uint8_t>& cdb) {
  const bool evpd = cdb[1] & 1;
  const uint8_t page = cdb[2];
  if (!evpd) {
    if (page != 0) return Check(sense::kInvalidCdbField);
    std::vector<uint8_t> d(96, 0);
    d[0] = 0x06;  // scanner
    d[2] = 0x02;
    d[3] = 0x02;
    // The count of bytes after byte 4, so 91 for this 96-byte answer.
    d[4] = 96 - 5;
    auto put = [&d](std::size_t at, std::size_t width, const std::string& text) {
      // Texts are cut to their field or padded with spaces, as inquiry fields are not
      // zero-terminated.
      for (std::size_t i = 0; i < width; ++i) d[at + i] = i < text.size() ? uint8_t(text[i]) : ' ';
    };
    put(8, 8, config_.inquiry_vendor);
    put(16, 16, config_.inquiry_product);
    put(32, 4, config_.inquiry_revision);
    return Good(std::move(d), true);
  }
  if (page == 0x00) {
    // Byte 3 is the number of page codes that follow: page 00 itself, and F0 when the scenario
    // supplies it.
    std::vector<uint8_t> d = {0x06, 0x00, 0x00, uint8_t(config_.vpd_f0.empty() ? 1 : 2), 0x00};
    if (!config_.vpd_f0.empty()) d.push_back(0xF0);
    return Good(std::move(d), true);
  }
  if (page == 0xF0 && !config_.vpd_f0.empty()) return Good(config_.vpd_f0, true);
  if (page == 0xE0 && !config_.inquiry_ex.empty()) return Good(config_.inquiry_ex, true);
  return Check(sense::kInvalidCdbField);
}

DeviceModel::Reply DeviceModel::ModeSelect(const std::vector<uint8_t>& out) {
  // Four header bytes and the page's code and length bytes must be there before they can be read
  // below.
  if (out.size() < 6) return Check(sense::kParameterListLength);
  if (!std::all_of(out.begin(), out.begin() + 4, [](uint8_t b) { return b == 0; }))
    return Check(sense::kInvalidParameterField);
  const uint8_t code = out[4] & 0x3F;
  // Counts the whole page with its code and length bytes. Page 2B has 18, so its length byte must
  // say 16 and the data-out must hold 22 bytes.
  std::size_t page_bytes = 0;
  switch (code) {
    case 0x29: case 0x2C: case 0x2D: case 0x2F: case 0x32: case 0x33: case 0x34:
    case 0x35: case 0x37: case 0x38: case 0x3A: case 0x3C:
      page_bytes = 8;
      break;
    case 0x2B: page_bytes = 18; break;
    case 0x39: page_bytes = 10; break;
    default: return Check(sense::kInvalidParameterField);
  }
  if (out.size() != 4 + page_bytes) return Check(sense::kParameterListLength);
  if (out[5] != page_bytes - 2) return Check(sense::kInvalidParameterField);
  // This form is an order and not a setting: it returns before the page is stored, so an earlier
  // page 3A stays in force.
  if (code == 0x3A && out[7] == 0x11) return ClearPageBuffer();
  if (code == 0x2C) {
    // A refused reservation or unknown action returns here and leaves the stored page as it was.
    Reply reply = BatchOrReservation(out[6]);
    if (reply.status != kStatusGood) return reply;
  }
  // Stored from the page code on, so index 2 in the stored page is out[6]. The code that looks up
  // pages 37, 38 and 3C counts its bytes this way.
  mode_pages_[code] = std::vector<uint8_t>(out.begin() + 4, out.end());
  return Good();
}

DeviceModel::Reply DeviceModel::BatchOrReservation(uint8_t action) {
  switch (action) {
    case 0x00: case 0x04:
      batch_open_ = true;
      trace_->Note("batch opened");
      return Good();
    case 0x01: case 0x05:
      batch_open_ = false;
      trace_->Note("batch ended");
      return Good();
    // The owner is known by process id, so reserving twice from one process succeeds, while a unit
    // held under another name is refused with sense 3/80/33.
    case 0x06: {
      const std::string owner = ReservationOwner();
      if (!owner.empty() && owner != ThisHost()) {
        trace_->Note("reservation refused: held by " + owner);
        return Check(SenseData{3, 0x80, 0x33});
      }
      SetReservationOwner(ThisHost());
      unit_reserved_ = true;
      trace_->Note("unit reserved");
      return Good();
    }
    case 0x07:
      // Only the holder's release frees the unit.
      if (ReservationOwner() == ThisHost()) SetReservationOwner("");
      // Cleared even when another host holds the unit; in that case the owner entry stays.
      unit_reserved_ = false;
      trace_->Note("unit released");
      return Good();
    default:
      return Check(sense::kInvalidParameterField);
  }
}

std::string DeviceModel::ReservationOwner() const {
  // With a reservation path the owner is read from the file at each call, so what another process
  // reserved or released counts here. The value in memory then serves as the fallback.
  if (config_.reservation_path.empty()) return reservation_owner_;
  const std::vector<uint8_t> fallback(reservation_owner_.begin(), reservation_owner_.end());
  const std::vector<uint8_t> bytes = ReadStateFile(config_.reservation_path, fallback);
  return std::string(bytes.begin(), bytes.end());
}

void DeviceModel::SetReservationOwner(const std::string& owner) {
  // Memory is set first, so this process keeps the new owner even if the file cannot be written.
  reservation_owner_ = owner;
  if (!config_.reservation_path.empty() &&
      !WriteStateFile(config_.reservation_path, reinterpret_cast<const uint8_t*>(owner.data()), owner.size()))
    trace_->Note("cannot write the reservation file");
}

// Mode page 3A with 11 in byte 3: the device drops the page data it holds.
DeviceModel::Reply DeviceModel::ClearPageBuffer() {
  for (auto& [id, side] : sides_) {
    side.bytes.clear();
    side.offset = 0;
  }
  trace_->Note("page buffer cleared");
  return Good();
}

// Page 38 with bit 6 of byte 2 set: double feeds are not looked for.
bool DeviceModel::MultifeedDetectionOff() const {
  auto it = mode_pages_.find(0x38);
  // Index 2 exists because ModeSelect stores pages of at least 8 bytes.
  return it != mode_pages_.end() && (it->second[2] & 0x40);
}

// What lies beyond the paper: the scenario's level, or with "auto" the
// backing page 37 chose (B0 black, anything else white).
uint8_t DeviceModel::BackgroundLevel() const {
  if (!config_.background_auto) return config_.background;
  auto it = mode_pages_.find(0x37);
  // The && binds tighter than the conditional, so without a page 37 the result is 255.
  return it != mode_pages_.end() && it->second[2] == 0xB0 ? 0 : 255;
}

DeviceModel::Reply DeviceModel::SetWindow(const std::vector<uint8_t>& out) {
  // The header must be followed by one or more whole descriptors: 72 bytes, 136 bytes and so on.
  if (out.size() < kWindowHeaderLength + kWindowDescriptorLength ||
      (out.size() - kWindowHeaderLength) % kWindowDescriptorLength != 0)
    return Check(sense::kParameterListLength);
  if (!std::all_of(out.begin(), out.begin() + 6, [](uint8_t b) { return b == 0; }) ||
      Be16(&out[6]) != kWindowDescriptorLength)
    return Check(sense::kInvalidParameterField);
  // Collected apart and swapped in at the end, so a bad or repeated descriptor leaves the old
  // windows in force. On success the new set replaces the old one entirely, and windows not named
  // again are gone.
  std::map<uint8_t, Window> windows;
  for (std::size_t at = kWindowHeaderLength; at < out.size(); at += kWindowDescriptorLength) {
    Window w;
    if (!ParseWindow(&out[at], &w) || windows.count(w.id)) return Check(sense::kInvalidParameterField);
    windows[w.id] = w;
  }
  windows_ = std::move(windows);
  return Good();
}

// Moves to the next sheet at once, and only the answer waits for the paper: BulkIn holds it back
// until answer_due_. False means the feeder is empty and nothing has changed.
bool DeviceModel::LoadNextSheet() {
  if (next_sheet_ >= config_.sheets.size()) return false;
  const auto asked = FeederPace::Clock::now();
  answer_due_ = std::max(answer_due_, pace_.Pick(asked));
  if (pace_.paced() && next_sheet_ > 0)
    NoteTiming("feeder_idle", std::chrono::duration<double, std::milli>(pace_.IdleBeforePick()).count(), 0);
  // The increment comes first, so sheet numbers start at 1 and sheet n is config_.sheets[n - 1].
  sheet_in_transport_ = int(++next_sheet_);
  // Monotonic seconds, comparable with other processes' clocks: a test can
  // tell which loads were asked after a given moment.
  const double stamp = std::chrono::duration<double>(asked.time_since_epoch()).count();
  char note[96];
  std::snprintf(note, sizeof note, "load of sheet %d asked at %.6f", sheet_in_transport_, stamp);
  trace_->Note(note);
  sheet_scanned_ = false;
  multifeed_latched_ = false;
  return true;
}

// Leaves sides_ alone, so a sheet already scanned can still be read after it has left the path.
void DeviceModel::EjectSheet() {
  sheet_in_transport_ = 0;
  sheet_scanned_ = false;
}

DeviceModel::Reply DeviceModel::Scan(const std::vector<uint8_t>& ids) {
  if (ids.empty() || ids.size() > 4) return Check(sense::kParameterListLength);
  // A scanner in its scan mode scans only once the host has switched it on.
  if (config_.scan_mode && !scan_mode_on_) return Check(sense::kSequenceError);
  bool front = false, back = false, detection = false;
  for (uint8_t id : ids) {
    // A window must have been set before it can be scanned. Bit 7 of the id picks the back and bit
    // 0 asks for colour detection, so 81 asks for both.
    if (!IsKnownWindowId(id) || !windows_.count(id)) return Check(sense::kWindowCombination);
    (id & 0x80 ? back : front) = true;
    detection = detection || (id & 0x01);
  }
  // A sheet loaded but not yet scanned is used as it is. With no sheet, or one already scanned,
  // the scan feeds the next by itself.
  if (sheet_in_transport_ == 0 || sheet_scanned_) {
    if (!LoadNextSheet()) return Check(sense::kNoPaper);
  }
  // Comes after the load, so a scan that ends in no-paper leaves the previous sheet's data
  // readable.
  sides_.clear();
  colour_detection_ = detection;
  try {
    // With colour detection the device settles on the colour window of each side.
    if (front) PrepareSide(windows_.count(0x00) ? 0x00 : 0x01);
    if (back) PrepareSide(windows_.count(0x80) ? 0x80 : 0x81);
  } catch (const std::exception& e) {
    trace_->Note(std::string("cannot render the page: ") + e.what());
    // One side may already be prepared, and it must not be read as part of a failed scan.
    // sheet_scanned_ is still false, so another scan tries the same sheet again.
    sides_.clear();
    return Check(sense::kDeviceFailure);
  }
  // The same choice as in the try block, so that colour detection names the ids under which the
  // sides were stored.
  detected_front_ = windows_.count(0x00) ? 0x00 : 0x01;
  detected_back_ = windows_.count(0x80) ? 0x80 : 0x81;
  sheet_scanned_ = true;
  // Started after rendering, so the time spent drawing the page does not count as paper movement.
  pace_.StartTransport(FeederPace::Clock::now());
  return Good();
}

// Renders one side completely and stores it under its window id; ReadImage then just hands out
// parts of it. A missing window or a failed rendering throws, which Scan turns into a device
// failure.
void DeviceModel::PrepareSide(uint8_t window_id) {
  const Window& w = windows_.at(window_id);
  const Sheet& sheet = config_.sheets.at(std::size_t(sheet_in_transport_ - 1));
  const bool is_back = window_id & 0x80;
  // A scanner in its scan mode reads the sheet the other way round: the
  // host turns every side by half a turn.
  const bool half_turn = config_.scan_mode && scan_mode_on_;
  bool jpeg = config_.transfer == TransferForm::kJpeg ||
              (config_.transfer == TransferForm::kAuto && w.compression != 0);
  // Mode page 3C with 0x80 in its byte 2 asks for the page size the device
  // detects: it then sends only the paper's width.
  auto length_page = mode_pages_.find(0x3C);
  bool crop = length_page != mode_pages_.end() && (length_page->second[2] & 0x80);
  // Its byte 3 bit 7 asks for automatic page size: the device then also reads
  // a little backing before and after the sheet.
  bool page_auto = length_page != mode_pages_.end() && (length_page->second[3] & 0x80);
  // Turns millimetres into scan lines: 2.5 mm at 300 dpi is 29.5, rounded to 30.
  const int margin = page_auto ? int(std::lround(config_.page_auto_margin_mm * w.y_resolution / 25.4)) : 0;
  const uint8_t background = BackgroundLevel();
  // The device's own white backing reads as a real one does; a level the
  // scenario names is drawn plain.
  std::optional<BackingShadow> white_backing;
  if (config_.background_auto && background == 255) white_backing = config_.backing_shadow;
  // The back gets the opposite skew, because a sheet's tilt looks mirrored from behind.
  RenderedSide r = RenderSideCached(is_back ? sheet.back : sheet.front, sheet.dpi, w, background, jpeg, crop, margin,
                                    half_turn, white_backing, is_back ? -sheet.skew_deg : sheet.skew_deg,
                                    is_back ? &sheet.front : &sheet.back);
  Side side;
  side.bytes = std::move(r.bytes);
  side.pixels = r.pixels;
  side.lines = r.lines;
  side.detect_pixels = r.detect_pixels;
  side.detect_lines = r.detect_lines;
  // Image reads and the F1 10 query share this counter, so a value of 2 means two refusals in
  // total, whichever of them asks.
  side.not_ready_left = is_back ? config_.back_not_ready : 0;
  sides_[window_id] = std::move(side);
}

DeviceModel::Reply DeviceModel::Read(const std::vector<uint8_t>& cdb) {
  const uint8_t window = cdb[5];
  // Leaves bits 7 and 0 free, so just 00, 01, 80 and 81 pass.
  if (window & 0x7E) return Check(sense::kInvalidCdbField);
  switch (cdb[2]) {
    case 0x00: return ReadImage(window, Be24(&cdb[6]));
    case 0x80: return ReadImageInfo(window);
    case 0x82: return ReadColourDetection();
    default: return Check(sense::kInvalidCdbField);
  }
}

DeviceModel::Reply DeviceModel::ReadImage(uint8_t window, std::size_t length) {
  auto it = sides_.find(window);
  if (it == sides_.end() || length == 0) return Check(sense::kSequenceError);
  Side& side = it->second;
  if (side.not_ready_left > 0) {
    --side.not_ready_left;
    return Check(sense::kSideNotReady);
  }
  std::size_t remaining = side.bytes.size() - side.offset;
  auto first = side.bytes.begin() + std::ptrdiff_t(side.offset);
  // The answer is due when the last byte of this block has been scanned, or earlier if less than a
  // block is left.
  answer_due_ = std::max(answer_due_, pace_.DataDue(side.offset + std::min(remaining, length), side.bytes.size()));
  // With 100000 bytes and blocks of 65536, the first read leaves 34464. The second goes on below
  // and reports a residue of 31072. If the data ends exactly with a block, that block is still
  // good and the next read reports a residue of the whole length.
  if (remaining >= length && remaining > 0) {
    side.offset += length;
    return Good(std::vector<uint8_t>(first, first + std::ptrdiff_t(length)), true);
  }
  // The last block: what is left, padded to the length asked, with
  // end-of-medium, incorrect length and the residue in the information field.
  Reply reply = Check(SenseData{0, 0, 0, true, true, uint32_t(length - remaining)});
  // Data goes out together with a check condition, so the host must take the residue from the
  // sense to know how much of the block is image.
  reply.data_in.assign(first, side.bytes.end());
  reply.data_in.resize(length, config_.last_block_fill);
  // Further reads now find nothing left and repeat the end-of-data answer, with the full length as
  // residue.
  side.offset = side.bytes.size();
  side.done = true;
  return reply;
}

// Answers as soon as the side is rendered and pays no heed to not_ready_left. The numbers go out
// as four-byte big-endian values: 2480 pixels are 00 00 09 B0.
DeviceModel::Reply DeviceModel::ReadImageInfo(uint8_t window) {
  auto it = sides_.find(window);
  if (it == sides_.end()) return Check(sense::kSequenceError);
  const Side& s = it->second;
  std::vector<uint8_t> d(24, 0);
  PutBe32(&d[0], s.pixels);
  PutBe32(&d[4], s.lines);
  PutBe32(&d[8], s.detect_pixels);
  PutBe32(&d[12], s.detect_lines);
  return Good(std::move(d), true);
}

DeviceModel::Reply DeviceModel::ReadColourDetection() {
  // Valid only after a scan that named a detection window, 01 or 81.
  if (!colour_detection_) return Check(sense::kSequenceError);
  std::vector<uint8_t> d(8, 0);
  bool front = sides_.count(0x00) || sides_.count(0x01);
  bool back = sides_.count(0x80) || sides_.count(0x81);
  // A scan of both sides gives 88. Bytes 2 and 3 are filled either way, so these bits tell which
  // of them counts.
  d[0] = uint8_t((front ? 0x80 : 0) | (back ? 0x08 : 0));
  d[2] = detected_front_;
  d[3] = detected_back_;
  return Good(std::move(d), true);
}

DeviceModel::Reply DeviceModel::Send(const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& out) {
  const uint8_t type = cdb[2];
  if (type == 0x90) return Imprinter(imprinter_.Pattern(cdb, out));
  if (type != 0x83 && type != 0x03) return Check(sense::kInvalidCdbField);
  const std::size_t n = out.size();
  // A ten-byte header and a table of 256 or 1024 bytes.
  if (n != 266 && n != 1034) return Check(sense::kParameterListLength);
  static const uint8_t kLut[4] = {0x00, 0x00, 0x10, 0x00};
  static const uint8_t kGamma[4] = {0, 0, 0, 0};
  const uint8_t* head = type == 0x83 ? kLut : kGamma;
  // Bytes 4 and 5 repeat the table length, 01 00 for 256 or 04 00 for 1024, and must agree with
  // the bytes received.
  bool ok = std::equal(head, head + 4, out.begin()) && out[4] == (n == 266 ? 0x01 : 0x04) && out[5] == 0 &&
            out[6] == 0x01 && out[7] == 0x00 && out[8] == 0 && out[9] == 0;
  if (!ok) return Check(sense::kInvalidParameterField);
  (type == 0x83 ? last_lut_ : last_gamma_).assign(out.begin() + 10, out.end());
  return Good();
}

DeviceModel::Reply DeviceModel::Imprinter(ImprinterModel::Verdict verdict) {
  switch (verdict) {
    case ImprinterModel::Verdict::kAccepted: return Good();
    case ImprinterModel::Verdict::kBadLength: return Check(sense::kParameterListLength);
    default: return Check(sense::kInvalidParameterField);
  }
}

DeviceModel::Reply DeviceModel::PaperControl(uint8_t action) {
  switch (action) {
    case 1:
      manual_feed_started_ = false;  // the next sheet is fed by hand again
      manual_feed_reads_ = 0;
      // The old sheet goes out before the feeder is looked at, so a load that finds no paper still
      // leaves the path empty.
      if (sheet_in_transport_) EjectSheet();
      return LoadNextSheet() ? Good() : Check(sense::kNoPaper);
    case 0:
      if (!sheet_in_transport_) return Check(sense::kNoPaper);
      EjectSheet();
      return Good();
    case 2:
      // Asks whether a sheet is in the path and moves nothing.
      return sheet_in_transport_ ? Good() : Check(sense::kNoPaper);
    default:
      return Check(sense::kInvalidCdbField);
  }
}

std::vector<uint8_t> DeviceModel::HardwareStatusBytes(std::size_t length) const {
  // At least 12 bytes, so the fixed positions below exist even for a short request; RunCommand
  // cuts the reply to the length asked.
  std::vector<uint8_t> r(std::max<std::size_t>(length, 12), 0);
  bool paper = sheet_in_transport_ != 0 || next_sheet_ < config_.sheets.size();
  r[3] = uint8_t((paper ? 0x80 : 0) | (cover_open_latched_ ? 0x20 : 0) | (config_.scan_mode ? 0x01 : 0));
  r[6] = multifeed_latched_ ? 0x01 : 0;
  r[7] = config_.error_byte;
  // Placed after the computed bytes 3, 6 and 7, so the scenario can replace them. The ink level
  // and the button and manual-feed bits are added later and show on top.
  for (const auto& placed : config_.hardware_status) {
    if (placed.first < r.size()) r[placed.first] = placed.second;
  }
  const int ink = InkRemaining();
  if (ink >= 0) r[kStatusInkByte] = uint8_t(ink);
  if (ButtonHeld()) r[4] |= 0x01;
  if (config_.manual_feed) r[4] |= 0x02;
  if (manual_feed_started_ && config_.manual_feed_reads >= 0 && manual_feed_reads_ >= config_.manual_feed_reads)
    r[6] |= 0x02;  // the sheet fed by hand is in
  return r;
}

int DeviceModel::InkRemaining() const {
  // The fallback is 100 once the ink has been cleared and empty before that. A result that is not
  // exactly one byte long means that no level is known, given as -1.
  const std::vector<uint8_t> stored = ReadStateFile(config_.ink_path, ink_cleared_ ? std::vector<uint8_t>{100}
                                                                                    : std::vector<uint8_t>{});
  return stored.size() == 1 ? stored[0] : -1;
}

// The remaining-ink clear and its check frames of the imprinter.
DeviceModel::Reply DeviceModel::InkFrame(const std::string& name, std::size_t size, bool* known) {
  static const char* const kClear[] = {"CLEAR INK-LIFE 1", "CLEAR INK-LIFE 2", "CLEAR INK-LIFE  "};
  static const char* const kCheck[] = {"GET IMP-LIFE 1  ", "GET IMP-LIFE 2  ", "GET IMP-LIFE    "};
  *known = true;
  for (const char* clear : kClear) {
    if (name != clear) continue;
    // A matching name leaves known true even when the length is wrong, so SendDiagnostic returns
    // this error and does not try other handlers. The names are compared with their padding
    // spaces.
    if (size != 16) return Check(sense::kParameterListLength);
    ink_cleared_ = true;
    const uint8_t full = 100;
    if (!config_.ink_path.empty()) WriteStateFile(config_.ink_path, &full, 1);
    trace_->Note("ink cleared");
    return Good();
  }
  for (const char* check : kCheck) {
    if (name != check) continue;
    if (size != 16) return Check(sense::kParameterListLength);
    const int ink = InkRemaining();
    // An unknown level is reported as 0 here, whereas the status bytes leave it out.
    return Answer({uint8_t(ink >= 0 ? ink : 0)});
  }
  *known = false;
  return Good();
}

DeviceModel::Reply DeviceModel::HardwareStatus(std::size_t length) {
  UpdateButtons();
  Reply reply = Good(HardwareStatusBytes(length), true);
  // Counted after the reply is built. With manual_feed_reads 2, the first two polls show no sheet
  // and the third does.
  if (manual_feed_started_) ++manual_feed_reads_;
  return reply;
}

DeviceModel::Reply DeviceModel::HardwareStatus4(const std::vector<uint8_t>& cdb) {
  if (cdb[1] != 0x00 || cdb[2] != 0x02) return Check(sense::kInvalidCdbField);
  // Bytes given by the scenario are sent as they are, without button or paper state. This command
  // does not count as a manual-feed poll.
  if (!config_.hardware_status4.empty()) return Good(config_.hardware_status4, true);
  UpdateButtons();
  return Good(HardwareStatusBytes(), true);
}

DeviceModel::Reply DeviceModel::DeviceRestart(const std::vector<uint8_t>& cdb) {
  if (cdb[1] != 0x01) return Check(sense::kInvalidCdbField);
  // The restart is noted in the trace and nothing is reset: sheets, windows and mode pages stay.
  trace_->Note("device restart");
  return Good();
}

DeviceModel::Reply DeviceModel::VendorControl(const std::vector<uint8_t>& cdb) {
  switch (cdb[1]) {
    case 0x00:  // scanner control off: also ends the scan mode
      scan_mode_on_ = false;
      return Good();
    case 0x0F:  // the scan mode (F1 0F 02)
      if (cdb[2] != 0x02) return Check(sense::kInvalidCdbField);
      scan_mode_on_ = true;
      return Good();
    case 0x01:             // scanner control on
    case 0x03: case 0x05:  // lamp off, on
    case 0x09:             // wait for the end of the scan
      return Good();
    case 0x0C:  // start manual feeding
      manual_feed_started_ = true;
      manual_feed_reads_ = 0;
      return Good();
    case 0x04:  // cancel: the device drops the page it holds
      // The sides are emptied but stay known, so a read after the cancel gets an end-of-data
      // answer.
      for (auto& [id, side] : sides_) {
        side.bytes.clear();
        side.offset = 0;
      }
      EjectSheet();
      return Good();
    case 0x10: {  // is image data ready for this window?
      const uint8_t window = cdb[2];
      if (window & 0x7E) return Check(sense::kInvalidCdbField);
      auto it = sides_.find(window);
      if (it == sides_.end()) return Check(sense::kSequenceError);
      if (it->second.not_ready_left > 0) {
        --it->second.not_ready_left;
        return Check(sense::kSideNotReady);
      }
      return Good();
    }
    default:
      return Check(sense::kInvalidCdbField);
  }
}

// ---- Diagnostics ----

DeviceModel::Reply DeviceModel::SendDiagnostic(const std::vector<uint8_t>& out) {
  // The answer to an earlier frame is dropped even if this one fails, so Receive Diagnostic cannot
  // return a stale one.
  diagnostic_answer_ready_ = false;
  if (out.size() < 16) return Check(sense::kParameterListLength);
  // The first 16 bytes name the request, padded with spaces, and parameters start at byte 16. A
  // request with two parameter bytes is therefore 18 long.
  const std::string name(out.begin(), out.begin() + 16);
  const std::size_t n = out.size();
  auto answer = [this](std::vector<uint8_t> bytes) { return Answer(std::move(bytes)); };
  bool known = false;
  // The handlers are asked in turn; each sets known when the name is its own, and the reply of one
  // that does not know it is thrown away.
  Reply reply = EepromDiagnostic(name, out, &known);
  if (known) return reply;
  reply = FlashDiagnostic(name, out, &known);
  if (known) return reply;
  reply = PanelDiagnostic(name, out, &known);
  if (known) return reply;
  reply = LogDiagnostic(name, out, &known);
  if (known) return reply;
  reply = InkFrame(name, n, &known);
  if (known) return reply;

  if (name == "SETUP START     " || name == "SETUP END       ") {
    if (n != 16) return Check(sense::kParameterListLength);
    return Good();
  }
  if (name == "GET POWOFF TIME ") {
    if (n != 16) return Check(sense::kParameterListLength);
    return answer({power_off_.first, power_off_.second});
  }
  if (name == "SET POWOFF TIME ") {
    if (n != 18) return Check(sense::kParameterListLength);
    power_off_ = {out[16], out[17]};
    return Good();
  }
  if (name == "GET FIRMVERSION ") {
    if (n != 16) return Check(sense::kParameterListLength);
    return answer(std::vector<uint8_t>(config_.firm_version.begin(), config_.firm_version.end()));
  }
  if (name == "FIRST READ DATE ") {
    if (n != 20) return Check(sense::kParameterListLength);
    uint8_t year = out[17], month = out[18], day = out[19];
    // A plain range check: 00 18 05 1F passes as month 5, day 31, and day 31 would pass for a
    // shorter month too.
    bool valid = out[16] == 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
    const uint8_t date[3] = {year, month, day};
    // The write is reached only with a valid date. A failure shows in the answer byte, 1 in place
    // of 0, and not in the command's status.
    bool stored = valid && eeprom_.WriteThrough(kFirstReadDateOffset, date, 3);
    return answer({uint8_t(stored ? 0 : 1)});
  }
  if (name == "GET FIRST DATE  ") {
    if (n != 16) return Check(sense::kParameterListLength);
    const EepromImage& e = eeprom_.working();
    return answer({0, e[kFirstReadDateOffset], e[kFirstReadDateOffset + 1], e[kFirstReadDateOffset + 2]});
  }
  if (name == "GET PIXEL SIZE  ") {
    if (n != 22) return Check(sense::kParameterListLength);
    std::vector<uint8_t> a(20, 0);
    std::copy(out.begin() + 16, out.begin() + 20, a.begin());  // echoes the resolutions
    return answer(std::move(a));
  }
  // Comes last, so the scenario can add frame names but not replace those handled above. The whole
  // frame is kept for accepted_frames().
  for (const std::string& accepted : config_.accepted_frames) {
    if (name == accepted) {
      accepted_frames_.push_back(out);
      return Good();
    }
  }
  return Check(sense::kInvalidParameterField);
}

DeviceModel::Reply DeviceModel::ReceiveDiagnostic(std::size_t) {
  if (!diagnostic_answer_ready_) return Check(sense::kSequenceError);
  // An answer can be fetched once; asking again without a new Send Diagnostic is a sequence error.
  // The length argument goes unused because RunCommand sizes the data.
  diagnostic_answer_ready_ = false;
  return Good(std::move(diagnostic_answer_), true);
}

}  // namespace dravosim
