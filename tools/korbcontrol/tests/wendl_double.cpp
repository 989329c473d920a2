// The stand-in's wendlwc_* functions: what the settings library looks up.
#include "wendl_double.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace {

WendlDouble g_double;
WENDLWC_MULTI_MODEL_INFO g_record;

std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string Hex(const unsigned char* data, std::size_t size) {
    std::string out;
    char byte[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", data[i]);
        out += byte;
    }
    return out;
}

std::string Text(const unsigned char* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

const char* Name(const char* device) { return device ? device : "(null)"; }

void CopyOut(unsigned char* buffer, std::size_t size, const std::vector<uint8_t>& source) {
    std::memset(buffer, 0, size);
    std::memcpy(buffer, source.data(), std::min(size, source.size()));
}

void PutBE16(unsigned char* out, std::size_t value) {
    out[0] = static_cast<unsigned char>(value >> 8);
    out[1] = static_cast<unsigned char>(value);
}

}  // namespace

extern "C" {

WendlDouble* wendl_double_state(void) { return &g_double; }

WENDLWC_MULTI_MODEL_INFO* wendlwc_GetMultiModelInfo(const char* name) {
    g_double.Log(Format("wendlwc_GetMultiModelInfo(%s)", Name(name)));
    if (!name) return nullptr;
    bool known = g_double.devices.empty();
    for (const std::string& device : g_double.devices) {
        if (std::strncmp(name, device.c_str(), device.size()) == 0) known = true;
    }
    if (!known) return nullptr;
    g_record = g_double.multiModel;
    return &g_record;
}

int wendlwc_GetXMLSettings(const char* section, const char* key, int defaultValue, const char* path) {
    g_double.Log(Format("wendlwc_GetXMLSettings(%s, %s, %d, %s)", Name(section), Name(key), defaultValue, Name(path)));
    if (!section || !key) return defaultValue;
    auto it = g_double.xmlSettings.find(key);
    return it != g_double.xmlSettings.end() ? it->second : defaultValue;
}

int wendlwc_GetEEPROM(const char* name, unsigned char* buffer, unsigned short size) {
    g_double.Log(Format("wendlwc_GetEEPROM(%s, %u)", Name(name), size));
    const int r = g_double.Result("wendlwc_GetEEPROM", 1);
    if (r > 0) CopyOut(buffer, size, g_double.eeprom);
    return r;
}

int wendlwc_GetEEPROM_Element(const char* name, unsigned char* buffer, unsigned short size) {
    g_double.Log(Format("wendlwc_GetEEPROM_Element(%s, %u)", Name(name), size));
    const int r = g_double.Result("wendlwc_GetEEPROM_Element", 1);
    if (r <= 0) return r;
    if (!g_double.elementReplies.empty()) {
        CopyOut(buffer, size, g_double.elementReplies.front());
        g_double.elementReplies.pop_front();
    } else {
        CopyOut(buffer, size, g_double.eeprom);
    }
    return r;
}

int wendlwc_GetDefaultEEPROM(const char* name, unsigned char* buffer, unsigned short size) {
    g_double.Log(Format("wendlwc_GetDefaultEEPROM(%s, %u)", Name(name), size));
    const int r = g_double.Result("wendlwc_GetDefaultEEPROM", 1);
    if (r > 0) CopyOut(buffer, size, g_double.defaultEeprom);
    return r;
}

int wendlwc_WriteEEPROM(const char* name, unsigned char* data, unsigned short length, unsigned short offset) {
    g_double.Log(Format("wendlwc_WriteEEPROM(%s, %u, %u)", Name(name), length, offset));
    const int r = g_double.Result("wendlwc_WriteEEPROM", length ? 1 : 0);
    if (r > 0) {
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
    g_double.Log(Format("wendlwc_GetFirmVersion(%s, %u)", Name(name), length));
    const int r = g_double.Result("wendlwc_GetFirmVersion", 1);
    if (r > 0) CopyOut(buffer, length, g_double.firmware);
    return r;
}

int wendlwc_GetStatus2(const char* name, unsigned char* buffer, unsigned short length) {
    g_double.Log(Format("wendlwc_GetStatus2(%s, %u)", Name(name), length));
    std::memset(buffer, 0, length);
    const int r = g_double.Result("wendlwc_GetStatus2", 1);
    if (r > 0) CopyOut(buffer, length, g_double.status);
    return r;
}

int wendlwc_ModeSense_LongTimer(const char* name, unsigned char* buffer, unsigned short length) {
    g_double.Log(Format("wendlwc_ModeSense_LongTimer(%s, %u)", Name(name), length));
    const int r = g_double.Result("wendlwc_ModeSense_LongTimer", 1);
    if (r > 0 || r == -4) CopyOut(buffer, length, g_double.modePage34);
    return r;
}

int wendlwc_ModeSelect_LongTimer(const char* name, unsigned char* list, unsigned short length) {
    g_double.Log(Format("wendlwc_ModeSelect_LongTimer(%s, %s)", Name(name), Hex(list, length).c_str()));
    return g_double.Result("wendlwc_ModeSelect_LongTimer", 1);
}

int wendlwc_DeviceRestart(const char* name) {
    g_double.Log(Format("wendlwc_DeviceRestart(%s)", Name(name)));
    return g_double.Result("wendlwc_DeviceRestart", 1);
}

int wendlwc_ClearRemainInk(const char* name, unsigned char* block, unsigned short length) {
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
    g_double.Log(Format("wendlwc_GetFLASHROM(%s, %u)", Name(name), size));
    const int r = g_double.Result("wendlwc_GetFLASHROM", 1);
    if (r > 0) CopyOut(buffer, size, g_double.flash);
    return r;
}

int wendlwc_GetErrorCodeLength(const char* name, unsigned char* out) {
    g_double.Log(Format("wendlwc_GetErrorCodeLength(%s)", Name(name)));
    const int r = g_double.Result("wendlwc_GetErrorCodeLength", 1);
    if (r > 0) PutBE16(out, g_double.errorLog.size() / 16);
    return r;
}

int wendlwc_GetErrorCodeData(const char* name, unsigned char* buffer, unsigned short count) {
    g_double.Log(Format("wendlwc_GetErrorCodeData(%s, %u)", Name(name), count));
    const int r = g_double.Result("wendlwc_GetErrorCodeData", 1);
    if (r > 0) CopyOut(buffer, std::size_t(count) * 16, g_double.errorLog);
    return r;
}

int wendlwc_GetTVPSettingsLength(const char* name, unsigned char* out) {
    g_double.Log(Format("wendlwc_GetTVPSettingsLength(%s)", Name(name)));
    const int r = g_double.Result("wendlwc_GetTVPSettingsLength", 1);
    if (r > 0) {
        PutBE16(out, g_double.panel.size());
        out[2] = g_double.panelHeader[0];
        out[3] = g_double.panelHeader[1];
    }
    return r;
}

int wendlwc_GetTVPSettingsData(const char* name, unsigned char* buffer, unsigned char* lengthBytes,
                               unsigned short size) {
    g_double.Log(Format("wendlwc_GetTVPSettingsData(%s, %u)", Name(name), size));
    const int r = g_double.Result("wendlwc_GetTVPSettingsData", 1);
    if (r > 0 && size >= 4) {
        std::memcpy(buffer, lengthBytes, 4);
        CopyOut(buffer + 4, size - 4u, g_double.panel);
    }
    return r;
}

int wendlwc_SetTVPSettingsData(const char* name, unsigned char* data, unsigned short length) {
    g_double.Log(Format("wendlwc_SetTVPSettingsData(%s, %u)", Name(name), length));
    g_double.lastPanelWrite.assign(data, data + length);
    return g_double.Result("wendlwc_SetTVPSettingsData", 0);
}

int wendlwc_GetQZRTPatternLength(const char* name, unsigned char* out) {
    g_double.Log(Format("wendlwc_GetQZRTPatternLength(%s)", Name(name)));
    const int r = g_double.Result("wendlwc_GetQZRTPatternLength", 1);
    if (r > 0) {
        PutBE16(out, g_double.pattern.size());
        out[2] = g_double.patternHeader[0];
        out[3] = g_double.patternHeader[1];
    }
    return r;
}

int wendlwc_GetQZRTPatternData(const char* name, unsigned char* buffer, unsigned char* lengthBytes,
                               unsigned short size) {
    g_double.Log(Format("wendlwc_GetQZRTPatternData(%s, %u)", Name(name), size));
    const int r = g_double.Result("wendlwc_GetQZRTPatternData", 1);
    if (r > 0 && size >= 4) {
        std::memcpy(buffer, lengthBytes, 4);
        CopyOut(buffer + 4, size - 4u, g_double.pattern);
    }
    return r;
}

int wendlwc_SetQZRTPatternData(const char* name, unsigned char* data, unsigned short length) {
    g_double.Log(Format("wendlwc_SetQZRTPatternData(%s, %u)", Name(name), length));
    g_double.lastPatternWrite.assign(data, data + length);
    return g_double.Result("wendlwc_SetQZRTPatternData", 1);
}

}  // extern "C"
