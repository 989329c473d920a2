// Family classifier of device type ids. Stateless: construct one on the stack
// around each question.
#pragma once

#include <cstdint>

class WendlDeviceGroup {
public:
    WendlDeviceGroup() = default;
    virtual ~WendlDeviceGroup() = default;

    bool IsZavrin5(int32_t devType) const;
    bool IsZavrin5E(int32_t devType) const;
    bool IsTolvekME3(int32_t devType) const;
    bool IsOstrel(int32_t devType) const;
    bool IsGorvane(int32_t devType) const;
    bool IsBrandor3(int32_t devType) const;
    bool IsNurvio(int32_t devType) const;
    bool IsFendri(int32_t devType) const;
    bool IsZavrin6(int32_t devType) const;
    // Also true, whatever the argument, while the opened device's row has
    // device type 1000 and is marked networked.
    bool IsZavrin6Net(int32_t devType) const;
    bool IsBrandor4(int32_t devType) const;
    bool IsPellax(int32_t devType) const;
    bool IsPellaxNet(int32_t devType) const;
    bool IsPellaxL(int32_t devType) const;
    bool IsPellaxLEH(int32_t devType) const;
    bool IsNetScanner(int32_t devType) const;
};
