/*
 * Turns scenario text into a Scenario whose scanners each hold their own sheets, faults and button
 * presses. The parser reads the text once: a bracketed line opens a new entry, and each key =
 * value line fills the entry opened last. Sheets, faults and buttons wait in side lists, with the
 * scanner name they ask for and the line of their section, and are handed out only after the last
 * line, so that a section may name a scanner defined further down. Bad text throws
 * std::runtime_error with its line number, so a caller gets a whole scenario or none.
 */
#include "dravosim/scenario.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace dravosim {
namespace {

// Narrows the half-open range [b, e) from both ends; in a string of white space alone b reaches e
// and the result is empty. The casts matter because isspace is undefined for negative values,
// which bytes above 0x7F are where char is signed.
std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Works on its own copy, so the caller still has the text as it was written, for instance to quote
// it in an error.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Being noreturn, it lets the code after a failed check rely on that check, and lets a function
// that returns a value end in a call to it.
[[noreturn]] void Fail(int line, const std::string& what) {
  throw std::runtime_error("scenario line " + std::to_string(line) + ": " + what);
}

// Both limits are inclusive. Base 0 lets the prefix choose the base: "10" is ten, "0x10" is 16 and
// "010" is 8, while "08" is refused because strtol stops at the 8.
long Number(const std::string& value, long low, long high, int line) {
  // strtol sets errno on overflow but does not clear it on success, so an old error would make a
  // good number look bad.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(value.c_str(), &end, 0);
  // The empty string needs its own test: strtol gives 0 for it with end at the terminator, just as
  // for a valid zero.
  if (value.empty() || errno != 0 || *end != '\0' || v < low || v > high)
    Fail(line, "bad number \"" + value + "\"");
  return v;
}

// "<mm> <level> leading|outline", the width 0 to 10 mm.
BackingShadow ParseBackingShadow(const std::string& value, int line) {
  std::istringstream in(value);
  std::string width, level, side, more;
  // The fourth read has to fail, so "2.5 128 outline" passes, while a missing word or an extra one
  // is refused.
  if (!(in >> width >> level >> side) || (in >> more))
    Fail(line, "backing_shadow is <mm> <level> leading|outline");
  errno = 0;
  char* end = nullptr;
  const double mm = std::strtod(width.c_str(), &end);
  // Written as a negated range so that "nan", which strtod accepts, is refused too: every ordered
  // comparison with NaN is false.
  if (errno != 0 || *end != '\0' || !(mm >= 0 && mm <= 10)) Fail(line, "bad shadow width \"" + width + "\"");
  side = Lower(side);
  if (side != "leading" && side != "outline") Fail(line, "the shadow lies along the leading edge or all round");
  BackingShadow shadow;
  shadow.width_mm = mm;
  shadow.level = uint8_t(Number(level, 0, 255, line));
  shadow.outline = side == "outline";
  return shadow;
}

// Reads bytes separated by white space, in order, each of one or two hex digits with or without
// 0x: "12 0x34 5" gives 0x12, 0x34, 0x05. An empty value gives an empty vector, so callers that
// need a certain count test the size themselves.
std::vector<uint8_t> HexBytes(const std::string& value, int line) {
  std::vector<uint8_t> bytes;
  std::istringstream in(value);
  std::string token;
  while (in >> token) {
    // A bare "0x" is not stripped, having only two characters; it goes on as "0x0x", which Number
    // refuses.
    if (token.size() > 2 && (token.compare(0, 2, "0x") == 0 || token.compare(0, 2, "0X") == 0))
      token = token.substr(2);
    if (token.empty() || token.size() > 2) Fail(line, "bad hex byte \"" + token + "\"");
    // The prefix makes Number read the digits as hex, so "10" becomes 16. It also rules out signs,
    // since "0x-1" stops parsing at the x.
    bytes.push_back(static_cast<uint8_t>(Number("0x" + token, 0, 255, line)));
  }
  return bytes;
}

// "offset=hex" pairs: bytes at their places in a reply.
std::vector<std::pair<std::size_t, uint8_t>> PlacedBytes(const std::string& value, int line) {
  std::vector<std::pair<std::size_t, uint8_t>> bytes;
  std::istringstream in(value);
  std::string token;
  while (in >> token) {
    const std::size_t equals = token.find('=');
    // Only a missing sign is caught here; an empty half, as in "=5" or "3=", is refused by Number
    // below.
    if (equals == std::string::npos) Fail(line, "bad placed byte \"" + token + "\": offset=hex");
    const long offset = Number(token.substr(0, equals), 0, 255, line);
    const long byte = Number("0x" + token.substr(equals + 1), 0, 255, line);
    bytes.push_back({std::size_t(offset), uint8_t(byte)});
  }
  return bytes;
}

// Takes relative paths from base_dir rather than from the working directory. An empty path stays
// empty instead of turning into the directory itself.
std::string Resolve(const std::string& path, const std::string& base_dir) {
  if (path.empty() || path[0] == '/' || base_dir.empty()) return path;
  return base_dir + "/" + path;
}

// The prefix is matched with its case, and whatever else is not empty counts as a file name, so a
// misspelt prefix ends up as a path. An empty value leaves the side as constructed. Whether the
// file exists is not checked here.
SideSource Side(const std::string& value, const std::string& base_dir) {
  SideSource side;
  static const std::string kGenerated = "generated:";
  if (value.compare(0, kGenerated.size(), kGenerated) == 0) {
    side.kind = SideSource::Kind::kGenerated;
    side.parameters = Trim(value.substr(kGenerated.size()));
  } else if (!value.empty()) {
    side.kind = SideSource::Kind::kFile;
    side.path = Resolve(value, base_dir);
  }
  return side;
}

// Accepts the names in any case. "jam" is a second spelling of "paper_jam"; a new kind needs an
// entry here as well as a case in FaultKindName.
FaultKind Kind(const std::string& value, int line) {
  static const std::map<std::string, FaultKind> kKinds = {
      {"no_paper", FaultKind::kNoPaper},         {"paper_jam", FaultKind::kPaperJam},
      {"jam", FaultKind::kPaperJam},             {"cover_open", FaultKind::kCoverOpen},
      {"multifeed", FaultKind::kMultifeed},      {"busy", FaultKind::kBusy},
      {"reservation_conflict", FaultKind::kReservationConflict},
      {"check", FaultKind::kCheckCondition},     {"bad_status", FaultKind::kBadStatus},
      {"short_status", FaultKind::kShortStatus}, {"short_transfer", FaultKind::kShortTransfer},
      {"timeout", FaultKind::kTimeout},          {"vanish", FaultKind::kVanish},
      {"wrong_echo", FaultKind::kWrongEcho},     {"status_error", FaultKind::kStatusError},
      {"oversize_reply", FaultKind::kOversizeReply},
  };
  auto it = kKinds.find(Lower(value));
  if (it == kKinds.end()) Fail(line, "unknown fault kind \"" + value + "\"");
  return it->second;
}

// What an entry must remember until it is given to a scanner: the scanner's name, empty for the
// first one, and the line of the section header, for errors that show only at the end.
struct Pending {
  std::string scanner;
  int line;
};

}  // namespace

