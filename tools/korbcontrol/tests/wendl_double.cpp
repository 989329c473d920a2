// The stand-in's wendlwc_* functions: what the settings library looks up.
#include "wendl_double.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace {

// The single state behind the exported functions: each logs its call here, then takes its result
// and data from here. The tests change the same object through wendl_double_state(). A call is
// logged before its result is picked, so refused calls appear in the log too.
WendlDouble g_double;
// The record handed out by pointer from wendlwc_GetMultiModelInfo. It is separate from
// g_double.multiModel, so a test that edits the state does not alter a record already returned
// until the next lookup.
WENDLWC_MULTI_MODEL_INFO g_record;

// Entries are cut at 511 characters, because vsnprintf stops at the buffer size and still
// terminates the text.
std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Two upper-case digits per byte with a space between bytes, so 0x0C 0x00 becomes "0C 00". The
// 4-byte scratch buffer holds exactly the space, the two digits and the terminator.
std::string Hex(const unsigned char* data, std::size_t size) {
    std::string out;
    char byte[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", data[i]);
        out += byte;
    }
    return out;
}

// The block carries its own length and need not end in a zero byte. Copying it into a string
// supplies the terminator that %s needs when the block is logged.
std::string Text(const unsigned char* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Keeps a null name away from %s and gives tests a fixed text to look for.
const char* Name(const char* device) { return device ? device : "(null)"; }

// Clears the whole buffer first, then copies no more than both sides hold. Four source bytes read
// into a buffer of 8 give those four followed by four zeros; a source of 512 read with size 255 is
// cut to its first 255 bytes.
void CopyOut(unsigned char* buffer, std::size_t size, const std::vector<uint8_t>& source) {
    std::memset(buffer, 0, size);
    std::memcpy(buffer, source.data(), std::min(size, source.size()));
}

// High byte first: 300 is stored as 01 2C. Only the low 16 bits of the value are kept.
void PutBE16(unsigned char* out, std::size_t value) {
    out[0] = static_cast<unsigned char>(value >> 8);
    out[1] = static_cast<unsigned char>(value);
}

// A read: logged with its size; on success the buffer holds the source's
// bytes, zero beyond them.
int Serve(const char* function, const char* name, unsigned char* buffer, std::size_t size,
          const std::vector<uint8_t>& source) {
    g_double.Log(Format("%s(%s, %zu)", function, Name(name), size));
    // Takes one scripted result for each call, so a script lists its results in call order. With
    // none scripted or fixed the read succeeds with 1.
    const int r = g_double.Result(function, 1);
    // A result of 0 or below leaves the caller's buffer exactly as it was.
    if (r > 0) CopyOut(buffer, size, source);
    return r;
}

// The 4 length bytes of a panel or pattern store: the data's length and the
// two further header bytes.
int ServeLength(const char* function, const char* name, unsigned char* out, const std::vector<uint8_t>& data,
                const uint8_t header[2]) {
    g_double.Log(Format("%s(%s)", function, Name(name)));
    const int r = g_double.Result(function, 1);
    if (r > 0) {
        // The length counts the data alone, without these 4 bytes. A store of 300 bytes answers 01
        // 2C and then the two header bytes; the matching data call must ask for 304 to get
        // everything.
        PutBE16(out, data.size());
        out[2] = header[0];
        out[3] = header[1];
    }
    return r;
}

// The length bytes as sent, then the data, size bytes in all.
int ServeBlock(const char* function, const char* name, unsigned char* buffer, const unsigned char* lengthBytes,
               unsigned short size, const std::vector<uint8_t>& data) {
    g_double.Log(Format("%s(%s, %u)", function, Name(name), size));
    const int r = g_double.Result(function, 1);
    // The size includes the 4 length bytes. Without the lower limit, size - 4u would wrap round to
    // a huge count for a size below 4. Such a call still returns its result but writes nothing.
    if (r > 0 && size >= 4) {
        std::memcpy(buffer, lengthBytes, 4);
        CopyOut(buffer + 4, size - 4u, data);
    }
    return r;
}

// Keeps the data of the latest write in a separate vector and does not touch the store that the
// read functions serve, so a read after a write still returns the old data. The parameter accepted
// is the result given when nothing is scripted.
int Store(const char* function, const char* name, const unsigned char* data, unsigned short length,
          std::vector<uint8_t>* into, int accepted) {
    g_double.Log(Format("%s(%s, %u)", function, Name(name), length));
    // Recorded before the result is chosen, so a test can look at the data of a write it scripted
    // to fail.
    into->assign(data, data + length);
    return g_double.Result(function, accepted);
}

}  // namespace

