// Reading the device and filling the device-information record.
#include "qor_dev_info.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "active_device.h"
#include "device_group.h"
#include "product_tables.h"
#include "wendl_binding.h"

namespace korb {
namespace {

using Predicate = bool (WendlDeviceGroup::*)() const;

// A model set: any of its families or any of its names.
struct ModelSet {
    std::vector<Predicate> families;
    std::vector<const char*> names;
};

// Names are compared with strcmp, so the capital Q in four of these entries matters. The group is
// part of sets A, B, C, F, G and L, and is also tested by itself for the interface text.
const std::vector<const char*> kGroupT = {"qx-3714wu",  "qx-3014wu",  "qx-3794wu",  "qx-3094wu",  "qx-3706wu",
                                          "qx-3006wu",  "qx-3714Qwu", "qx-3014Qwu", "qx-3794Qwu", "qx-3094Qwu"};
// Joined to sets A, B, C and G, but not to F and L.
const std::vector<const char*> kGroupV = {"Vandrell N7644", "Vandrell N7944", "Vandrell N7744", "Vandrell eO644"};

// Only the pointers are copied, so the texts must outlive the sets, as string literals do.
// Duplicates would be harmless because the result is only searched.
std::vector<const char*> Names(std::initializer_list<const char*> names, std::initializer_list<const std::vector<const char*>*> groups = {}) {
    std::vector<const char*> out(names);
    for (const auto* group : groups) out.insert(out.end(), group->begin(), group->end());
    return out;
}

using G = WendlDeviceGroup;
// The families of set A (and B): all of the table's but Fendri.
const std::vector<Predicate> kFamiliesA = {&G::IsZavrin4LA, &G::IsDuvelmarkon, &G::IsZavrin5,   &G::IsLudra,
                                           &G::IsNS344,     &G::IsNV77,        &G::IsZavrin5E,  &G::IsGorvane,
                                           &G::IsA4FB,      &G::IsNV7106,      &G::IsTolvekME3, &G::IsBrandor3,
                                           &G::IsBrandor4,  &G::IsPellax,      &G::IsOstrel,    &G::IsNurvio,
                                           &G::IsZavrin6,   &G::IsZavrin6E};

// Picks the models whose revision comes from a firmware request without exclusive access.
// InitDeviceInformation asks for it only after the two special name groups, so a model that fits
// both takes the earlier branch.
const ModelSet& SetA() {
    static const ModelSet set{kFamiliesA, Names({"qx-1704R2dj", "qx-6704Rwu", "qx-6694R2dj", "qx-3774wu"}, {&kGroupV, &kGroupT})};
    return set;
}
// Models whose date of first use is held in EEPROM bytes 0x60 to 0x62. It shares set A's families
// but has its own names, so a change to kFamiliesA reaches sets A, B and C together.
const ModelSet& SetB() {
    static const ModelSet set{kFamiliesA,
                              Names({"qx-1704Rwu", "qx-1004Rwu", "qx-6704Rwu", "qx-6004Rwu", "qx-6694Rwu", "qx-1694Rwu",
                                     "qx-3774wu"},
                                    {&kGroupV, &kGroupT})};
    return set;
}
// Models for which the serial number must be read; a failed read ends the whole fill.
const ModelSet& SetC() {
    static const ModelSet set{
        [] {
            // Works on a copy because the shared list is const and must stay without Fendri for
            // sets A and B.
            std::vector<Predicate> f = kFamiliesA;
            f.push_back(&G::IsFendri);
            return f;
        }(),
        [] {
            std::vector<const char*> n = Names({"qx-1704Rwu", "qx-6704Rwu", "qx-6694R2dj", "qx-3774wu"}, {&kGroupV, &kGroupT});
            for (const char* m : {"qx-6864Rwu", "qx-6364Rwu", "qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu",
                                  "Qx-3384wu", "Qx-3244wu", "qx-3244wu", "Qx-6564wu", "Qx-6544wu"}) {
                n.push_back(m);
            }
            return n;
        }()};
    return set;
}
// Models that show "Use LUT" instead of "No" for the first and third step values when these are
// zero.
const ModelSet& SetL() {
    static const ModelSet set{{&G::IsZavrin4LA, &G::IsDuvelmarkon, &G::IsZavrin5, &G::IsLudra, &G::IsZavrin5E,
                               &G::IsGorvane, &G::IsA4FB, &G::IsTolvekME3, &G::IsBrandor3, &G::IsBrandor4,
                               &G::IsOstrel, &G::IsNurvio, &G::IsZavrin6, &G::IsZavrin6E},
                              Names({"Z9457WR", "Z9450WR", "qx-1774Rwu", "qx-1704Rwu", "qx-1004Rwu", "qx-6704Rwu",
                                     "qx-6004Rwu", "qx-1694Rwu", "qx-6694Rwu", "qx-3774wu"},
                                    {&kGroupT})};
    return set;
}
// Models whose single unit takes its revision from the firmware reply at offset 8. For the others
// that branch of FillUnits passes no revision.
const ModelSet& SetF() {
    static const ModelSet set{{&G::IsZavrin5, &G::IsZavrin5E, &G::IsGorvane, &G::IsTolvekME3, &G::IsZavrin6,
                               &G::IsZavrin6E},
                              Names({"qx-6864Rwu", "qx-6364Rwu", "qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu",
                                     "Qx-3384wu", "qx-6704Rwu", "qx-6004Rwu", "Qx-6544wu", "Qx-6564wu", "qx-1704R2dj",
                                     "qx-6694R2dj", "qx-3774wu"},
                                    {&kGroupT})};
    return set;
}
// Models that get the USB and power texts; for the rest these fields keep the value they had
// before.
const ModelSet& SetG() {
    static const ModelSet set{{&G::IsZavrin4LA, &G::IsDuvelmarkon, &G::IsZavrin5, &G::IsLudra, &G::IsNS344,
                               &G::IsZavrin5E, &G::IsGorvane, &G::IsA4FB, &G::IsTolvekME3, &G::IsBrandor3,
                               &G::IsBrandor4, &G::IsPellax, &G::IsOstrel, &G::IsNurvio, &G::IsFendri, &G::IsZavrin6,
                               &G::IsZavrin6E},
                              Names({"qx-1704R2dj", "qx-1004R2dj", "qx-6694Rwu", "qx-6704Rwu", "qx-6004Rwu",
                                     "qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu", "Qx-3384wu", "Qx-6544wu",
                                     "Qx-6564wu", "Qx-3244wu", "qx-3244wu", "qx-6476wu", "qx-3774wu"},
                                    {&kGroupV, &kGroupT})};
    return set;
}

// Exact and case-sensitive, which is why lists carry both "qx-3884wu" and "Qx-3884wu". The model
// must not be null.
bool Is(const char* model, const std::vector<const char*>& names) {
    for (const char* name : names) {
        if (std::strcmp(model, name) == 0) return true;
    }
    return false;
}

// The family predicates receive no model, so only the name half of the test looks at the argument.
// Pass the active model's name, or the two halves may speak of different devices.
bool In(const ModelSet& set, const char* model) {
    const WendlDeviceGroup family;
    for (Predicate p : set.families) {
        if ((family.*p)()) return true;
    }
    return Is(model, set.names);
}

// Bounded text copies: at most size - 1 characters, always terminated.
template <std::size_t N>
void Put(char (&field)[N], const char* text) {
    // strnlen stops at N - 1, so a longer text is cut and the terminator still fits.
    const std::size_t n = strnlen(text, N - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}
template <std::size_t N>
void PutBytes(char (&field)[N], const unsigned char* bytes, std::size_t count) {
    // The source needs no terminator, which suits fixed-width device fields. Padding blanks are
    // kept, and a zero byte inside the range ends the text for string readers.
    const std::size_t n = count < N - 1 ? count : N - 1;
    std::memcpy(field, bytes, n);
    field[n] = '\0';
}

// Device replies are big-endian: bytes 0x02 0x58 give 600.
unsigned Be16(const unsigned char* p) { return unsigned(p[0]) << 8 | p[1]; }
// Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would be
// shifted into the sign bit.
unsigned long Be32(const unsigned char* p) {
    return static_cast<unsigned long>(p[0]) << 24 | static_cast<unsigned long>(p[1]) << 16 |
           static_cast<unsigned long>(p[2]) << 8 | p[3];
}

// Models whose firmware reply is split into two versions, bytes 0 to 3 and 4 to 7.
const std::vector<const char*> kTwoControllerModels = {"qx-6864Rwu", "qx-6364Rwu", "Qx-3244wu",
                                                       "qx-3244wu",  "Qx-6564wu",  "Qx-6544wu"};

}  // namespace

// Zeroing the record gives every field its default, so later code can skip what a model lacks. The
// pointer is kept, not copied, so the record must outlive the filling. Null is accepted, and
// InitDeviceInformation then does nothing.
QorDevInfo::QorDevInfo(qor_dev_info* record) : m_record(record) {
    if (m_record) std::memset(m_record, 0, sizeof *m_record);
}

// Reads inquiry, VPD and EEPROM in turn and returns 0 at the first step that fails, leaving the
// record as the constructor zeroed it. Only when all three buffers are loaded does it fill the
// record and return 1.
int QorDevInfo::OnInitDialog() {
    auto inquiry = KORB_WENDL(wendlwc_Inquiry2);
    if (!inquiry || inquiry(g_cpActiveScanner, m_inquiry) == 0) return 0;
    auto vpd = KORB_WENDL(wendlwc_InquiryVPD);
    if (!vpd) return 0;
    int read = vpd(g_cpActiveScanner, m_vpd, sizeof m_vpd, 0);
    // These models need a second, separate buffer, from which FillUnits takes bytes 92 and 119.
    // The check below then judges this second read.
    if (Family().IsPellaxHME()) read = vpd(g_cpActiveScanner, m_vpdExtended, sizeof m_vpdExtended, 0);
    if (read == 0) return 0;
    // The table holds -1 for a model without this value; the lower bound below rejects that, and
    // the upper bound keeps the read inside the buffer.
    const int size = DeviceValue(DDV_EEPROM_SIZE);
    auto getEEPROM = KORB_WENDL(wendlwc_GetEEPROM);
    if (!getEEPROM || size < 1 || size > static_cast<int>(sizeof m_eeprom)) return 0;
    unsigned char scratch[sizeof m_eeprom] = {};
    // Reading into a scratch buffer leaves m_eeprom untouched when the call fails.
    if (getEEPROM(g_cpActiveScanner, scratch, static_cast<unsigned short>(size)) == 0) return 0;
    // Copies the full buffer, not just size bytes, so that everything behind the part requested is
    // taken from the zeroed scratch area, and later tests on those offsets do not see stale data.
    std::memcpy(m_eeprom, scratch, sizeof m_eeprom);
    m_eepromLength = size;
    DevInfoBackUp();
    InitDeviceInformation(g_cpActiveScannerName);
    return 1;
}

// Turns the loaded buffers and the table rows into record fields, section by section. Several
// sections end the function early, so their order decides which fields stay unset: a failed serial
// number skips all that follows it, and a row without a valid interface skips interface, USB,
// power and error code.
void QorDevInfo::InitDeviceInformation(const char* model) {
    if (!model || !m_record) return;
    qor_dev_info& r = *m_record;
    const WendlDeviceGroup f;
    const ProductRows rows = FindProductRows(model);
    // No product row reads as a row whose flags are all clear.
    const _PRODUCTTABLEEX noRow = {};
    // With the empty row, resolutions and pixels come from the VPD data, the paper size stays
    // empty and the feature flags are zero.
    const _PRODUCTTABLEEX& row = rows.extended ? *rows.extended : noRow;

    // Standard SCSI inquiry layout: vendor in bytes 8 to 15, product in 16 to 31, revision in 32
    // to 35.
    PutBytes(r.vendor, m_inquiry + 8, 8);
    char product[17] = {};
    std::memcpy(product, m_inquiry + 16, 16);
    // Drops the '#' and what follows, so "ABC#1" is stored as "ABC". The array has 17 bytes so
    // that a full 16-character name is still terminated for strchr.
    if (char* hash = std::strchr(product, '#')) *hash = '\0';
    Put(r.product_id, product);

    // Firmware and revision texts; a version that does not come leaves them
    // empty.
    unsigned char firmware[24] = {};
    // Fills the shared firmware buffer, which FillUnits reads again later for unit revisions. With
    // bracket set, the request is sent only if exclusive access was obtained. A missing export
    // counts as no version.
    auto fetchFirmware = [&](unsigned short length, bool bracket) {
        auto getFirmVersion = KORB_WENDL(wendlwc_GetFirmVersion);
        bool got = false;
        if (!bracket || StartDeviceExclusive(g_cpActiveScanner)) {
            got = getFirmVersion && getFirmVersion(g_cpActiveScanner, firmware, length) != 0;
        }
        if (bracket) EndDeviceExclusive(g_cpActiveScanner);
        return got;
    };
    // These models are asked for 24 bytes, the size of the whole buffer; the others get 16.
    const bool longReply = Is(model, {"Qx-6544wu", "Qx-6564wu", "Qx-3244wu", "qx-3244wu"}) || f.IsFendri();
    if (Is(model, kTwoControllerModels) || f.IsFendri()) {
        if (fetchFirmware(longReply ? 24 : 16, true)) {
            PutBytes(r.revision_sdc, firmware, 4);
            PutBytes(r.revision_mdc, firmware + 4, 4);
            if (Is(model, {"Qx-6544wu", "Qx-6564wu"})) PutBytes(r.revision_third, firmware, 4);
        }
    } else if (Is(model, {"qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu", "Qx-3384wu"})) {
        if (fetchFirmware(16, true)) {
            // One version serves both fields here, unlike the split reply above.
            PutBytes(r.revision_sdc, firmware, 4);
            PutBytes(r.revision_mdc, firmware, 4);
        }
    } else if (In(SetA(), model)) {
        if (fetchFirmware(16, false)) PutBytes(r.product_revision, firmware, 4);
    } else {
        // No firmware request is made on this path, so the buffer stays zero and unit revisions
        // taken from it come out empty.
        PutBytes(r.product_revision, m_inquiry + 32, 4);
    }

    // Date of first use.
    char text[64];
    if (In(SetB(), model) ||
        Is(model, {"Z1458W", "qx-1864wu", "qx-6864wu", "qx-6364wu", "Qx-6544wu", "Qx-6564wu", "Qx-3244wu", "qx-3244wu",
                   "qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu", "Qx-3384wu", "qx-1914Rwu"}) ||
        f.IsFendri()) {
        // A zero in either of the last two date bytes means no date was stored. The first byte is
        // not tested: 15, 3, 9 gives "15/03/09", and 0, 3, 9 gives "00/03/09".
        if (m_eeprom[0x61] == 0 || m_eeprom[0x62] == 0) {
            Put(r.initial_use, "Not Registered");
        } else {
            std::snprintf(text, sizeof text, "%02d/%02d/%02d", m_eeprom[0x60], m_eeprom[0x61], m_eeprom[0x62]);
            Put(r.initial_use, text);
        }
    } else if (Is(model, {"qx-6476wu"})) {
        // This model stores the date as big-endian words in another order, and the test looks at
        // the low bytes of two of them. Bytes 0x22 to 0x27 holding 00 03 00 09 07 DF print as
        // "2015/03/09".
        if (m_eeprom[0x23] == 0 || m_eeprom[0x25] == 0) {
            Put(r.initial_use, "Not Registered");
        } else {
            std::snprintf(text, sizeof text, "%02u/%02u/%02u", Be16(m_eeprom + 0x26), Be16(m_eeprom + 0x22),
                          Be16(m_eeprom + 0x24));
            Put(r.initial_use, text);
        }
    } else {
        Put(r.initial_use, "UNKNOWN");
    }

    if (Is(model, {"qx-6864Rwu", "qx-6364Rwu", "qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu", "Qx-3384wu",
                   "Qx-3244wu", "qx-3244wu", "Qx-6564wu", "Qx-6544wu"}) ||
        f.IsNurvio() || f.IsPellax() || f.IsFendri()) {
        // The size sits in the upper 12 bits of the word: bytes 0x10 0x00 shift down to 0x100,
        // shown as "256 MB".
        std::snprintf(text, sizeof text, "%d MB", static_cast<int>((Be16(m_vpd + 34) >> 4) & 0x0FFF));
        Put(r.memory_size, text);
    }

    // The serial number is requested only for set C. Models outside the set carry on without one.
    if (In(SetC(), model) && !FillSerialNumber()) return;
    if (Is(model, {"qx-6476wu"})) {
        // A zero first byte marks an unset number. Otherwise ten bytes are copied into an
        // eleven-byte zeroed array, which guarantees the terminator.
        if (m_eeprom[0x2E] == 0) {
            Put(r.serial_number, "Not Defined");
        } else {
            char serial[11] = {};
            std::memcpy(serial, m_eeprom + 0x2E, 10);
            Put(r.serial_number, serial);
        }
    }

    auto resolutionsFromVpd = [&] {
        // A table rather than a fixed step, because byte 9 lies between the second and third value
        // and is not part of either.
        static const int kAt[6] = {5, 7, 10, 12, 14, 16};
        for (int i = 0; i < 6; ++i) {
            std::snprintf(text, sizeof text, "%u dpi", Be16(m_vpd + kAt[i]));
            Put(r.resolution_text[i], text);
        }
    };
    auto pixelsFromVpd = [&] {
        for (int i = 0; i < 2; ++i) {
            // Two four-byte values, at 20 and 24. Bytes 00 00 13 EC give "5100 pixel".
            std::snprintf(text, sizeof text, "%lu pixel", Be32(m_vpd + 20 + 4 * i));
            Put(r.pixel_text[i], text);
        }
    };
    // These families never use the row for resolutions, pixels or paper size. They also skip the
    // options, memory, steps and units below, but still reach the interface section.
    if (f.IsVandrell() || f.IsNV77() || f.IsNV7106()) {
        if (f.IsNV77() || f.IsNV7106()) {
            resolutionsFromVpd();
            pixelsFromVpd();
            Put(r.paper_size, "A4/Legal Size");
        }
    } else {
        if (row.dwFlags & kExResolutionsFromRow) {
            for (int i = 0; i < 6; ++i) {
                std::snprintf(text, sizeof text, "%u dpi", row.wResolution[i]);
                Put(r.resolution_text[i], text);
            }
        } else {
            resolutionsFromVpd();
        }
        if (row.dwFlags & kExPixelsFromRow) {
            for (int i = 0; i < 2; ++i) {
                // The cast matches the %lu format; where unsigned long has 32 bits, only the lower
                // half of the value is shown.
                std::snprintf(text, sizeof text, "%lu pixel", static_cast<unsigned long>(row.qwPixels[i]));
                Put(r.pixel_text[i], text);
            }
        } else {
            pixelsFromVpd();
        }
        if (row.dwFlags & kExPaperSizeValid) {
            // Only the low 16 bits select the text, and an unlisted type leaves it empty.
            switch (row.dwPaperSizeType & 0xFFFF) {
                case 1: Put(r.paper_size, "A4/Legal Size"); break;
                case 2: Put(r.paper_size, "A3/Double Legal Size"); break;
                case 3: Put(r.paper_size, "A6"); break;
                case 5: Put(r.paper_size, "A4"); break;
                default: break;
            }
        }
        // For this model fixed values replace the VPD bytes in the options, steps and nibbles, and
        // the other VPD-derived flags are not written.
        const bool verno = Is(model, {"qx-6476wu"});
        if (verno) {
            static const int32_t kVernoOptions[9] = {1, 1, 1, 1, 1, 0, 0, 1, 1};
            std::memcpy(r.option_flags, kVernoOptions, sizeof kVernoOptions);
        } else {
            const int masks28[] = {0x02, 0x04, 0x08, 0xE0};
            const int masks32[] = {0x02, 0x10, 0x20, 0x40, 0x80};
            // The masked bits are stored as they are, not reduced to 1, so readers must test for
            // non-zero. Entries 0 to 3 come from byte 28 and 4 to 8 from byte 32.
            for (int i = 0; i < 4; ++i) r.option_flags[i] = m_vpd[28] & masks28[i];
            for (int i = 0; i < 5; ++i) r.option_flags[4 + i] = m_vpd[32] & masks32[i];
            // Must follow the loops, which would otherwise overwrite entry 7 with bit 0x40 of byte
            // 32. It compares the device's own inquiry name, not the model argument.
            if (std::strncmp(reinterpret_cast<const char*>(m_inquiry + 16), "Z9450WR", 7) == 0) r.option_flags[7] = 1;
        }
        if (Is(model, {"Z9457WR", "Z9450WR", "qx-1774Rwu"})) {
            // Here the four bytes are a plain byte count: 00 08 00 00 is 524288, shown as "512
            // KB".
            const int32_t bytes = static_cast<int32_t>(Be32(m_vpd + 34));
            std::snprintf(r.memory_text, sizeof r.memory_text, "%d KB", bytes / 1024);
        } else if (!verno) {
            // The two 16-bit halves are swapped, with the high half at 36, and the low four bits
            // are dropped. Bytes 34 to 37 holding 10 00 00 01 give 0x00011000, shifted to 0x1100,
            // or "4352 MB". Zero leaves the text empty.
            const unsigned long v = (static_cast<unsigned long>(m_vpd[36]) << 24 | static_cast<unsigned long>(m_vpd[37]) << 16 |
                                     static_cast<unsigned long>(m_vpd[34]) << 8 | m_vpd[35]) >> 4;
            if (v) std::snprintf(r.memory_text, sizeof r.memory_text, "%lu MB", v);
        }
        const bool useLut = In(SetL(), model);
        for (int i = 0; i < 3; ++i) {
            const int steps = verno ? 255 : m_vpd[82 + i];
            if (steps) {
                std::snprintf(text, sizeof text, "%u Steps", static_cast<unsigned>(steps));
                Put(r.steps_text[i], text);
            } else {
                // The middle entry never says "Use LUT", whatever the model.
                Put(r.steps_text[i], useLut && i != 1 ? "Use LUT" : "No");
            }
        }
        if (verno) {
            const uint16_t kVernoNibbles[4] = {1, 0, 0, 1};
            std::memcpy(r.nibble_values, kVernoNibbles, sizeof kVernoNibbles);
        } else {
            // Each byte holds two values: 0x21 becomes 2 and 1.
            r.nibble_values[0] = static_cast<uint16_t>(m_vpd[86] >> 4);
            r.nibble_values[1] = static_cast<uint16_t>(m_vpd[86] & 0x0F);
            r.nibble_values[2] = static_cast<uint16_t>(m_vpd[87] >> 4);
            r.nibble_values[3] = static_cast<uint16_t>(m_vpd[87] & 0x0F);
            r.bit_flags_a[0] = m_vpd[88] & 0x01;
            r.bit_flags_a[1] = m_vpd[89] & 0x80;
            r.bit_flags_a[2] = m_vpd[89] & 0x40;
        }
        if (!IsIpcOnBoard()) {
            Put(r.ipc_text, "No");
        } else if (Is(model, {"Z1458W", "qx-1864Rwu", "qx-1864Hwu", "qx-1314Nwu", "qx-1914Rwu"})) {
            Put(r.ipc_text, "Yes(IPC4/IPC4d)");
        } else {
            Put(r.ipc_text, m_vpd[89] & 0x20 ? "Yes(IPC3/IPC3d)" : "Yes(IPC2/IPC2d)");
        }
        if (!verno) {
            const int masks88[] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04};
            for (int i = 0; i < 6; ++i) r.bit_flags_b[i] = m_vpd[88] & masks88[i];
            // Entry 6 has no VPD bit; it is set by model, between the bits 0x04 and 0x02 of byte
            // 88.
            r.bit_flags_b[6] = Is(model, {"Z1458", "qx-1864wu", "qx-6864Rwu", "qx-6364Rwu", "qx-3884wu", "Qx-3884wu",
                                          "qx-3864wu", "qx-3384wu", "Qx-3384wu", "Qx-3244wu", "qx-3244wu", "Qx-6564wu",
                                          "Qx-6544wu"}) ||
                                       f.IsFendri()
                                   ? 1
                                   : 0;
            r.bit_flags_b[7] = m_vpd[88] & 0x02;
            r.vpd90_value = m_vpd[90];
            // The lowest bit of byte 90 has no flag of its own and shows only in vpd90_value.
            if (m_vpd[90]) {
                const int masks90[] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02};
                for (int i = 0; i < 7; ++i) r.bit_flags_c[i] = m_vpd[90] & masks90[i];
            }
        }
        // Has to come after the firmware request, since it takes unit revisions from that buffer.
        FillUnits(firmware);
        // The order is that of the record's entries, not of the bits: 0x400 lands in entry 7,
        // ahead of 0x080. Bit 0x200 is not passed on.
        const uint32_t masks[] = {0x001, 0x002, 0x004, 0x008, 0x010, 0x020, 0x040, 0x400, 0x080, 0x100, 0x800};
        for (int i = 0; i < 11; ++i) r.feature_flags[i] = static_cast<int32_t>(row.dwFeature & masks[i]);
    }

