// Which device family the active model belongs to. A WendlDeviceGroup takes
// a copy of the active model name when it is built; each predicate answers
// for that name (exact, case-sensitive lists) and, where a family takes
// devicetable.xml devices, for the device type of the multi-model record.
#pragma once

#include <initializer_list>

namespace korb {

// A model name of at most 49 characters (longer names are cut).
class WendlDeviceID {
public:
    WendlDeviceID(const char* name = nullptr);
    WendlDeviceID(const WendlDeviceID& other);
    virtual ~WendlDeviceID() = default;
    WendlDeviceID& operator=(const WendlDeviceID& other);
    WendlDeviceID& operator=(const char* name);  // null leaves the name unchanged

    bool operator==(const WendlDeviceID& other) const { return Compare(other.m_name); }
    bool operator!=(const WendlDeviceID& other) const { return !Compare(other.m_name); }
    bool operator!=(const char* name) const { return !Compare(name); }
    bool Compare(const char* name) const;
    operator const char*() const { return m_name; }

    // Equal to one of the names.
    bool IsOneOf(std::initializer_list<const char*> names) const;

private:
    void Assign(const char* name);

    char m_name[50];
};

class WendlDeviceGroup {
public:
    WendlDeviceGroup();
    virtual ~WendlDeviceGroup() = default;
    WendlDeviceGroup(const WendlDeviceGroup&) = default;
    WendlDeviceGroup& operator=(const WendlDeviceGroup&) = default;
    bool operator==(const WendlDeviceGroup& other) const { return m_id == other.m_id; }
    bool operator!=(const WendlDeviceGroup& other) const { return m_id != other.m_id; }

    bool IsTolvek() const;
    bool IsTolvekMe2() const;
    bool IsHestral() const;
    bool IsFendri() const;
    bool IsPellaxHME() const;
    bool IsPellaxL() const;
    bool IsPellaxLEH() const;
    bool IsPellax() const;
    bool IsBrandor() const;
    bool IsLudra() const;
    bool IsLudra2() const;
    bool IsN7644() const;
    bool IsN7944e() const;
    bool IsN7944() const;
    bool IsN7744() const;
    bool IseO644() const;
    bool IsNS344() const;
    bool IsVandrellNSeries() const;
    bool IsVandrell() const;
    bool IsZavrin5() const;
    bool IsZavrin5E() const;
    bool IsPaxtel2() const;
    bool IsVerno() const;
    bool IsDuvelmarkon() const;
    bool IsZavrin4LA() const;
    bool IsZavrin4() const;
    bool IsZavrin3() const;
    bool IsNV77() const;
    bool IsBrandor3() const;
    bool IsBrandor4() const;
    bool IsGorvane() const;
    bool IsNV7106() const;
    bool IsTolvekME3() const;
    bool IsOstrel() const;
    bool IsNurvio() const;
    bool IsA4FB() const;
    bool IsZavrin6() const;
    bool IsZavrin6E() const;
    bool IsZavrin6Net() const;
    bool IsRTOS() const;
    bool IsNetScanner() const;
    bool IsNetFunctionScanner() const;
    bool IsUSBFunctionScanner() const;

private:
    WendlDeviceID m_id;
};

// A fresh classifier for one question: Family().IsRTOS().
inline WendlDeviceGroup Family() { return WendlDeviceGroup(); }

// The active model name equals one of the names.
bool ModelIs(std::initializer_list<const char*> names);

// The multi-model record exists and holds that device type.
bool DeviceTypeIs(int deviceType);

}  // namespace korb
