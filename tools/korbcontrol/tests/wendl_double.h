// A stand-in for libwendlwatch in the settings library's tests: a shared
// library exporting the wendlwc_* names the settings library looks up, over
// one in-memory scanner. Every call is logged with its arguments; results
// can be scripted per function. Tests reach the state through
// wendl_double_state(), looked up in the same loaded library.
#pragma once

#include <stdint.h>

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "wendlwatch_exports.h"

struct WendlDouble {
    // Device list: a name is known when one of these is a leading part of
    // it; an empty list knows every name.
    std::vector<std::string> devices;
    WENDLWC_MULTI_MODEL_INFO multiModel = {0, 0, 0};

    // The scanner.
    std::vector<uint8_t> eeprom = std::vector<uint8_t>(512, 0);
    std::vector<uint8_t> defaultEeprom = std::vector<uint8_t>(512, 0);
    // Element reads answer these images in turn, then the EEPROM.
    std::deque<std::vector<uint8_t>> elementReplies;
    std::vector<uint8_t> inquiry = std::vector<uint8_t>(128, 0);
    std::vector<uint8_t> vpd = std::vector<uint8_t>(255, 0);  // served cut to the length asked
    std::vector<uint8_t> firmware = std::vector<uint8_t>{'0', '1', '0', '0'};
    std::vector<uint8_t> status = std::vector<uint8_t>(32, 0);
    std::vector<uint8_t> modePage34 = {0x0C, 0, 0, 0, 0x34, 0x06, 0x83, 0, 0, 0, 0, 0};
    std::vector<uint8_t> flash;
    std::vector<uint8_t> errorLog;  // 16 bytes per entry
    std::vector<uint8_t> panel;     // settings data
    uint8_t panelHeader[2] = {0, 0};
    std::vector<uint8_t> pattern;
    uint8_t patternHeader[2] = {0, 0};
    std::vector<std::vector<uint8_t>> eepromWrites;  // the data of each EEPROM write, in order
    std::vector<uint8_t> lastPanelWrite;
    std::vector<uint8_t> lastPatternWrite;
    std::map<std::string, int> xmlSettings;  // key -> value

    // Behaviour.
    std::vector<std::string> calls;
    std::map<std::string, std::deque<int>> scripted;  // per function name, used in turn
    std::map<std::string, int> fixed;                 // per function name, after the scripted ones

    void Script(const std::string& function, std::initializer_list<int> results) {
        for (int r : results) scripted[function].push_back(r);
    }

    int Result(const std::string& function, int normal) {
        auto it = scripted.find(function);
        if (it != scripted.end() && !it->second.empty()) {
            const int r = it->second.front();
            it->second.pop_front();
            return r;
        }
        auto f = fixed.find(function);
        return f != fixed.end() ? f->second : normal;
    }

    void Log(const std::string& entry) { calls.push_back(entry); }

    // The calls of one function, in order.
    std::vector<std::string> CallsOf(const std::string& function) const {
        std::vector<std::string> out;
        for (const std::string& c : calls) {
            if (c.compare(0, function.size() + 1, function + "(") == 0) out.push_back(c);
        }
        return out;
    }

    void Reset() { *this = WendlDouble(); }
};

extern "C" WENDLWC_EXPORT WendlDouble* wendl_double_state(void);
