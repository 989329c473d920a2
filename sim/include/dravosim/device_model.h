// One simulated scanner, seen from the device's side of the bulk pipe.
//
// The host sends a 31-byte command block ('C', 18 zero bytes, the CDB from
// byte 19) on the OUT endpoint, then the data-out phase when the command has
// one. The device answers on the IN endpoint with the data-in phase (always
// the full allocation length, padded with zeros) and a 13-byte status block
// ('S', status in byte 9). After CHECK CONDITION the sense data waits for
// Request Sense.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dravosim/eeprom_store.h"
#include "dravosim/control_device.h"
#include "dravosim/feeder_pace.h"
#include "dravosim/imprinter_model.h"
#include "dravosim/parameter_device.h"
#include "dravosim/scenario.h"
#include "dravosim/trace.h"
#include "dravosim/window_descriptor.h"

namespace dravosim {

constexpr uint8_t kEndpointOut = 0x02;
constexpr uint8_t kEndpointIn = 0x81;
constexpr uint8_t kEndpointInterrupt = 0x83;
constexpr int kButtonReportLength = 8;
constexpr std::size_t kCommandBlockLength = 31;
constexpr std::size_t kStatusBlockLength = 13;
constexpr std::size_t kStatusInkByte = 10;  // remaining ink in the hardware status

enum ScsiStatus : uint8_t {
  kStatusGood = 0x00,
  kStatusCheckCondition = 0x02,
  kStatusBusy = 0x08,
  kStatusReservationConflict = 0x18,
};

struct SenseData {
  uint8_t key = 0, asc = 0, ascq = 0;
  bool eom = false, ili = false;
  uint32_t information = 0;
};

// Standard sense conditions of these devices (key, ASC, ASCQ).
namespace sense {
constexpr SenseData kNone{};
constexpr SenseData kPaperJam{3, 0x80, 0x01};
constexpr SenseData kCoverOpen{3, 0x80, 0x02};
constexpr SenseData kNoPaper{3, 0x80, 0x03};
constexpr SenseData kMultifeed{3, 0x80, 0x07};
constexpr SenseData kSideNotReady{3, 0x80, 0x13};
constexpr SenseData kParameterListLength{5, 0x1A, 0x00};
constexpr SenseData kInvalidCommand{5, 0x20, 0x00};
constexpr SenseData kInvalidCdbField{5, 0x24, 0x00};
constexpr SenseData kInvalidParameterField{5, 0x26, 0x00};
constexpr SenseData kSequenceError{5, 0x2C, 0x00};
constexpr SenseData kWindowCombination{5, 0x2C, 0x02};
constexpr SenseData kDeviceFailure{4, 0x00, 0x00};
}  // namespace sense

class DeviceModel {
 public:
  DeviceModel(ScannerConfig config, Trace* trace);

  // Transfers; the results are libusb error codes (0 on success). An answer
  // a paced feeder has not produced yet is waited for, at most `timeout_ms`
  // (0: no limit), as a bulk IN on the bus waits.
  int BulkOut(uint8_t endpoint, const uint8_t* data, int length, int* transferred);
  int BulkIn(uint8_t endpoint, uint8_t* data, int length, int* transferred, unsigned timeout_ms = 0);
  // A control transfer that is not a standard request: the bytes taken or a
  // libusb error (only the control-transfer personality takes any).
  int VendorControl(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index, const uint8_t* data,
                    uint16_t length);

  // The host opened the device: the EEPROM is reread from its file.
  void Opened();
  bool vanished() const;
  // The next button report waiting for the interrupt endpoint (one per
  // press, 0A 01 unless the scenario says otherwise); false when none waits.
  bool TakeButtonReport(uint8_t (&report)[kButtonReportLength]);
  const ScannerConfig& config() const { return config_; }