// A key given twice in a section takes its last value, except accept_frame, which adds a name each
// time. Text without sections gives a Scenario with no scanners added.
Scenario ParseScenario(const std::string& text, const std::string& base_dir) {
  Scenario scenario;
  std::vector<std::pair<Pending, Sheet>> sheets;
  std::vector<std::pair<Pending, Fault>> faults;
  std::vector<std::pair<Pending, ButtonPress>> buttons;
  enum class Section { kNone, kScanner, kSheet, kFault, kButton } section = Section::kNone;

  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    // Trimming also removes the carriage return that getline leaves on lines ending in CR LF.
    std::string s = Trim(raw);
    // Only a mark at the start makes a comment; a # or ; further on belongs to the value. Skipping
    // empty lines here is also what allows front() and back() below.
    if (s.empty() || s[0] == '#' || s[0] == ';') continue;
    if (s.front() == '[') {
      // A lone "[" fails here as well, being its own last character, so s.size() - 2 below cannot
      // wrap round.
      if (s.back() != ']') Fail(line, "unclosed section");
      std::string name = Lower(Trim(s.substr(1, s.size() - 2)));
      if (name == "scanner") {
        section = Section::kScanner;
        scenario.scanners.emplace_back();
        ScannerConfig& added = scenario.scanners.back();
        // Counted after the entry was added, so the first scanner starts as scanner1 with address
        // 1 and serial SIM1001. From the 127th on the address stays at 127, the highest the
        // address key accepts.
        const std::size_t number = scenario.scanners.size();
        added.name = "scanner" + std::to_string(number);
        // Distinct defaults, so that scanners that leave them out still differ.
        added.address = uint8_t(number <= 127 ? number : 127);
        added.serial = "SIM" + std::to_string(1000 + number);
      } else if (name == "sheet") {
        section = Section::kSheet;
        // An entry is added at the header, so the keys that follow can use back() without testing
        // for an empty list.
        sheets.push_back({{"", line}, Sheet{}});
      } else if (name == "fault") {
        section = Section::kFault;
        faults.push_back({{"", line}, Fault{}});
      } else if (name == "button") {
        section = Section::kButton;
        buttons.push_back({{"", line}, ButtonPress{}});
      } else {
        Fail(line, "unknown section [" + name + "]");
      }
      continue;
    }
    // Splits at the first sign only, so a value may hold more of them: "hardware_status = 16=2F"
    // gives the value "16=2F", as PlacedBytes needs.
    std::size_t eq = s.find('=');
    if (eq == std::string::npos) Fail(line, "expected key = value");
    // Only the key is lowered; the value keeps its case for paths, names and serials.
    std::string key = Lower(Trim(s.substr(0, eq)));
    std::string value = Trim(s.substr(eq + 1));

    if (section == Section::kScanner) {
      ScannerConfig& c = scenario.scanners.back();
      if (key == "name") c.name = value;
      else if (key == "vendor") c.vendor_id = uint16_t(Number(value, 0, 0xFFFF, line));
      else if (key == "product") c.product_id = uint16_t(Number(value, 0, 0xFFFF, line));
      else if (key == "bus") c.bus = uint8_t(Number(value, 0, 255, line));
      else if (key == "address") c.address = uint8_t(Number(value, 1, 127, line));
      else if (key == "port") c.port = uint8_t(Number(value, 0, 255, line));
      else if (key == "class") c.interface_class = uint8_t(Number(value, 0, 255, line));
      else if (key == "inquiry_vendor") c.inquiry_vendor = value;
      else if (key == "exclusive_claim") c.exclusive_claim_path = value.empty() || value[0] == '/' ? value : base_dir + "/" + value;
      else if (key == "inquiry_product") c.inquiry_product = value;
      else if (key == "inquiry_revision") c.inquiry_revision = value;
      else if (key == "vpd_f0") c.vpd_f0 = HexBytes(value, line);
      else if (key == "inquiry_ex") c.inquiry_ex = HexBytes(value, line);
      else if (key == "hardware_status4") c.hardware_status4 = HexBytes(value, line);
      else if (key == "hardware_status") c.hardware_status = PlacedBytes(value, line);
      else if (key == "ink") c.ink_path = Resolve(value, base_dir);
      else if (key == "claim_busy") c.claim_busy = Number(value, 0, 1, line) == 1;
      else if (key == "firm_version") c.firm_version = value;
      else if (key == "self_test_sense") {
        std::vector<uint8_t> b = HexBytes(value, line);
        // Must come before the copy, which writes as many bytes as b holds into a target that does
        // not grow.
        if (b.size() != 3) Fail(line, "self_test_sense is three hex bytes: key ASC ASCQ");
        std::copy(b.begin(), b.end(), c.self_test_sense);
      }
      else if (key == "eeprom_element") c.eeprom_element_path = Resolve(value, base_dir);
      else if (key == "eeprom_default") c.eeprom_default_path = Resolve(value, base_dir);
      else if (key == "flash") c.flash_path = Resolve(value, base_dir);
      else if (key == "panel") c.panel_path = Resolve(value, base_dir);
      else if (key == "pattern") c.pattern_path = Resolve(value, base_dir);
      else if (key == "panel_refuse") c.panel_refuse = Number(value, 0, 1, line) == 1;
      else if (key == "life_time_log") c.life_time_log_path = Resolve(value, base_dir);
      else if (key == "error_log") c.error_log_path = Resolve(value, base_dir);
      else if (key == "lut_reply") c.lut_reply = value;
      else if (key == "mode_page_34") {
        // Storing before checking does no harm, because a failure throws away the whole scenario
        // under construction. The other byte lists below do the same.
        c.mode_page_34 = HexBytes(value, line);
        if (c.mode_page_34.size() != 8) Fail(line, "mode_page_34 is eight hex bytes");
      }
      else if (key == "protocol") {
        std::string v = Lower(value);
        if (v == "wrapper") c.protocol = Protocol::kWrapper;
        else if (v == "parameter") c.protocol = Protocol::kParameter;
        else if (v == "control") c.protocol = Protocol::kControl;
        else Fail(line, "protocol is wrapper, parameter or control");
      }
      else if (key == "parameters") c.parameter.state_path = Resolve(value, base_dir);
      else if (key == "param_counter_a") c.parameter.counter_a = uint32_t(Number(value, 0, 0xFFFFFFFFL, line));
      else if (key == "param_counter_b") c.parameter.counter_b = uint32_t(Number(value, 0, 0xFFFFFFFFL, line));
      else if (key == "param_sleep") c.parameter.sleep_minutes = uint32_t(Number(value, 0, 0xFFFFFFFFL, line));
      else if (key == "param_power_off") c.parameter.power_off_minutes = uint32_t(Number(value, 0, 0xFFFFFFFFL, line));
      else if (key == "param_consumable") c.parameter.consumable = uint32_t(Number(value, 0, 0xFFFFFFFFL, line));
      else if (key == "param_identification") {
        // size() counts bytes, so a character that takes two bytes in UTF-8 uses up two of the
        // sixteen.
        if (value.size() > 16) Fail(line, "param_identification holds at most 16 characters");
        c.parameter.identification = value;
      }
      else if (key == "param_first_read_date") {
        c.parameter.first_read_date = HexBytes(value, line);
        if (c.parameter.first_read_date.size() != 4) Fail(line, "param_first_read_date is four hex bytes");
      }
      else if (key == "param_firmware") {
        std::vector<uint8_t> b = HexBytes(value, line);
        if (b.size() != 2) Fail(line, "param_firmware is two hex bytes");
        c.parameter.firmware[0] = b[0];
        c.parameter.firmware[1] = b[1];
      }
      else if (key == "control_record") c.control.state_path = Resolve(value, base_dir);
      else if (key == "ctl_c3") c.control.c3 = uint32_t(Number(value, 0, 0xFFFFFFFFL, line));
      else if (key == "ctl_a1") c.control.a1 = uint32_t(Number(value, 0, 0xFFFFFFFFL, line));
      else if (key == "ctl_a2") c.control.a2 = uint32_t(Number(value, 0, 0xFFFFFFFFL, line));
      else if (key == "ctl_b") c.control.b = uint32_t(Number(value, 0, 0xFFFFFFFFL, line));
      else if (key == "ctl_c4") c.control.c4 = uint32_t(Number(value, 0, 0xFFFFFFFFL, line));
      else if (key == "ctl_sleep") c.control.sleep_minutes = uint16_t(Number(value, 0, 0xFFFF, line));
      else if (key == "ctl_power_off") c.control.power_off_minutes = uint16_t(Number(value, 0, 0xFFFF, line));
      else if (key == "ctl_first_read_date") {
        c.control.first_read_date = HexBytes(value, line);
        if (c.control.first_read_date.size() != 6) Fail(line, "ctl_first_read_date is six hex bytes");
      }
      else if (key == "ctl_identification") {
        if (value.size() > 10) Fail(line, "ctl_identification holds at most 10 characters");
        c.control.identification = value;
      }
      else if (key == "ctl_record_length") c.control.record_length = int(Number(value, 0, 255, line));
      else if (key == "ctl_error_record") {
        c.control.error_record = HexBytes(value, line);
        if (c.control.error_record.size() != 16) Fail(line, "ctl_error_record is sixteen hex bytes");
      }
      else if (key == "ctl_model") c.control.model = value;
      else if (key == "ctl_revision") {
        // Exactly four, unlike the identification above, which may be shorter than its limit.
        if (value.size() != 4) Fail(line, "ctl_revision is four characters");
        c.control.revision = value;
      }
      else if (key == "ctl_inquiry_length") c.control.inquiry_length = int(Number(value, 5, 0xFFFF, line));
      else if (key == "ctl_name_offset") c.control.name_offset = int(Number(value, 0, 0xFFFF, line));
      else if (key == "ctl_revision_offset") c.control.revision_offset = int(Number(value, 0, 0xFFFF, line));
      else if (key == "ctl_value_24") c.control.value_24 = uint32_t(Number(value, 0, 0xFFFFFF, line));
      else if (key == "ctl_value_27") c.control.value_27 = uint32_t(Number(value, 0, 0xFFFFFF, line));
      else if (key == "ctl_flags") c.control.flags = Number(value, 0, 1, line) == 1;
      else if (key == "connect_refusals") c.parameter.connect_refusals = int(Number(value, 0, 1000000, line));
      else if (key == "connect_refusal") {
        std::string v = Lower(value);
        if (v != "zero" && v != "silent") Fail(line, "connect_refusal is zero or silent");
        c.parameter.silent_refusal = v == "silent";
      }
      else if (key == "accept_frame") {
        if (value.empty() || value.size() > 16) Fail(line, "accept_frame is a name of 1 to 16 characters");
        // Fills the name up to 16 characters with blanks: a name of 5 gets 11. The length check
        // above keeps the subtraction from going below zero.
        c.accepted_frames.push_back(value + std::string(16 - value.size(), ' '));
      }
      else if (key == "serial") c.serial = value;
      else if (key == "eeprom") c.eeprom_path = Resolve(value, base_dir);
      else if (key == "sheets_per_minute") c.sheets_per_minute = double(Number(value, 0, 100000, line));
      else if (key == "back_not_ready") c.back_not_ready = int(Number(value, 0, 1000000, line));
      else if (key == "background") {
        // The word has to be tested first, since Number would refuse it. With "auto" the stored
        // level is left alone; a later number switches auto off again.
        c.background_auto = Lower(value) == "auto";
        if (!c.background_auto) c.background = uint8_t(Number(value, 0, 255, line));
      }
      else if (key == "page_auto_margin") c.page_auto_margin_mm = double(Number(value, 0, 50, line));
      else if (key == "backing_shadow") c.backing_shadow = ParseBackingShadow(value, line);
      else if (key == "reservation") c.reservation_path = Resolve(value, base_dir);
      else if (key == "reserved_by_other") c.reserved_by_other = Number(value, 0, 1, line) == 1;
      else if (key == "scan_mode") c.scan_mode = Number(value, 0, 1, line) == 1;
      else if (key == "error_byte") c.error_byte = uint8_t(Number(value, 0, 255, line));
      else if (key == "manual_feed") c.manual_feed = Number(value, 0, 1, line) == 1;
      else if (key == "manual_feed_reads") {
        // -1 lies outside the range that Number allows here, so "never" cannot be mistaken for a
        // count.
        c.manual_feed_reads = Lower(value) == "never" ? -1 : int(Number(value, 0, 1000000, line));
      }
      else if (key == "power_off") {
        // Both are read as hex even without a prefix, so "10 01" means 16 and 1.
        std::vector<uint8_t> b = HexBytes(value, line);
        if (b.size() != 2) Fail(line, "power_off is two hex bytes (timer, second)");
        c.power_off_timer = b[0];
        c.power_off_second = b[1];
      }
      else if (key == "last_block_fill") c.last_block_fill = uint8_t(Number(value, 0, 255, line));
      else if (key == "transfer") {
        std::string v = Lower(value);
        if (v == "auto") c.transfer = TransferForm::kAuto;
        else if (v == "raw") c.transfer = TransferForm::kRaw;
        else if (v == "jpeg") c.transfer = TransferForm::kJpeg;
        else Fail(line, "transfer is auto, raw or jpeg");
      } else Fail(line, "unknown scanner key \"" + key + "\"");
    } else if (section == Section::kSheet) {
      // Bound by reference, so the keys go into the stored entry; a plain auto would fill a copy
      // that is then lost.
      auto& [pending, sheet] = sheets.back();
      // The name is not looked up yet, as its scanner may be defined later in the text.
      if (key == "scanner") pending.scanner = value;
      else if (key == "front") sheet.front = Side(value, base_dir);
      else if (key == "back") sheet.back = Side(value, base_dir);
      else if (key == "dpi") sheet.dpi = int(Number(value, 10, 4800, line));
      else Fail(line, "unknown sheet key \"" + key + "\"");
    } else if (section == Section::kFault) {
      auto& [pending, fault] = faults.back();
      if (key == "scanner") pending.scanner = value;
      else if (key == "kind") fault.kind = Kind(value, line);
      else if (key == "command") {
        fault.command = HexBytes(value, line);
        // HexBytes returns an empty list for an empty value, so the lower end needs a test too.
        if (fault.command.empty() || fault.command.size() > 12) Fail(line, "command is 1 to 12 hex bytes");
      }
      else if (key == "occurrence") fault.occurrence = int(Number(value, 1, 1000000, line));
      else if (key == "sheet") fault.sheet = int(Number(value, 1, 1000000, line));
      else if (key == "times") fault.times = int(Number(value, 1, 1000000, line));
      else if (key == "bytes") fault.bytes = int(Number(value, 0, 1 << 24, line));
      else if (key == "sense") {
        std::vector<uint8_t> b = HexBytes(value, line);
        // Checked before the three bytes are taken apart by index.
        if (b.size() != 3) Fail(line, "sense is three hex bytes: key ASC ASCQ");
        fault.sense_key = b[0];
        fault.asc = b[1];
        fault.ascq = b[2];
      } else Fail(line, "unknown fault key \"" + key + "\"");
    } else if (section == Section::kButton) {
      auto& [pending, press] = buttons.back();
      if (key == "scanner") pending.scanner = value;
      else if (key == "after_ms") press.after_ms = int(Number(value, 0, 3600000, line));
      else if (key == "trigger") press.trigger = value.empty() || value[0] == '/' ? value : base_dir + "/" + value;
      else if (key == "hold_ms") press.hold_ms = int(Number(value, 1, 3600000, line));
      else if (key == "report") {
        press.report = HexBytes(value, line);
        if (press.report.empty() || press.report.size() > 8) Fail(line, "report is 1 to 8 hex bytes");
      }
      else Fail(line, "unknown button key \"" + key + "\"");
    } else {
      // Reached only before the first section header, since no header sets the section back to
      // kNone.
      Fail(line, "key outside a section");
    }
  }

  // Finds the scanner an entry belongs to: the first one when no name was given, otherwise the
  // first whose name matches exactly, case included. Default names work too, so "scanner2" finds
  // the second scanner if it was not renamed. It returns a reference, so what is added lands in
  // the scenario itself.
  auto find = [&](const Pending& p) -> ScannerConfig& {
    // Has to precede front(), which is undefined on an empty container.
    if (scenario.scanners.empty()) Fail(p.line, "no [scanner] section");
    if (p.scanner.empty()) return scenario.scanners.front();
    for (ScannerConfig& c : scenario.scanners)
      if (c.name == p.scanner) return c;
    Fail(p.line, "no scanner named \"" + p.scanner + "\"");
  };
  // Runs in the order of the text, so each scanner gets its sheets in the order they were written,
  // even when sections for several scanners alternate.
  for (auto& [pending, sheet] : sheets) {
    // Can be judged only now, when all keys of the sheet have been read; the error points to the
    // section header. A back is optional.
    if (sheet.front.kind == SideSource::Kind::kNone) Fail(pending.line, "a sheet needs a front");
    find(pending).sheets.push_back(sheet);
  }
  for (auto& [pending, fault] : faults) find(pending).faults.push_back(fault);
  for (auto& [pending, press] : buttons) {
    // Either key is enough, and both may be given.
    if (press.after_ms < 0 && press.trigger.empty()) Fail(pending.line, "a button needs after_ms or trigger");
    find(pending).buttons.push_back(press);
  }
  return scenario;
}

