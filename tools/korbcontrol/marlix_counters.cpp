// The page totals, consumable counters, their labels and wear marks, from
// the EEPROM image. Every family keeps them at its own places and in one of
// several encodings; the first test of each chain that holds decides.
#include <libintl.h>

#include "active_device.h"
#include "dev_set_ctrl.h"
#include "device_group.h"
#include "marlix_info.h"
#include "product_tables.h"

namespace korb {
namespace {

// Stands for a count too large for int32_t, so that it never shows as negative.
constexpr int32_t kLimited = 0x7FFFFFFF;
constexpr int kLifeUnit = 10000;      // roller lives are set in 10,000 sheets
constexpr int kNearLifeUnit = 9500;   // 95 % of that
constexpr int kCleaningUnit = 1000;

// A view that neither owns nor checks the bytes: the caller must keep the image alive, and k plus
// the width of the read must stay within it.
struct Image {
    const unsigned char* b;
    int32_t Le16(int k) const { return b[k] | b[k + 1] << 8; }
    uint32_t Le32(int k) const {
        // The casts come before the shifts because a byte of 0x80 or more moved up by 24 would not
        // fit a signed int.
        return uint32_t(b[k]) | uint32_t(b[k + 1]) << 8 | uint32_t(b[k + 2]) << 16 | uint32_t(b[k + 3]) << 24;
    }
    uint32_t Be32(int k) const {
        return uint32_t(b[k]) << 24 | uint32_t(b[k + 1]) << 16 | uint32_t(b[k + 2]) << 8 | b[k + 3];
    }
};

// A count with bit 31 set becomes the largest positive count.
int32_t Limited(uint32_t value) { return value & 0x80000000u ? kLimited : static_cast<int32_t>(value); }

// 500-sheet units, 10-sheet units and an optional units byte.
int32_t Classic(const Image& i, int word500, int byte10, int units = 0) {
    // A word of 3, a ten-sheet byte of 12 and 7 units give 1500 + 120 + 7 = 1627 sheets.
    return i.Le16(word500) * 500 + i.b[byte10] * 10 + units;
}

// Chooses only the label of the first roller; where its counter lies is decided separately in
// ReadFirstRoller.
bool BrakeChain() {
    const WendlDeviceGroup f;
    return f.IsZavrin4LA() || f.IsDuvelmarkon() || f.IsZavrin5() || InModelList(9) || InModelList(1) ||
           f.IsZavrin5E() || f.IsGorvane() || f.IsTolvekME3() || f.IsBrandor3() || f.IsBrandor4() || f.IsFendri() ||
           f.IsZavrin6() || f.IsZavrin6E() || f.IsOstrel() || f.IsPellax();
}

// Shared by both roller readers, so that the first roller's word at 124 and the pick roller's at
// 60 are chosen by the same test.
bool ZavrinCounterLayout() {
    return Family().IsZavrin4LA() || ModelIs({"qx-3774wu"}) || InModelList(1) || Family().IsNV7106() ||
           ModelIs({"NV06", "NV94M", "NV94"});
}

// The near and limit marks of a counter against a life in 10,000 sheets.
void Mark(int32_t count, int life, uint32_t* near, uint32_t* limit) {
    // The limit is tested first, so a count past it gets no near mark. For a life of 20, 190,000
    // sheets set near and 200,000 set limit. Marks are only ever set here, so they must be 0
    // beforehand. A life of 0 sets the limit mark even at count 0.
    if (count >= life * kLifeUnit) {
        *limit = 1;
    } else if (count >= life * kNearLifeUnit) {
        *near = 1;
    }
}

}  // namespace

// The image must come from the active scanner, since ReadTotals also queries that device. An early
// return ends only the reader it is in, so the roller counts are still filled when the inquiry
// fails.
void CMarlixInfo::SetupAblationCount(const char*, const unsigned char* image) {
    ReadTotals(image);
    ReadFirstRoller(image);
    ReadPickRoller(image);
    ReadCleaningAndSeparator(image);
}

void CMarlixInfo::ReadTotals(const unsigned char* bytes) {
    const Image i{bytes};
    const WendlDeviceGroup f;
    int32_t feeder = 0, flatbed = 0;
    const bool plain = g_cIniInfo.TotalCounter == 0 && !SupportFunction(FUNC_EXACT_COUNTER);
    // The units byte position; one past the image counts as none.
    const int units = DeviceValue(DDV_COUNTER_UNITS_ADDR);
    // Stops at 510 because the flatbed's units are read from k + 1, which must still lie in the
    // 512-byte image.
    const int k = units >= 0 && units < 511 ? units : -1;
    // The high byte of the list L8 feeder count.
    auto wideFeeder = [&](int units) {
        // The parameter hides the outer variable units, which is a position: pass the byte found
        // there, not the position. With byte 40 at 1 and a word of 100, the first term is 65,636 *
        // 500 = 32,818,000 sheets.
        return Limited((uint32_t(i.b[40]) * 65536u + uint32_t(i.Le16(46))) * 500u + i.b[38] * 10u + units);
    };
    if (ModelIs({"qx-1914Rwu"})) {
        feeder = i.Le16(3) * 500 + i.b[0] * 10;
        flatbed = i.Le16(6) * 500 + i.b[5] * 10;
    } else if (f.IsLudra()) {
        feeder = Classic(i, 46, 38);
        flatbed = Classic(i, 44, 39, i.b[247]);
    } else if (ModelIs({"qx-6476wu"})) {
        feeder = Limited(i.Be32(4));
        flatbed = Limited(i.Be32(12));
    } else if (f.IsRTOS()) {
        feeder = Limited(i.Be32(412));
        flatbed = Limited(i.Be32(420));
    } else if (f.IsVandrellNSeries()) {
        // Leaves flatbed at 0, so that is the total stored if the inquiry below reports a flatbed
        // counter.
        feeder = Limited(i.Le32(38));
    } else if (plain && InModelList(8)) {
        feeder = wideFeeder(0);
    } else if (plain) {
        feeder = Classic(i, 46, 38);
        flatbed = Classic(i, 44, 39);
    } else if (k == -1) {
        feeder = Classic(i, 46, 38, i.b[294]);
        flatbed = Classic(i, 44, 39, i.b[295]);
    } else if (InModelList(8)) {
        feeder = wideFeeder(i.b[k]);
    } else {
        feeder = Classic(i, 46, 38, i.b[k]);
        flatbed = Classic(i, 44, 39, i.b[k + 1]);
    }
    // For these families the record keeps the feeder total it already had, although a value was
    // worked out above.
    if (!f.IsLudra() && !f.IsNS344() && !f.IsA4FB()) m_info.nFeederTotal = feeder;

    if (ModelIs({"qx-6476wu"})) {
        m_info.bFlatbedCounter = 0;
        return;
    }
    unsigned char vpd[100] = {};
    StartDeviceExclusive(g_cpActiveScanner);
    const bool read = InquiryVPD(g_cpActiveScanner, vpd, sizeof vpd) != 0;
    // Ends the exclusive use before the result is tested, so the device is released on the failing
    // path too.
    EndDeviceExclusive(g_cpActiveScanner);
    // A failed inquiry leaves both flatbed members as they were.
    if (!read) return;
    if ((vpd[32] & 0x40) || f.IsNurvio()) {
        m_info.nFlatbedTotal = flatbed;
    } else {
        m_info.bFlatbedCounter = 0;
    }
}

void CMarlixInfo::ReadFirstRoller(const unsigned char* bytes) {
    const Image i{bytes};
    const WendlDeviceGroup f;
    // Label and count come from separate chains, so a family added to one has to be considered in
    // the other as well.
    if (BrakeChain()) {
        m_info.pszRollerLabel = gettext("Brake Roller:");
    } else if (f.IseO644() || f.IsNV77()) {
        m_info.pszRollerLabel = gettext("Roller Set:");
    } else if (!f.IsA4FB()) {
        m_info.pszRollerLabel = gettext("Pad:");
    }
    int32_t count = 0;
    if (ModelIs({"qx-1914Rwu"})) {
        count = i.Le16(8) * 500 + i.b[0] * 10;
    } else if (InModelList(5) || f.IsFendri()) {
        count = i.Le16(62) * 500;
    } else if (ZavrinCounterLayout()) {
        count = i.Le16(124) * 500;
    } else if (ModelIs({"qx-6476wu"})) {
        count = Limited(i.Be32(0));
    } else if (f.IseO644()) {
        count = Limited(i.Be32(404));
    } else if (f.IsN7644() || f.IsN7944() || f.IsN7944e()) {
        // A 24-bit count in scattered bytes, highest at 125, lowest at 61: 1, 2 and 3 give 65,536
        // + 512 + 3 = 66,051.
        count = i.b[125] * 65536 + i.b[124] * 256 + i.b[61];
    } else if (f.IsRTOS()) {
        count = Limited(i.Be32(f.IsNurvio() ? 388 : 400));
    } else if (f.IsNV77()) {
        count = i.Le16(60) * 500;
    } else {
        count = i.Le16(124) * 500;
    }
    if (!f.IsLudra() && !f.IsN7744() && !f.IsNS344() && !f.IsA4FB()) m_info.nRollerCount = count;
    // Takes the life from the stored record count, not the local one, for the marks: a family left
    // out above is judged by what the record already held. Nurvio has its own life setting, as it
    // has its own counter position.
    const int life = f.IsNurvio() ? g_CDevSetCtrl.GetADDR_SP_Counter() : g_CDevSetCtrl.GetADDR_BR_Counter();
    Mark(m_info.nRollerCount, life, &m_info.bRollerNear, &m_info.bRollerLimit);
}

void CMarlixInfo::ReadPickRoller(const unsigned char* bytes) {
    const Image i{bytes};
    const WendlDeviceGroup f;
    if (!f.IseO644() && !f.IsNV77() && !f.IsA4FB()) m_info.pszPickRollerLabel = gettext("Pick Roller:");
    int32_t count = 0;
    if (ModelIs({"qx-1914Rwu"})) {
        count = i.Le16(1) * 500 + i.b[0] * 10;
    } else if (ZavrinCounterLayout()) {
        count = i.Le16(60) * 500;
    } else if (ModelIs({"qx-6476wu"})) {
        count = Limited(i.Be32(84));
    } else if (f.IsN7644() || f.IsN7944() || f.IsN7944e()) {
        // Also 24 bits, but with byte 60 highest, then 49 and 48. Other models keep their cleaning
        // count in bytes 48 and 49, so the model tests must stay in front.
        count = i.b[60] * 65536 + i.b[49] * 256 + i.b[48];
    } else if (f.IsRTOS()) {
        count = Limited(i.Be32(404));
    } else {
        count = i.Le16(60) * 500;
    }
    // The eO644 and NV77 families have one roller set, already counted by ReadFirstRoller, so they
    // get neither a pick roller label nor a count.
    if (!f.IsLudra() && !f.IsN7744() && !f.IseO644() && !f.IsNS344() && !f.IsNV77() && !f.IsA4FB()) {
        m_info.nPickRollerCount = count;
    }
    Mark(m_info.nPickRollerCount, g_CDevSetCtrl.GetADDR_PR_Counter(), &m_info.bPickRollerNear,
         &m_info.bPickRollerLimit);
}

void CMarlixInfo::ReadCleaningAndSeparator(const unsigned char* bytes) {
    const Image i{bytes};
    const WendlDeviceGroup f;
    if (ModelIs({"Qx-6544wu", "Qx-6564wu"})) return;
    if (ModelIs({"Qx-3244wu", "qx-3244wu"}) || f.IsFendri()) {
        m_info.pszCleaningLabel = gettext("After cleaning:");
        // Bit 7 of the high byte is not part of the count. Bytes 0x81 and 0x10 give (256 + 16) *
        // 50 = 13,600 sheets, which is due for a term of 13 but not of 14.
        m_info.nCleaningCount = ((i.b[49] & 0x7F) * 256 + i.b[48]) * 50;
        m_info.bCleaningDue = m_info.nCleaningCount >= g_CDevSetCtrl.GetCleaningTerms() * kCleaningUnit ? 1 : 0;
        m_info.pszSeparatorLabel = gettext("Separator Roller:");
        m_info.nSeparatorCount = i.Le16(70) * 500;
        Mark(m_info.nSeparatorCount, g_CDevSetCtrl.GetADDR_SR_Counter(), &m_info.bSeparatorNear,
             &m_info.bSeparatorLimit);
        m_info.pszAssistLabel = gettext("Assist Roller:");
        // The assist roller is only counted; no life is compared and no mark is set for it.
        m_info.nAssistCount = i.Le16(122) * 500;
        return;
    }
    if (ModelIs({"qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu", "Qx-3384wu"})) return;
    if (!SupportFunction(FUNC_CLEANING_COUNTER)) return;
    if (!f.IsRTOS() || f.IsNS344() || f.IseO644() || f.IsA4FB()) return;
    // Set only on this path; the models handled above fill in a cleaning count without touching
    // this member.
    m_info.bCleaningCounter = 1;
    m_info.pszCleaningLabel = gettext("After cleaning:");
    // Drops bit 31 instead of limiting the count: 0x80000005 becomes 5, where Limited would give
    // the largest count.
    const int32_t cleaning = static_cast<int32_t>(i.Be32(424) & 0x7FFFFFFF);
    if (f.IsPellax()) {
        m_info.pszSeparatorLabel = gettext("Separator Roller:");
        const uint32_t separator = i.Be32(396);
        if (separator < 0x80000000u) {
            m_info.nSeparatorCount = static_cast<int32_t>(separator);
            Mark(m_info.nSeparatorCount, g_CDevSetCtrl.GetADDR_SR_Counter(), &m_info.bSeparatorNear,
                 &m_info.bSeparatorLimit);
        } else {
            m_info.nSeparatorCount = kLimited;
            // A count beyond the signed range is past its limit whatever life is set, so the mark
            // is set without asking for the life.
            m_info.bSeparatorLimit = 1;
        }
    }
    m_info.nCleaningCount = cleaning;
    m_info.bCleaningDue = cleaning >= g_CDevSetCtrl.GetCleaningTerms() * kCleaningUnit ? 1 : 0;
}

}  // namespace korb