    // Interface, USB and power, error code.
    if (!(row.dwFlags & kExInterfaceValid)) return;
    switch (row.sInterfaceType) {
        case 2:
            // The record receives a pointer to a string literal here, not a copy, so nobody may
            // free or modify it.
            r.interface_text = Is(model, {"qx-1704Rwu", "qx-1004Rwu", "qx-6704Rwu", "qx-6004Rwu", "qx-1694Rwu",
                                          "qx-6694Rwu", "qx-6864Rwu", "qx-6364Rwu", "qx-3884wu", "Qx-3884wu",
                                          "qx-3864wu", "qx-3384wu", "Qx-3384wu", "Qx-6544wu", "Qx-6564wu", "Qx-3244wu",
                                          "qx-3244wu", "qx-3774wu"}) ||
                                       Is(model, kGroupT)
                                   ? "SCSI/USB"
                                   : "SCSI-I/SCSI-II";
            break;
        case 16: r.interface_text = "USB"; break;
        case 1: r.interface_text = "SCSI"; break;
        default: break;
    }
    if (In(SetG(), model)) {
        // The low four bits give the connection and bit 0x10 the power source: 0x13 reads as "USB
        // 3.0" with "USB Bus Power".
        const unsigned char b = m_vpd[Is(model, {"qx-6476wu"}) ? 95 : 98];
        static const char* const kUsb[] = {"SCSI", "USB 1.1", "USB 2.0", "USB 3.0"};
        r.usb_text = (b & 0x0F) < 4 ? kUsb[b & 0x0F] : "";
        // A model without this support function gets null rather than an empty text, so readers
        // must check the pointer.
        r.power_text = SupportFunction(FUNC_POWER_SOURCE) ? (b & 0x10 ? "USB Bus Power" : "AC Power") : nullptr;
    }
    if (Is(model, {"qx-6476wu"}) || f.IsNV77()) return;
    std::memset(r.error_code, 0, sizeof r.error_code);
    char code[16] = {};
    // If the code cannot be fetched, the field keeps the zeros written above.
    if (GetErrorCode(code)) std::memcpy(r.error_code, code, sizeof code);
}

