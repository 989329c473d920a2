// The simulator's scenario: which scanners are attached, what lies in their
// feeders and which faults they show. Read from the INI-like file named by
// DRAVO_SIM_CONFIG.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dravosim {

// Where one side of a sheet comes from: an image file (PNM, PNG, anything
// OpenCV reads) or the page generator ("generated: key=value ...").
struct SideSource {
  enum class Kind { kNone, kFile, kGenerated };
  Kind kind = Kind::kNone;
  std::string path;        // kFile: absolute, or relative to the scenario file
  std::string parameters;  // kGenerated: the text after "generated:"
};

struct Sheet {
  SideSource front;
  SideSource back;  // kNone: a simplex sheet; its back scans as plain background
  int dpi = 300;    // resolution the side images are drawn at
};

enum class TransferForm { kAuto, kRaw, kJpeg };

// The shadow a sheet casts on the device's white backing: a band this wide
// and this dark along the sheet's leading edge, or all round it.
struct BackingShadow {
  double width_mm = 0.3;  // 0: none
  uint8_t level = 220;
  bool outline = false;
};

enum class FaultKind {
  kNoPaper,
  kPaperJam,
  kCoverOpen,
  kMultifeed,
  kBusy,
  kReservationConflict,
  kCheckCondition,  // with the scenario's sense bytes
  kBadStatus,       // status block whose first byte is not 'S'
  kShortStatus,     // status block shorter than 13 bytes
  kShortTransfer,   // data-in phase shorter than asked
  kTimeout,         // the command is never answered
  kVanish,          // the device leaves the bus
  // Parameter protocol only:
  kWrongEcho,       // the status does not echo the command
  kStatusError,     // status bytes 1-2 not zero
  kOversizeReply,   // the status announces `bytes` of reply (default 2^31 - 1) and sends none
};

// What the scanner speaks on its pipes.
enum class Protocol {
  kWrapper,    // the 31-byte command wrapper (default)
  kParameter,  // the parameter protocol of the NV-7704/7706/7794
  kControl,    // vendor control blocks (NV-7106)
};

// The parameter store of a parameter-protocol scanner, from scenario keys.
struct ParameterScenario {
  std::string state_path;   // kept across processes; empty: in memory
  uint32_t counter_a = 0, counter_b = 0, sleep_minutes = 0, power_off_minutes = 0, consumable = 0;
  std::string identification;       // up to 16 characters at parameter 168
  std::vector<uint8_t> first_read_date = std::vector<uint8_t>(4, 0);  // parameter 256
  uint8_t firmware[2] = {0x01, 0x23};  // the version in the firmware block's bytes 21-22
  int connect_refusals = 0;         // connects refused before one is accepted
  bool silent_refusal = false;      // a refused connect gets no answer (else 0x00)
};

// A fault fires on commands whose CDB starts with the given bytes
// (optionally only while a given sheet is in the transport, from the n-th
// such command on), for `times` matching commands.
struct Fault {
  FaultKind kind = FaultKind::kCheckCondition;
  std::vector<uint8_t> command;  // CDB prefix; empty: 31 01 (load) for no paper, 28 00 00 (image READ) otherwise
  int occurrence = 0;   // 0: the first; n: from the n-th matching command
  int sheet = 0;        // 0: any; n: only while sheet n (1-based) is in the transport
  int times = 1;
  uint8_t sense_key = 0, asc = 0, ascq = 0;  // kCheckCondition
  int bytes = -1;       // kShortTransfer / kShortStatus: bytes actually sent
};

// The items and INQUIRY reply of a control-transfer scanner, from scenario keys.
struct ControlScenario {
  std::string state_path;   // the maintenance and error-code records, kept across processes
  uint32_t c3 = 0, a1 = 0, a2 = 0, b = 0, c4 = 0;  // counters (big-endian in the record)
  uint16_t sleep_minutes = 0, power_off_minutes = 0;
  std::vector<uint8_t> first_read_date = std::vector<uint8_t>(6, 0);  // record bytes 38-43
  std::string identification;  // record bytes 50-59
  int record_length = 128;     // item 105's record, at most 255
  std::vector<uint8_t> error_record = std::vector<uint8_t>(16, 0);  // item 0xFFE0
  std::string model = "NV-7106";   // the INQUIRY reply's model name
  std::string revision = "0105";   // its 4 revision bytes
  int inquiry_length = 128;        // the reply's length L
  int name_offset = 64, revision_offset = 96;
  uint32_t value_24 = 0, value_27 = 0;  // the 24-bit values at reply bytes 24-26 and 27-29
  bool flags = false;              // reply bytes 109-111 all 1
};

// A press of the scan button: at a time after the scanner's first open in
// the process, or each time a trigger file appears (the simulator removes it).
struct ButtonPress {
  int after_ms = -1;     // -1: pressed by the trigger file instead
  std::string trigger;   // absolute, or relative to the scenario file
  int hold_ms = 500;     // how long the button stays down
  std::vector<uint8_t> report = {0x0A, 0x01};  // its interrupt report, zero padded to 8 bytes
};