  // Inspection for tests.
  SenseData pending_sense() const;
  std::vector<uint8_t> mode_page(uint8_t code) const;
  std::map<uint8_t, Window> windows() const;
  int sheets_left() const;
  EepromImage eeprom() const;
  ImprinterModel imprinter() const;
  // True between a unit reservation (mode page 2C, byte 2 = 06) and its release (07).
  bool unit_reserved() const;
  // The host that holds the reservation ("" for none; "host <pid>" for a
  // process, "other" for the scenario's foreign host).
  std::string reservation_owner() const;
  // True between a batch start (page 2C, byte 2 = 00 or 04) and its end (01 or 05).
  bool batch_open() const;
  // The maintenance parameters of a parameter-protocol scanner (empty for others).
  std::vector<uint8_t> parameters() const;
  // Item 105 and item 0xFFE0 of a control-transfer scanner (empty for others).
  std::vector<uint8_t> control_record() const;
  std::vector<uint8_t> control_error_record() const;
  // Frames of the scenario's accept_frame names, as received.
  std::vector<std::vector<uint8_t>> accepted_frames() const;
  // The last tone table (Send, type 83) and gamma table (type 03) received,
  // without their header; empty before the first.
  std::vector<uint8_t> last_lut() const;
  std::vector<uint8_t> last_gamma() const;
  // The power-off timer and second byte the scanner holds.
  std::pair<uint8_t, uint8_t> power_off() const;

 private:
  struct Reply {
    std::vector<uint8_t> data_in;  // the data-in phase, if the command has one
    bool has_data_in = false;
    uint8_t status = kStatusGood;
  };
  struct Side {
    std::vector<uint8_t> bytes;
    std::size_t offset = 0;
    bool done = false;
    int not_ready_left = 0;
    uint32_t pixels = 0, lines = 0, detect_pixels = 0, detect_lines = 0;
  };

  void StartCommand(const uint8_t* block);
  void RunCommand();
  Reply Execute(const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& out);
  void Finish(Reply reply, const Fault* fault);
  const Fault* MatchFault();
  Reply FaultReply(const Fault& fault);
  bool IsImageRead(const std::vector<uint8_t>& cdb) const;
  int SheetForCommand(const std::vector<uint8_t>& cdb) const;

  Reply Check(const SenseData& sense);  // CHECK CONDITION, sense kept for Request Sense
  Reply Good(std::vector<uint8_t> data_in = {}, bool has_data_in = false);

  Reply TestUnitReady();
  Reply RequestSense(uint8_t allocation);
  Reply Inquiry(const std::vector<uint8_t>& cdb);
  Reply ModeSelect(const std::vector<uint8_t>& out);
  Reply BatchOrReservation(uint8_t action);
  Reply ClearPageBuffer();
  std::string ReservationOwner() const;
  void SetReservationOwner(const std::string& owner);
  bool MultifeedDetectionOff() const;
  uint8_t BackgroundLevel() const;
  Reply Scan(const std::vector<uint8_t>& out);
  Reply SendDiagnostic(const std::vector<uint8_t>& out);
  Reply SelfTest();
  Reply Answer(std::vector<uint8_t> bytes);  // a diagnostic reply for the next RECEIVE
  Reply PanelDiagnostic(const std::string& name, const std::vector<uint8_t>& out, bool* known);
  Reply PassThrough(const std::vector<uint8_t>& out);
  Reply LogDiagnostic(const std::string& name, const std::vector<uint8_t>& out, bool* known);
  Reply ModeSense(const std::vector<uint8_t>& cdb);
  // A panel or pattern store: its data, and a PUT of a block (length, two
  // header bytes, data) with its reply of `reply_length` bytes.
  std::vector<uint8_t> StoreData(const std::string& path, const std::vector<uint8_t>& memory) const;
  Reply StorePut(const std::string& path, std::vector<uint8_t>* memory, const uint8_t* block, std::size_t size,
                 std::size_t reply_length);
  std::size_t PanelReplyLength() const;
  Reply EepromDiagnostic(const std::string& name, const std::vector<uint8_t>& out, bool* known);
  Reply FlashDiagnostic(const std::string& name, const std::vector<uint8_t>& out, bool* known);
  Reply ReceiveDiagnostic(std::size_t length);
  Reply SetWindow(const std::vector<uint8_t>& out);
  Reply Read(const std::vector<uint8_t>& cdb);
  Reply ReadImage(uint8_t window, std::size_t length);
  Reply ReadImageInfo(uint8_t window);
  Reply ReadColourDetection();
  Reply Send(const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& out);
  Reply PaperControl(uint8_t action);
  Reply Imprinter(ImprinterModel::Verdict verdict);
  Reply HardwareStatus(std::size_t length);
  Reply HardwareStatus4(const std::vector<uint8_t>& cdb);
  Reply DeviceRestart(const std::vector<uint8_t>& cdb);
  Reply VendorControl(const std::vector<uint8_t>& cdb);