// Decodes the unit bytes of the VPD data for the active model. The firmware pointer must cover at
// least 16 bytes, as the revision at offset 12 is four long. A unit that is not filled keeps
// present at 0.
void QorDevInfo::FillUnits(const unsigned char* firmware) {
    qor_dev_info& r = *m_record;
    const char* model = g_cpActiveScannerName;
    const WendlDeviceGroup f;
    // The three top bits stay as mask values and the low four become the mode: 0xA1 gives flags
    // 0x80, 0 and 0x20 with mode 1.
    auto fill = [&](qor_unit_info& unit, unsigned char b, const unsigned char* revision) {
        unit.present = 1;
        unit.flags[0] = static_cast<uint16_t>(b & 0x80);
        unit.flags[1] = static_cast<uint16_t>(b & 0x40);
        unit.flags[2] = static_cast<uint16_t>(b & 0x20);
        unit.mode = static_cast<uint16_t>(b & 0x0F);
        if (revision) {
            std::memset(unit.revision, 0, sizeof unit.revision);
            // Stops at the first zero byte, so a buffer that was never filled yields an empty
            // revision.
            for (int i = 0; i < 4 && revision[i]; ++i) unit.revision[i] = static_cast<char>(revision[i]);
        }
    };
    if (Is(model, {"Qx-3244wu", "qx-3244wu"}) || f.IsFendri()) {
        // The bytes run opposite to the units: 93 belongs to unit 0 and 92 to unit 1. Both units
        // can be filled.
        if (m_vpd[93] & 0xE0) fill(r.unit[0], m_vpd[93], firmware + 12);
        if (m_vpd[92] & 0xE0) fill(r.unit[1], m_vpd[92], firmware + 8);
    } else if (Is(model, {"qx-6476wu"})) {
        // no units
    } else if (f.IsPellaxHME()) {
        const unsigned char b = m_vpdExtended[92];
        // One unit at most is filled, and bit 0x10 of byte 119 decides which. Unlike the other
        // branches, any non-zero byte counts as present.
        if (b) fill(r.unit[m_vpdExtended[119] & 0x10 ? 0 : 1], b, firmware + 8);
    } else if (m_vpd[92] & 0xE0) {
        fill(r.unit[0], m_vpd[92], In(SetF(), model) ? firmware + 8 : nullptr);
    }
}

// Looks for an 'i' in the last two of the 16 product characters, starting from the end. A field
// ending in "id" or "di" gives 1, one ending in "wu" gives 0.
int QorDevInfo::IsIpcOnBoard() const {
    for (int i = 15; i >= 1; --i) {
        const char c = static_cast<char>(m_inquiry[16 + i]);
        if (c == 'i') return 1;
        // Only a lower-case letter lets the search go on, so a name padded with blanks gives 0 at
        // the first character.
        if (c < 'a' || c > 'z') return 0;
        if (i == 14) return 0;  // two characters examined
    }
    return 0;
}

}  // namespace korb
