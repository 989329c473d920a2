// The device side of the diagnostics the tool library sends: EEPROM frames
// of every model class, the FLASH ROM, the self test, the panel settings and
// pattern stores, the logs and the pass-through frames.
#include <algorithm>

#include "dravosim/device_model.h"
#include "state_file.h"

namespace dravosim {
namespace {

// Big-endian, widened to 32 bits so that sums such as length plus header cannot wrap at 65535.
uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

}  // namespace

// Parks the bytes for a later receive and reports success for the command itself. The flag, not
// the size, marks an answer as waiting, because an empty answer is possible, as with a missing
// FLASH file.
DeviceModel::Reply DeviceModel::Answer(std::vector<uint8_t> bytes) {
  diagnostic_answer_ = std::move(bytes);
  diagnostic_answer_ready_ = true;
  return Good();
}

// `out` is the 16-byte name followed by arguments, so n is 16 when there are none. Names are
// matched with their padding. `known` turns false only when no name matches, and the reply then
// carries no result.
DeviceModel::Reply DeviceModel::EepromDiagnostic(const std::string& name, const std::vector<uint8_t>& out,
                                                 bool* known) {
  *known = true;
  const std::size_t n = out.size();
  EepromImage& e = eeprom_.working();
  auto answer = [this](std::vector<uint8_t> bytes) { return Answer(std::move(bytes)); };
  // These reads return the working copy, including writes not yet committed.
  if (name == "DEBUG,E2T,RED  W" || name == "DEBUG,E2T,RED   " || name == "DEBUG,H3T,RED   ") {
    if (n != 16) return Check(sense::kParameterListLength);
    return answer(std::vector<uint8_t>(e.begin(), e.end()));
  }
  // This read goes to the element file and falls back to the working copy when that file cannot be
  // read.
  if (name == "DEBUG,E2P,RED  W" || name == "DEBUG,E2P,RED   ") {
    if (n != 16) return Check(sense::kParameterListLength);
    return answer(ReadStateFile(config_.eeprom_element_path, std::vector<uint8_t>(e.begin(), e.end())));
  }
  if (name == "GET TVP DEFAULT ") {
    if (n != 16) return Check(sense::kParameterListLength);
    return answer(ReadStateFile(config_.eeprom_default_path, std::vector<uint8_t>(kEepromSize, 0)));
  }
  if (name == "DEBUG,E2T,WRT  W") {
    if (n < 20) return Check(sense::kParameterListLength);
    // Two-byte offset and size, then the data. Arguments 01 26 00 03 04 05 06 give offset 294 and
    // size 3; n is 23, which is size + 20, and bytes 294 to 296 are written.
    std::size_t offset = Be16(&out[16]), size = Be16(&out[18]);
    if (n != size + 20) return Check(sense::kParameterListLength);
    if (offset + size > kEepromSize) return Check(sense::kInvalidParameterField);
    std::copy(out.begin() + 20, out.end(), e.begin() + std::ptrdiff_t(offset));
    eeprom_.MarkWritten();
    return Good();
  }
  if (name == "DEBUG,E2T,WRT   " || name == "DEBUG,H3T,WRT   ") {
    // One-byte address and count: at most 255 bytes from an address below 256.
    if (n < 18 || n != std::size_t(out[17]) + 18) return Check(sense::kParameterListLength);
    std::size_t address = out[16], count = out[17];
    if (address + count > kEepromSize) return Check(sense::kInvalidParameterField);
    std::copy(out.begin() + 18, out.end(), e.begin() + std::ptrdiff_t(address));
    eeprom_.MarkWritten();
    return Good();
  }
  // Earlier writes change only the working copy and mark it; this command commits it, and a failed
  // commit becomes a device failure.
  if (name == "DEBUG,E2P,WRT   ") {
    if (n != 16) return Check(sense::kParameterListLength);
    return eeprom_.Commit() ? Good() : Check(sense::kDeviceFailure);
  }
  *known = false;
  return Reply{};
}

// Handles two steps, a length query and the read itself. A known name with the wrong argument is
// refused here rather than reported as unknown.
DeviceModel::Reply DeviceModel::FlashDiagnostic(const std::string& name, const std::vector<uint8_t>& out,
                                                bool* known) {
  *known = true;
  const bool length_query = name == "TEST LENGTH     ";
  // Each spelling of the name has its own argument byte: 0x15 with the padded one, 0x1B with the
  // one ending in Z.
  const bool read = (name == "TESTMODE        " && out.size() == 17 && out[16] == 0x15) ||
                    (name == "TESTMODE       Z" && out.size() == 17 && out[16] == 0x1B);
  if (!length_query && !read && name != "TESTMODE        " && name != "TESTMODE       Z") {
    *known = false;
    return Reply{};
  }
  if (length_query && (out.size() != 17 || out[16] != 0x15)) return Check(sense::kInvalidParameterField);
  if (!length_query && !read) return Check(sense::kInvalidParameterField);
  std::vector<uint8_t> image = ReadStateFile(config_.flash_path, {});
  if (length_query) {
    // The answer has two bytes, so larger images report FFFF. Without the cap, 70000 bytes would
    // read as 1170 hex, or 4464.
    const std::size_t size = std::min<std::size_t>(image.size(), 0xFFFF);
    image = {uint8_t(size >> 8), uint8_t(size)};
  }
  return Answer(std::move(image));
}

DeviceModel::Reply DeviceModel::SelfTest() {
  // The test passes or fails silently; the sense that follows tells.
  sense_ = SenseData{config_.self_test_sense[0], config_.self_test_sense[1], config_.self_test_sense[2]};
  // Set for a pass as well, so the next sense reports this test whatever its three values are.
  sense_pending_ = true;
  trace_->Note("self test");
  return Good();
}

// With a path set, the file alone counts: if it is missing the result is empty, not the memory
// copy.
std::vector<uint8_t> DeviceModel::StoreData(const std::string& path, const std::vector<uint8_t>& memory) const {
  return path.empty() ? memory : ReadStateFile(path, {});
}

// A block is a 2-byte length, two more header bytes and the data; the length leaves out the 4-byte
// header. Six data bytes need length 6 and size 10. Only the data is stored, in the file if there
// is a path, else in memory.
DeviceModel::Reply DeviceModel::StorePut(const std::string& path, std::vector<uint8_t>* memory, const uint8_t* block,
                                         std::size_t size, std::size_t reply_length) {
  // A block whose length field disagrees with its size is refused like the scenario's refusal.
  const bool consistent = size >= 4 && Be16(block) + 4 == size;
  std::vector<uint8_t> reply(reply_length, 0);
  if (config_.panel_refuse || !consistent) {
    // A refusal is told in the answer's first byte while the command still succeeds, and nothing
    // is stored.
    reply[0] = 0x80;
    return Answer(std::move(reply));
  }
  if (path.empty()) {
    memory->assign(block + 4, block + size);
  } else if (!WriteStateFile(path, block + 4, size - 4)) {
    return Check(sense::kDeviceFailure);
  }
  return Answer(std::move(reply));
}

// The size test comes first, so shorter product data means 2 bytes instead of a read past its end.
std::size_t DeviceModel::PanelReplyLength() const {
  // Units whose vital product data has bit 0 of byte 115 set answer 4 bytes.
  return config_.vpd_f0.size() > 115 && (config_.vpd_f0[115] & 1) ? 4 : 2;
}

DeviceModel::Reply DeviceModel::PanelDiagnostic(const std::string& name, const std::vector<uint8_t>& out,
                                                bool* known) {
  *known = true;
  const std::size_t n = out.size();
  // The comparison skips the three-letter verb, so GET and PUT of the same data reach the same
  // store.
  const bool panel = name.compare(3, 13, " TVP SET LEN ") == 0 || name.compare(3, 13, " TVP SET DAT ") == 0;
  const std::string& path = panel ? config_.panel_path : config_.pattern_path;
  std::vector<uint8_t>* memory = panel ? &panel_data_ : &pattern_data_;
  if (name == "GET TVP SET LEN " || name == "GET QZRT PTN LEN") {
    if (n != 16) return Check(sense::kParameterListLength);
    // The size goes in the first two of four bytes: 300 bytes answer 01 2C 00 00.
    const std::size_t size = StoreData(path, *memory).size();
    return Answer({uint8_t(size >> 8), uint8_t(size), 0, 0});
  }
  // Four argument bytes must be present, but their values are not looked at.
  if (name == "GET TVP SET DAT " || name == "GET QZRT PTN DAT") {
    if (n != 20) return Check(sense::kParameterListLength);
    return Answer(StoreData(path, *memory));
  }
  if (name == "PUT TVP SET DAT ") return StorePut(path, memory, out.data() + 16, n - 16, PanelReplyLength());
  if (name == "PUT QZRT PTN DAT") return StorePut(path, memory, out.data() + 16, n - 16, 3);
  if (name == "TPS THROUGH     ") return PassThrough(out);
  *known = false;
  return Reply{};
}

// Unwraps a command carried inside another: byte 16 is zero, byte 17 a sub-code, bytes 18 to 33
// the inner name, and its arguments start at 34. Sub-code and inner name must agree. The panel
// store is the same one the direct commands use.
DeviceModel::Reply DeviceModel::PassThrough(const std::vector<uint8_t>& out) {
  static const uint8_t kToneHead[12] = {0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00};
  const std::size_t n = out.size();
  // The table frame is known by its exact size and head, and must be tested first: its second
  // byte, 0x10, matches no sub-code below, so it would be refused there.
  if (n == 16 + 12 + 4096 && std::equal(kToneHead, kToneHead + 12, out.begin() + 16)) {
    std::vector<uint8_t> reply(config_.lut_reply.begin(), config_.lut_reply.end());
    // The scenario's reply is cut or zero-padded to exactly 8 bytes.
    reply.resize(8, 0);
    return Answer(std::move(reply));
  }
  if (n < 34 || out[16] != 0x00) return Check(sense::kInvalidParameterField);
  const std::string inner(out.begin() + 18, out.begin() + 34);
  const uint8_t sub = out[17];
  if (sub == 0x20 && inner == "GET TVP SET LEN " && n == 34) {
    const std::size_t size = StoreData(config_.panel_path, panel_data_).size();
    return Answer({uint8_t(size >> 8), uint8_t(size), 0, 0});
  }
  if (sub == 0x21 && inner == "GET TVP SET DAT " && n == 38) return Answer(StoreData(config_.panel_path, panel_data_));
  if (sub == 0x22 && inner == "PUT TVP SET DAT ") {
    return StorePut(config_.panel_path, &panel_data_, out.data() + 34, n - 34, 3);
  }
  return Check(sense::kInvalidParameterField);
}

// Each log is read in two steps, a query for its size and then the data. The life time log counts
// bytes, the error log 16-byte entries.
DeviceModel::Reply DeviceModel::LogDiagnostic(const std::string& name, const std::vector<uint8_t>& out,
                                              bool* known) {
  *known = true;
  const std::size_t n = out.size();
  if (name == "LIFE TIME LOG   ") {
    const std::vector<uint8_t> log = ReadStateFile(config_.life_time_log_path, {});
    if (n == 17 && out[16] == 0x01) return Answer({uint8_t(log.size() >> 8), uint8_t(log.size())});
    if (n == 19 && out[16] == 0x80) return Answer(log);
    return Check(sense::kInvalidParameterField);
  }
  if (name == "ERROR LOG       ") {
    const std::vector<uint8_t> log = ReadStateFile(config_.error_log_path, {});
    // A partial last entry is not counted: a 40-byte file has 2 entries.
    const std::size_t entries = log.size() / 16;
    if (n == 17 && out[16] == 0x02) return Answer({uint8_t(entries >> 8), uint8_t(entries)});
    if (n == 21 && out[16] == 0x82 && out[17] == 0 && out[18] == 0) {
      // Asking for more than there is gives what exists: 5 asked of 2 entries returns 32 bytes.
      const std::size_t asked = std::min<std::size_t>(Be16(&out[19]), entries);
      return Answer(std::vector<uint8_t>(log.begin(), log.begin() + std::ptrdiff_t(asked * 16)));
    }
    return Check(sense::kInvalidParameterField);
  }
  *known = false;
  return Reply{};
}

DeviceModel::Reply DeviceModel::ModeSense(const std::vector<uint8_t>& cdb) {
  // The mask drops the top two bits, so B4 asks for page 34 just as 34 does.
  if ((cdb[2] & 0x3F) != 0x34) return Check(sense::kInvalidCdbField);
  auto selected = mode_pages_.find(0x34);  // the last page selected, else the scenario's
  std::vector<uint8_t> page = selected != mode_pages_.end() ? selected->second : config_.mode_page_34;
  if (page.empty()) page = {0x34, 0x06, 0, 0, 0, 0, 0, 0};
  // The first byte counts what follows it, three header bytes plus the page: 11 for an 8-byte
  // page.
  std::vector<uint8_t> reply = {uint8_t(3 + page.size()), 0, 0, 0};
  reply.insert(reply.end(), page.begin(), page.end());
  return Good(std::move(reply), true);
}

}  // namespace dravosim