  bool LoadNextSheet();
  void EjectSheet();
  void PrepareSide(uint8_t window_id);
  std::vector<uint8_t> HardwareStatusBytes(std::size_t length = 12) const;
  // Remaining ink in percent: 100 after a clear (kept in the ink file), else
  // the scenario's status byte 10.
  int InkRemaining() const;
  Reply InkFrame(const std::string& name, std::size_t size, bool* known);
  // Starts the presses that are due (timed ones, trigger files present).
  void UpdateButtons();
  bool ButtonHeld() const;
  SenseData StandingSense() const;

  struct Press {
    std::chrono::steady_clock::time_point start;
    const ButtonPress* button;
    bool reported;
  };
  std::vector<Press> presses_;
  bool opened_once_ = false;
  std::deque<std::vector<uint8_t>> reports_waiting_;

  mutable std::mutex mutex_;
  ScannerConfig config_;
  Trace* trace_;
  EepromStore eeprom_;

  // Wire state.
  std::deque<std::vector<uint8_t>> in_queue_;
  std::vector<uint8_t> cdb_;
  std::vector<uint8_t> out_data_;
  std::size_t out_expected_ = 0;
  bool awaiting_out_ = false;
  bool vanished_ = false;
  const Fault* command_fault_ = nullptr;

  // Device state.
  SenseData sense_;
  bool sense_pending_ = false;
  std::map<uint8_t, std::vector<uint8_t>> mode_pages_;
  std::map<uint8_t, Window> windows_;
  std::vector<uint8_t> diagnostic_answer_;
  bool diagnostic_answer_ready_ = false;
  std::size_t next_sheet_ = 0;
  FeederPace pace_;
  FeederPace::Clock::time_point answer_due_{};  // when the current command's answer has come
  int sheet_in_transport_ = 0;  // 1-based; 0 when none
  bool sheet_scanned_ = false;
  std::map<uint8_t, Side> sides_;
  bool colour_detection_ = false;
  uint8_t detected_front_ = 0x00, detected_back_ = 0x80;
  bool cover_open_latched_ = false;
  bool multifeed_latched_ = false;
  bool ink_cleared_ = false;  // a clear frame came (in memory when no ink file is set)
  std::map<const Fault*, int> fault_seen_;
  std::map<const Fault*, int> fault_fired_;
  ImprinterModel imprinter_;
  bool unit_reserved_ = false;
  std::string reservation_owner_;  // when the scenario names no reservation file
  bool batch_open_ = false;
  bool scan_mode_on_ = false;      // F1 0F 02 received (and no F1 00 since)
  // Manual feeding: started by F1 0C; the status reads counted since; ended by the load.
  bool manual_feed_started_ = false;
  int manual_feed_reads_ = 0;
  std::vector<uint8_t> last_lut_, last_gamma_;
  std::pair<uint8_t, uint8_t> power_off_{0, 0};
  std::vector<std::vector<uint8_t>> accepted_frames_;
  std::unique_ptr<ParameterDevice> parameter_;  // the personality of protocol = parameter
  std::unique_ptr<ControlDevice> control_;      // the personality of protocol = control
  std::vector<uint8_t> panel_data_;    // when the scenario gives no panel file
  std::vector<uint8_t> pattern_data_;  // when it gives no pattern file
};

}  // namespace dravosim