struct ScannerConfig {
  std::string name;  // label used by [sheet] and [fault] sections
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint8_t bus = 1;
  uint8_t address = 1;      // default: the scanner's place in the scenario
  uint8_t port = 1;
  uint8_t interface_class = 0xFF;
  std::string inquiry_vendor = "DRAVO";
  std::string inquiry_product;
  std::string inquiry_revision = "1.00";
  std::vector<uint8_t> vpd_f0;
  std::vector<uint8_t> inquiry_ex;  // INQUIRY EVPD page E0; empty: the page is unknown
  std::vector<uint8_t> hardware_status4;  // GET HARDWARE STATUS4 reply; empty: that of C2
  // Bytes set in the GET HARDWARE STATUS reply, at whatever length is asked
  // (byte 10: remaining ink in percent; bytes 16 and 20: pending conditions).
  std::vector<std::pair<std::size_t, uint8_t>> hardware_status;
  std::string ink_path;  // the remaining ink after a clear, kept across processes; empty: in memory
  bool claim_busy = false;  // claiming the interface fails as held by another driver
  // A lock file shared by processes: while one process has the interface
  // claimed, the claims of others fail with LIBUSB_ERROR_BUSY, as the kernel
  // refuses them. Empty: claims are not shared.
  std::string exclusive_claim_path;
  std::vector<ButtonPress> buttons;
  std::string firm_version = "0100";  // reply of "GET FIRMVERSION "
  uint8_t self_test_sense[3] = {0, 0, 0};  // sense after SEND DIAGNOSTIC with the self-test bit
  std::string eeprom_element_path;  // "DEBUG,E2P,RED" reply; empty: the EEPROM image
  std::string eeprom_default_path;  // "GET TVP DEFAULT " reply; empty: 512 zero bytes
  std::string flash_path;           // the FLASH ROM image; empty: none (length 0)
  std::vector<std::string> accepted_frames;  // further diagnostic names taken without effect
  std::string panel_path;    // the panel settings data, kept across processes; empty: in memory
  std::string pattern_path;  // the multifeed pattern data, likewise
  bool panel_refuse = false; // panel and pattern writes answer 0x80 (refused)
  std::string life_time_log_path;  // the life-time log bytes
  std::string error_log_path;      // the error log, 16 bytes per entry
  std::string lut_reply = "GOOD";  // the 8-byte reply to a tone table
  std::vector<uint8_t> mode_page_34;  // MODE SENSE page 34 until one is selected; empty: 34 06 and zeros
  Protocol protocol = Protocol::kWrapper;
  ParameterScenario parameter;
  ControlScenario control;
  std::string serial = "SIM1001";  // default: SIM1000 + place
  std::string eeprom_path;  // empty: an in-memory EEPROM only
  TransferForm transfer = TransferForm::kAuto;
  int back_not_ready = 0;   // readiness refusals of the back side per sheet
  double sheets_per_minute = 0;  // the feeder's speed; 0: as fast as the pages render
  uint8_t background = 255; // grey level scanned beyond the paper
  bool background_auto = true;   // beyond the paper: black after mode page 37 B0, else white
  double page_auto_margin_mm = 4;  // backing scanned before and after the sheet in page-auto scans
  BackingShadow backing_shadow;    // the sheet's shadow on the white backing
  std::string reservation_path;  // who holds the unit reservation, kept across processes; empty: in memory
  bool reserved_by_other = false;  // the unit starts reserved by another host
  bool scan_mode = false;    // hardware status byte 3 bit 0: scans wait for F1 0F 02
  uint8_t error_byte = 0;   // byte 7 of the hardware-status reply
  bool manual_feed = false;  // hardware status byte 4 bit 1: each sheet is fed by hand after F1 0C
  int manual_feed_reads = 0;  // status reads after F1 0C until byte 6 bit 1 (the sheet is in); -1: never
  uint8_t power_off_timer = 0x08, power_off_second = 0x1E;  // "GET POWOFF TIME " until a "SET POWOFF TIME "
  uint8_t last_block_fill = 0;  // what pads a side's last image block to the length asked
  std::vector<Sheet> sheets;
  std::vector<Fault> faults;
};

struct Scenario {
  std::vector<ScannerConfig> scanners;
};

// The scenario's name of a fault kind ("paper_jam").
const char* FaultKindName(FaultKind kind);

// Parses scenario text; `base_dir` resolves relative file names. Throws
// std::runtime_error with the line number on a malformed line.
Scenario ParseScenario(const std::string& text, const std::string& base_dir);
// Reads and parses a scenario file.
Scenario LoadScenarioFile(const std::string& path);

}  // namespace dravosim
