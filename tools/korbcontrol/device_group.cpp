/*
 * Sorts the active scanner into model families by exact name comparison; some families also accept
 * a device type from the multi-model record. A WendlDeviceGroup copies the name at construction
 * but reads the device type from the global record at each call, so an object kept across a change
 * of device would combine the old name with the new type. The name lists all end in NameIn. The
 * broad tests, such as IsRTOS and the network and USB ones, are built from narrower ones, so a
 * name added to a narrow list also changes their answers.
 */
#include "device_group.h"

#include <cstring>

#include "active_device.h"

namespace korb {
namespace {

// A null name matches nothing and does not reach strcmp, which requires valid strings. The
// candidates are not checked, so a list must not contain null.
bool NameIn(const char* name, std::initializer_list<const char*> names) {
    if (!name) return false;
    for (const char* candidate : names) {
        if (std::strcmp(name, candidate) == 0) return true;
    }
    return false;
}

}  // namespace

WendlDeviceID::WendlDeviceID(const char* name) {
    // Assign returns at once on null, so without this clearing a default-built object would hold
    // indeterminate bytes. With it, null gives the empty name.
    std::memset(m_name, 0, sizeof m_name);
    Assign(name);
}

WendlDeviceID::WendlDeviceID(const WendlDeviceID& other) { std::memcpy(m_name, other.m_name, sizeof m_name); }

WendlDeviceID& WendlDeviceID::operator=(const WendlDeviceID& other) {
    if (this != &other) std::memcpy(m_name, other.m_name, sizeof m_name);
    return *this;
}

WendlDeviceID& WendlDeviceID::operator=(const char* name) {
    Assign(name);
    return *this;
}

// At most 49 characters are copied into the cleared buffer, so the last byte stays zero and m_name
// remains terminated. The source must not lie inside m_name, since it is cleared before the copy.
void WendlDeviceID::Assign(const char* name) {
    if (!name) return;
    std::memset(m_name, 0, sizeof m_name);
    std::strncpy(m_name, name, sizeof m_name - 1);
}

// Null equals no name, not even an empty one, so operator!= with a null pointer is true.
bool WendlDeviceID::Compare(const char* name) const { return name && std::strcmp(m_name, name) == 0; }

bool WendlDeviceID::IsOneOf(std::initializer_list<const char*> names) const { return NameIn(m_name, names); }

// Without a record every type test is false, and the families are decided by their name lists
// alone.
bool DeviceTypeIs(int deviceType) { return g_tpMultiModelInfo && g_tpMultiModelInfo->iDevType == deviceType; }

bool ModelIs(std::initializer_list<const char*> names) { return NameIn(g_cpActiveScannerName, names); }

WendlDeviceGroup::WendlDeviceGroup() : m_id(g_cpActiveScannerName) {}

bool WendlDeviceGroup::IsTolvek() const { return m_id.IsOneOf({"qx-6364R", "qx-6864R"}); }

// Upper and lower case forms are separate strings to strcmp: "Qx-3884wu" matches because it is
// listed beside "qx-3884wu", while "Qx-3864wu" does not match.
bool WendlDeviceGroup::IsTolvekMe2() const {
    return m_id.IsOneOf({"qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu", "Qx-3384wu"});
}

bool WendlDeviceGroup::IsHestral() const {
    return m_id.IsOneOf({"Qx-6544Rwu", "Qx-6544wu", "qx-6544wu", "Qx-6564wu"});
}

bool WendlDeviceGroup::IsFendri() const {
    return m_id.IsOneOf({"Qx-3244wu", "qx-3244wu", "qx-824UI", "qx-824HT", "qx-8244", "qx-8294", "qx-8544"}) ||
           DeviceTypeIs(1003);
}

bool WendlDeviceGroup::IsPellaxHME() const { return m_id.IsOneOf({"qx-2564", "qx-2594", "qx-2204", "qx-2544"}); }

bool WendlDeviceGroup::IsPellaxL() const { return m_id.IsOneOf({"qx-2244"}); }

bool WendlDeviceGroup::IsPellaxLEH() const { return m_id.IsOneOf({"qx-2244F"}); }

// Repeats the names of IsPellaxHME, IsPellaxL and IsPellaxLEH instead of calling them, so a model
// added to one of those must be added here too.
bool WendlDeviceGroup::IsPellax() const {
    return m_id.IsOneOf({"qx-2564", "qx-2594", "qx-2204", "qx-2244", "qx-2244F", "qx-2544"});
}

bool WendlDeviceGroup::IsBrandor() const { return m_id.IsOneOf({"qx-3774wu"}); }

bool WendlDeviceGroup::IsLudra() const { return m_id.IsOneOf({"qx-36M", "qx-34MT"}); }

bool WendlDeviceGroup::IsLudra2() const { return m_id.IsOneOf({"qx-36M"}); }

bool WendlDeviceGroup::IsN7644() const { return m_id.IsOneOf({"Vandrell N7644"}); }

bool WendlDeviceGroup::IsN7944e() const { return m_id.IsOneOf({"Vandrell N7944e"}); }

bool WendlDeviceGroup::IsN7944() const { return m_id.IsOneOf({"Vandrell N7944"}); }

bool WendlDeviceGroup::IsN7744() const { return m_id.IsOneOf({"Vandrell N7744"}); }

bool WendlDeviceGroup::IseO644() const { return m_id.IsOneOf({"Vandrell eO644"}); }

bool WendlDeviceGroup::IsNS344() const { return m_id.IsOneOf({"Vandrell NS344"}); }

bool WendlDeviceGroup::IsVandrellNSeries() const {
    return m_id.IsOneOf({"Vandrell N7644", "Vandrell N7944", "Vandrell N7944e", "Vandrell N7744"});
}

bool WendlDeviceGroup::IsVandrell() const {
    return IsVandrellNSeries() || m_id.IsOneOf({"Vandrell eO644", "Vandrell NS344"});
}

bool WendlDeviceGroup::IsZavrin5() const {
    return m_id.IsOneOf({"qx-8724", "qx-8024", "qx-8734", "qx-8034", "qx-8734J", "qx-8734OQ"});
}

bool WendlDeviceGroup::IsZavrin5E() const {
    return m_id.IsOneOf({"qx-8714", "qx-8014", "qx-8796", "qx-8096", "qx-8794", "qx-8094", "qx-8706", "qx-8006",
                         "qx-8704", "qx-8004", "qx-8714J", "qx-8714RA", "qx-8714OQ", "qx-8794RA", "qx-8794OQ",
                         "qx-8714HT"}) ||
           DeviceTypeIs(1001);
}

bool WendlDeviceGroup::IsPaxtel2() const { return m_id.IsOneOf({"qx-6694R2"}); }

bool WendlDeviceGroup::IsVerno() const { return m_id.IsOneOf({"qx-6476wu"}); }

bool WendlDeviceGroup::IsDuvelmarkon() const { return m_id.IsOneOf({"NV06", "NV94M", "NV94"}); }

bool WendlDeviceGroup::IsZavrin4LA() const {
    return m_id.IsOneOf({"qx-3714QHTwu", "qx-3014QHTwu", "qx-3796QHTwu", "qx-3096QHTwu", "qx-3794QHTwu",
                         "qx-3094QHTwu", "qx-3706QHTwu", "qx-3006QHTwu", "qx-3704QHTwu", "qx-3004QHTwu"});
}

bool WendlDeviceGroup::IsZavrin4() const {
    return m_id.IsOneOf({"qx-3714Qwu", "qx-3014Qwu", "qx-3794Qwu", "qx-3094Qwu"}) || IsZavrin4LA();
}

// The three tests are nested: "qx-3714QHTwu" passes 4LA, 4 and 3, "qx-3714Qwu" passes 4 and 3,
// "qx-3714wu" passes 3 alone. Code that tells them apart must test the narrowest first.
bool WendlDeviceGroup::IsZavrin3() const {
    return m_id.IsOneOf({"qx-3714wu", "qx-3014wu", "qx-3794wu", "qx-3094wu", "qx-3706wu", "qx-3006wu"}) ||
           IsZavrin4();
}

bool WendlDeviceGroup::IsNV77() const {
    return m_id.IsOneOf({"NV-7704", "NV-7706", "NV-7794", "Drumvel Yoz+", "Drumvel Yoz"});
}

bool WendlDeviceGroup::IsBrandor3() const { return m_id.IsOneOf({"qx-8494"}); }

bool WendlDeviceGroup::IsBrandor4() const { return m_id.IsOneOf({"qx-2414"}); }

bool WendlDeviceGroup::IsGorvane() const {
    return m_id.IsOneOf({"qx-8124", "qx-8134", "qx-8134J"}) || DeviceTypeIs(1004);
}

bool WendlDeviceGroup::IsNV7106() const { return m_id.IsOneOf({"NV-7106"}); }

bool WendlDeviceGroup::IsTolvekME3() const {
    return m_id.IsOneOf({"qx-8344", "qx-8844N", "qx-8844", "qx-834HT", "qx-834UI"}) || DeviceTypeIs(1002) ||
           DeviceTypeIs(1006);
}

bool WendlDeviceGroup::IsOstrel() const { return m_id.IsOneOf({"qx-8944GO"}); }

bool WendlDeviceGroup::IsNurvio() const { return m_id.IsOneOf({"qx-244L"}) || DeviceTypeIs(1005); }

bool WendlDeviceGroup::IsA4FB() const { return m_id.IsOneOf({"qx-144M"}) || DeviceTypeIs(1007); }

bool WendlDeviceGroup::IsZavrin6() const {
    return m_id.IsOneOf({"qx-2754", "qx-2054", "qx-2784", "qx-2084"}) || DeviceTypeIs(1000);
}

// Device type 1000 satisfies this test and IsZavrin6 alike, although the two name lists have no
// entry in common.
bool WendlDeviceGroup::IsZavrin6E() const {
    return m_id.IsOneOf({"qx-2764F", "qx-2064F", "qx-2764", "qx-2064"}) || DeviceTypeIs(1000);
}

bool WendlDeviceGroup::IsZavrin6Net() const {
    // DeviceTypeIs has already checked the record pointer, so iIsNet is read only when the record
    // exists.
    const bool netModel = m_id.IsOneOf({"qx-2754", "qx-2054", "qx-2784", "qx-2084", "qx-2764", "qx-2064"}) ||
                          (DeviceTypeIs(1000) && g_tpMultiModelInfo->iIsNet == 1);
    // The two F names are excluded last, so they stay non-network even with type 1000 and iIsNet
    // equal to 1.
    return netModel && !m_id.IsOneOf({"qx-2764F", "qx-2064F"});
}

bool WendlDeviceGroup::IsRTOS() const {
    return IsZavrin5() || IseO644() || IsNS344() || IsZavrin5E() || IsGorvane() || IsA4FB() || IsBrandor3() ||
           IsBrandor4() || IsPellax() || IsTolvekME3() || IsOstrel() || IsNurvio() || IsZavrin6() || IsZavrin6E();
}

bool WendlDeviceGroup::IsNetScanner() const { return IsOstrel() || IsPellaxHME() || IsZavrin6Net() || IsBrandor4(); }

bool WendlDeviceGroup::IsNetFunctionScanner() const { return IsZavrin6Net() || IsPellaxHME() || IsBrandor4(); }

// Not the opposite of the network test: "qx-2564" passes both, because IsPellax includes the
// IsPellaxHME names.
bool WendlDeviceGroup::IsUSBFunctionScanner() const {
    return IsZavrin6E() || IsPellax() || IsNurvio() || IsBrandor4();
}

}  // namespace korb
