/*
 * Sorts device type ids into families by fixed ranges and single ids; 1000 to 1006 each join a
 * family that also has built-in ids, while 1007 matches none. The net check at the end combines
 * the family checks. One of these also reads the opened device's table row, so its answer can
 * change when another device is opened.
 */
#include "device_group.h"

#include "device_table.h"

namespace {

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

}  // namespace

bool WendlDeviceGroup::IsZavrin5(int32_t t) const {
    return InRange(t, 28, 31) || InRange(t, 63, 65);
}

bool WendlDeviceGroup::IsZavrin5E(int32_t t) const {
    return InRange(t, 34, 43) || InRange(t, 52, 62) || t == 1001;
}

bool WendlDeviceGroup::IsTolvekME3(int32_t t) const {
    return InRange(t, 47, 49) || t == 69 || t == 75 || t == 1002 || t == 1006;
}

bool WendlDeviceGroup::IsOstrel(int32_t t) const { return t == 50; }

bool WendlDeviceGroup::IsGorvane(int32_t t) const {
    return t == 45 || t == 46 || InRange(t, 66, 68) || t == 1004;
}

bool WendlDeviceGroup::IsBrandor3(int32_t t) const { return t == 44; }

bool WendlDeviceGroup::IsNurvio(int32_t t) const { return t == 51 || t == 1005; }

bool WendlDeviceGroup::IsFendri(int32_t t) const { return InRange(t, 70, 74) || t == 1003; }

bool WendlDeviceGroup::IsZavrin6(int32_t t) const { return InRange(t, 76, 83) || t == 1000; }

// Types 82 and 83 pass IsZavrin6 but not this check. For a type 1000 row the id cannot tell, so
// iIsNet decides and must be exactly 1.
bool WendlDeviceGroup::IsZavrin6Net(int32_t t) const {
    if (InRange(t, 76, 81)) return true;
    return g_tpDevCtlInfo != nullptr && g_tpDevCtlInfo->iDevType == QOR_DEVTYPE_XML_FIRST &&
           g_tpDevCtlInfo->iIsNet == 1;
}

bool WendlDeviceGroup::IsBrandor4(int32_t t) const { return t == 84; }

bool WendlDeviceGroup::IsPellax(int32_t t) const { return InRange(t, 85, 87); }

bool WendlDeviceGroup::IsPellaxNet(int32_t t) const { return InRange(t, 85, 87); }

bool WendlDeviceGroup::IsPellaxL(int32_t t) const { return t == 88; }

bool WendlDeviceGroup::IsPellaxLEH(int32_t t) const { return t == 89; }

// While a networked type 1000 row is open this is true even for t = 28, because IsZavrin6Net then
// ignores its argument.
bool WendlDeviceGroup::IsNetScanner(int32_t t) const {
    return IsOstrel(t) || IsZavrin6Net(t) || IsBrandor4(t) || IsPellaxNet(t);
}