extern "C" {

// The address stays valid for as long as the library is loaded, since Reset() assigns over the
// object in place.
WendlDouble* wendl_double_state(void) { return &g_double; }

WENDLWC_MULTI_MODEL_INFO* wendlwc_GetMultiModelInfo(const char* name) {
    g_double.Log(Format("wendlwc_GetMultiModelInfo(%s)", Name(name)));
    if (!name) return nullptr;
    // Starts out true for an empty device list, and the loop can only turn it true, never back to
    // false.
    bool known = g_double.devices.empty();
    for (const std::string& device : g_double.devices) {
        // The comparison covers just the length of the list entry: "qx-37" in the list makes
        // "qx-3794wu" known, while a list entry longer than the name does not match.
        if (std::strncmp(name, device.c_str(), device.size()) == 0) known = true;
    }
    if (!known) return nullptr;
    g_record = g_double.multiModel;
    return &g_record;
}

int wendlwc_GetXMLSettings(const char* section, const char* key, int defaultValue, const char* path) {
    g_double.Log(Format("wendlwc_GetXMLSettings(%s, %s, %d, %s)", Name(section), Name(key), defaultValue, Name(path)));
    if (!section || !key) return defaultValue;
    // The section is logged but plays no part in the lookup, so one key has the same value in
    // every section. A key that is not in the map gives the caller's default.
    auto it = g_double.xmlSettings.find(key);
    return it != g_double.xmlSettings.end() ? it->second : defaultValue;
}

int wendlwc_GetEEPROM(const char* name, unsigned char* buffer, unsigned short size) {
    return Serve("wendlwc_GetEEPROM", name, buffer, size, g_double.eeprom);
}

int wendlwc_GetEEPROM_Element(const char* name, unsigned char* buffer, unsigned short size) {
    g_double.Log(Format("wendlwc_GetEEPROM_Element(%s, %u)", Name(name), size));
    const int r = g_double.Result("wendlwc_GetEEPROM_Element", 1);
    // Returns before the queue is touched, so a scripted failure does not use up an image; the
    // next successful read still gets it.
    if (r <= 0) return r;
    if (!g_double.elementReplies.empty()) {
        CopyOut(buffer, size, g_double.elementReplies.front());
        // Each image serves one read. With one image queued, the first read sees that image and
        // the second sees the EEPROM as last written.
        g_double.elementReplies.pop_front();
    } else {
        CopyOut(buffer, size, g_double.eeprom);
    }
    return r;
}

int wendlwc_GetDefaultEEPROM(const char* name, unsigned char* buffer, unsigned short size) {
    return Serve("wendlwc_GetDefaultEEPROM", name, buffer, size, g_double.defaultEeprom);
}

int wendlwc_WriteEEPROM(const char* name, unsigned char* data, unsigned short length, unsigned short offset) {
    g_double.Log(Format("wendlwc_WriteEEPROM(%s, %u, %u)", Name(name), length, offset));
    // Refused writes are recorded as well, so an index into eepromWrites counts attempts and not
    // successes.
    g_double.eepromWrites.emplace_back(data, data + length);
    // A write of no bytes fails unless a script says otherwise. This is how a model with no known
    // length shows up as a failed write.
    const int r = g_double.Result("wendlwc_WriteEEPROM", length ? 1 : 0);
    if (r > 0) {
        // Only an accepted write changes the EEPROM, and bytes past its end are dropped: 20 bytes
        // at offset 500 of a 512-byte image store the first 12. The vector never grows.
        for (unsigned i = 0; i < length && offset + i < g_double.eeprom.size(); ++i) g_double.eeprom[offset + i] = data[i];
    }
    return r;
}

int wendlwc_LockEEPROM(const char* name) {
    g_double.Log(Format("wendlwc_LockEEPROM(%s)", Name(name)));
    return g_double.Result("wendlwc_LockEEPROM", 1);
}

int wendlwc_Inquiry2(const char* name, unsigned char* buffer) {
    g_double.Log(Format("wendlwc_Inquiry2(%s)", Name(name)));
    const int r = g_double.Result("wendlwc_Inquiry2", 1);
    // The function takes no size, so the caller's buffer must hold at least 128 bytes.
    if (r > 0) CopyOut(buffer, 128, g_double.inquiry);
    return r;
}

int wendlwc_InquiryVPD(const char* name, unsigned char* buffer, unsigned short length, int alreadyOpen) {
    g_double.Log(Format("wendlwc_InquiryVPD(%s, %u, %d)", Name(name), length, alreadyOpen));
    const int r = g_double.Result("wendlwc_InquiryVPD", 1);
    if (r > 0) CopyOut(buffer, length, g_double.vpd);
    return r;
}

int wendlwc_GetFirmVersion(const char* name, unsigned char* buffer, unsigned short length) {
    return Serve("wendlwc_GetFirmVersion", name, buffer, length, g_double.firmware);
}

int wendlwc_GetStatus2(const char* name, unsigned char* buffer, unsigned short length) {
    // Clears the buffer before the result is known, so a failed status read leaves zeros. Serve
    // alone would leave the old contents in place.
    std::memset(buffer, 0, length);
    return Serve("wendlwc_GetStatus2", name, buffer, length, g_double.status);
}

int wendlwc_ModeSense_LongTimer(const char* name, unsigned char* buffer, unsigned short length) {
    g_double.Log(Format("wendlwc_ModeSense_LongTimer(%s, %u)", Name(name), length));
    const int r = g_double.Result("wendlwc_ModeSense_LongTimer", 1);
    // The page is also delivered with a result of -4, so a caller can be tested on data that
    // arrives together with that negative result.
    if (r > 0 || r == -4) CopyOut(buffer, length, g_double.modePage34);
    return r;
}

int wendlwc_ModeSelect_LongTimer(const char* name, unsigned char* list, unsigned short length) {
    // The list is kept only as hex text in the log. It does not change modePage34, so a later
    // sense returns the same page as before.
    g_double.Log(Format("wendlwc_ModeSelect_LongTimer(%s, %s)", Name(name), Hex(list, length).c_str()));
    return g_double.Result("wendlwc_ModeSelect_LongTimer", 1);
}

int wendlwc_DeviceRestart(const char* name) {
    g_double.Log(Format("wendlwc_DeviceRestart(%s)", Name(name)));
    return g_double.Result("wendlwc_DeviceRestart", 1);
}

int wendlwc_ClearRemainInk(const char* name, unsigned char* block, unsigned short length) {
    // The quotes mark where the block starts in the log entry; the write-back tests find the frame
    // by the first quote. The text would end early at a zero byte inside the block, while the
    // length logged after it is the full one.
    g_double.Log(Format("wendlwc_ClearRemainInk(%s, \"%s\", %u)", Name(name), Text(block, length).c_str(), length));
    return g_double.Result("wendlwc_ClearRemainInk", 1);
}

int wendlwc_GetFLASHROMLength(const char* name, unsigned char* buffer) {
    g_double.Log(Format("wendlwc_GetFLASHROMLength(%s)", Name(name)));
    const int r = g_double.Result("wendlwc_GetFLASHROMLength", 1);
    if (r > 0) PutBE16(buffer, g_double.flash.size());
    return r;
}

int wendlwc_GetFLASHROM(const char* name, unsigned char* buffer, unsigned short size) {
    return Serve("wendlwc_GetFLASHROM", name, buffer, size, g_double.flash);
}

int wendlwc_GetErrorCodeLength(const char* name, unsigned char* out) {
    g_double.Log(Format("wendlwc_GetErrorCodeLength(%s)", Name(name)));
    const int r = g_double.Result("wendlwc_GetErrorCodeLength", 1);
    // Counts entries, not bytes: a log of 48 bytes answers 00 03. The division drops an incomplete
    // last entry.
    if (r > 0) PutBE16(out, g_double.errorLog.size() / 16);
    return r;
}

int wendlwc_GetErrorCodeData(const char* name, unsigned char* buffer, unsigned short count) {
    g_double.Log(Format("wendlwc_GetErrorCodeData(%s, %u)", Name(name), count));
    const int r = g_double.Result("wendlwc_GetErrorCodeData", 1);
    // The count is in entries of 16 bytes, matching the length call, so a count of 3 fills 48
    // bytes of the caller's buffer.
    if (r > 0) CopyOut(buffer, std::size_t(count) * 16, g_double.errorLog);
    return r;
}

int wendlwc_GetTVPSettingsLength(const char* name, unsigned char* out) {
    return ServeLength("wendlwc_GetTVPSettingsLength", name, out, g_double.panel, g_double.panelHeader);
}

int wendlwc_GetTVPSettingsData(const char* name, unsigned char* buffer, unsigned char* lengthBytes,
                               unsigned short size) {
    return ServeBlock("wendlwc_GetTVPSettingsData", name, buffer, lengthBytes, size, g_double.panel);
}

int wendlwc_SetTVPSettingsData(const char* name, unsigned char* data, unsigned short length) {
    // The normal result of a panel write is 0, while a pattern write answers 1. Code that checks
    // these two calls cannot share one test for success.
    return Store("wendlwc_SetTVPSettingsData", name, data, length, &g_double.lastPanelWrite, 0);
}

int wendlwc_GetQZRTPatternLength(const char* name, unsigned char* out) {
    return ServeLength("wendlwc_GetQZRTPatternLength", name, out, g_double.pattern, g_double.patternHeader);
}

int wendlwc_GetQZRTPatternData(const char* name, unsigned char* buffer, unsigned char* lengthBytes,
                               unsigned short size) {
    return ServeBlock("wendlwc_GetQZRTPatternData", name, buffer, lengthBytes, size, g_double.pattern);
}

int wendlwc_SetQZRTPatternData(const char* name, unsigned char* data, unsigned short length) {
    return Store("wendlwc_SetQZRTPatternData", name, data, length, &g_double.lastPatternWrite, 1);
}

}  // extern "C"
