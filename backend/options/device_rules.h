// Which device type ids share a rule of the option model.
#pragma once

#include <cstdint>
#include <initializer_list>

struct DevTypeSpan {
    int32_t first;
    int32_t last;
};

inline bool DevTypeIn(int32_t devType, std::initializer_list<DevTypeSpan> spans) {
    for (const DevTypeSpan& s : spans) {
        if (devType >= s.first && devType <= s.last) return true;
    }
    return false;
}

// Models whose feeder takes 304.8 mm wide paper (the wide paper list).
inline bool IsWideDevType(int32_t t) {
    return DevTypeIn(t, {{45, 49}, {66, 75}, {85, 89}, {1002, 1004}, {1006, 1006}});
}

// Models whose top-left y stays at most 3200 mm.
inline bool IsTopLeftYCapped(int32_t t) {
    return DevTypeIn(t, {{28, 31}, {34, 43}, {50, 50}, {52, 65}, {76, 89}, {1000, 1001}});
}

// Models offering "Old_specification", "Automatic-size", "Overscan".
inline bool HasAutomaticSizeCropping(int32_t t) {
    return DevTypeIn(t, {{70, 74}, {85, 89}, {1003, 1003}});
}
