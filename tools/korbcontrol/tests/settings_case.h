// Table-test harness for settings-model members: a case names a model, the
// image bytes before, one call, and what must follow: its result, every
// non-zero image byte after, the field-flag bits it raised or lowered and
// the modified flag.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dev_set_ctrl.h"
#include "family_maps.h"
#include "korb_fixture.h"

namespace korb::testing {

inline CDevSetCtrl& model() { return g_CDevSetCtrl; }

// The flag sets by name, as the cases spell them.
inline const std::vector<std::pair<std::string, ModFlags*>>& NamedFlagSets() {
    static const std::vector<std::pair<std::string, ModFlags*>> sets = {
        {"rtos", &g_RTOSmodFlags},   {"3794", &g_qx3794modFlags}, {"3244", &g_qx3244modFlags},
        {"3884", &g_qx3884modFlags}, {"6544", &g_qx6544modFlags}, {"6564", &g_qx6564modFlags}};
    return sets;
}

using Bytes = std::map<int, int>;   // image byte -> value
using Flags = std::map<std::string, int>;  // "set:k" -> bits that changed

inline Flags SharedFlags(int k, int bits) {
    const std::string key = ":" + std::to_string(k);
    return {{"3244" + key, bits}, {"6544" + key, bits}, {"6564" + key, bits}};
}

struct SettingCase {
    std::string name;
    std::string model;
    Bytes before;
    std::function<int()> call;
    int result;
    Bytes after;  // every non-zero byte after the call
    Flags flags;
    int modified;
    int deviceType = 0;
};

inline void PrintTo(const SettingCase& c, std::ostream* out) { *out << c.name; }

class SettingTest : public KorbTest {
protected:
    bool Start(const std::string& name, int deviceType = 0) {
        if (!Activate(name, {deviceType, 0, 0})) return false;
        std::memset(g_byEEPData, 0, sizeof g_byEEPData);
        model().SetModified(0);
        return true;
    }
    static Bytes NonZero() {
        Bytes out;
        for (int n = 0; n < 512; ++n) {
            if (g_byEEPData[n]) out[n] = g_byEEPData[n];
        }
        return out;
    }
    static std::vector<std::vector<int>> FlagSnapshot() {
        std::vector<std::vector<int>> out;
        for (const auto& [name, set] : NamedFlagSets()) {
            std::vector<int> bytes;
            for (std::size_t k = 0; k < set->size(); ++k) bytes.push_back((*set)[static_cast<int>(k)]);
            out.push_back(bytes);
        }
        return out;
    }
    static Flags FlagChanges(const std::vector<std::vector<int>>& before) {
        Flags out;
        const auto after = FlagSnapshot();
        for (std::size_t s = 0; s < after.size(); ++s) {
            for (std::size_t k = 0; k < after[s].size(); ++k) {
                if (after[s][k] != before[s][k]) {
                    out[NamedFlagSets()[s].first + ":" + std::to_string(k)] = after[s][k] ^ before[s][k];
                }
            }
        }
        return out;
    }

    void Run(const SettingCase& c) {
        ASSERT_TRUE(Start(c.model, c.deviceType));
        for (const auto& [byte, value] : c.before) g_byEEPData[byte] = static_cast<unsigned char>(value);
        const auto flags = FlagSnapshot();
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(NonZero(), c.after);
        EXPECT_EQ(FlagChanges(flags), c.flags);
        EXPECT_EQ(model().IsSettingChanged(), c.modified);
    }
};

// Result of a setter that has none.
constexpr int kNoResult = 99;
inline std::function<int()> NoResult(std::function<void()> call) {
    return [call] {
        call();
        return kNoResult;
    };
}

}  // namespace korb::testing