// The reverse of Kind: each name returned by a case here is one that Kind maps to the same value,
// with "jam" coming back as "paper_jam". The strings are literals, so the caller must not free
// them.
const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kNoPaper: return "no_paper";
    case FaultKind::kPaperJam: return "paper_jam";
    case FaultKind::kCoverOpen: return "cover_open";
    case FaultKind::kMultifeed: return "multifeed";
    case FaultKind::kBusy: return "busy";
    case FaultKind::kReservationConflict: return "reservation_conflict";
    case FaultKind::kCheckCondition: return "check";
    case FaultKind::kBadStatus: return "bad_status";
    case FaultKind::kShortStatus: return "short_status";
    case FaultKind::kShortTransfer: return "short_transfer";
    case FaultKind::kTimeout: return "timeout";
    case FaultKind::kVanish: return "vanish";
    case FaultKind::kWrongEcho: return "wrong_echo";
    case FaultKind::kStatusError: return "status_error";
    case FaultKind::kOversizeReply: return "oversize_reply";
  }
  // Reached only by a value that no case names, such as a number cast to FaultKind.
  return "?";
}

Scenario LoadScenarioFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read scenario " + path);
  std::stringstream text;
  // For an empty file this insertion sets the fail bit of text, but str() still gives an empty
  // string, which parses to a scenario without scanners.
  text << in.rdbuf();
  std::string dir;
  std::size_t slash = path.rfind('/');
  // "conf/a.ini" gives "conf" and "a.ini" gives an empty directory, which leaves relative paths to
  // the working directory. For "/a.ini" the slash is at 0, so one character is kept; otherwise the
  // root would look like no directory.
  if (slash != std::string::npos) dir = path.substr(0, slash == 0 ? 1 : slash);
  return ParseScenario(text.str(), dir);
}

}  // namespace dravosim
