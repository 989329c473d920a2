/*
 * Moves settings between the in-memory EEPROM image g_byEEPData and the active device.
 * readDevSetting fills the image first; setters or a family's default reload then change it and
 * raise flags for the changed fields. writeDevSetting picks a write-back plan from the model and
 * family, merges the flagged fields into a fresh device read where the plan has a merge, writes,
 * locks and reads the result back. The image, g_nReadEEPSize and the per-family flag sets are
 * globals shared by these steps, so a change to the image without its flag is lost on a merging
 * family.
 */
#include "dev_set_ctrl.h"

#include <cstring>
#include <vector>

#include "active_device.h"
#include "device_group.h"
#include "family_maps.h"
#include "product_tables.h"
#include "wendl_binding.h"

namespace korb {

int g_nReadEEPSize = 0;
unsigned char g_byFirmVersion[16] = {};
CDevSetCtrl g_CDevSetCtrl;

namespace {

constexpr int kImageSize = 512;
// Serves two purposes: the read-back compares this byte between two kinds of read, and on some
// RTOS models a change to it triggers a restart.
constexpr int kVerifyByte = 328;
constexpr int kVerifyAttempts = 3;
constexpr unsigned kVerifyPauseMicroseconds = 2000000;
constexpr uint32_t kFirmwareLevelH00 = 0x30483030;  // "0H00"

// How one family's changes reach the device.
struct WriteBackGroup {
    // With kNone there is no fresh read and no merge: the working image itself is written over the
    // device's bytes, flags or not.
    enum Merge { kHestral, kQx3244, kTolvekMe2, kQx3794, kRtos, kNone } merge;
    int readLength;   // fresh read before the merge (merge groups)
    // May be shorter than readLength. With 512 and 384, bytes 384 to 511 are read and can be
    // merged, but do not go out to the device.
    int writeLength;  // bytes written from offset 0
};

// The first match wins, so the order matters: a Fendri device takes the kQx3244 plan even if a
// later test would also hold, and the RTOS test comes after the named models. eepromSize is used
// by the RTOS plan alone.
WriteBackGroup ChooseGroup(int eepromSize) {
    const WendlDeviceGroup family;
    if (ModelIs({"Qx-6544wu", "Qx-6564wu"})) return {WriteBackGroup::kHestral, 512, 384};
    if (ModelIs({"Qx-3244wu", "qx-3244wu"}) || family.IsFendri()) return {WriteBackGroup::kQx3244, 512, 512};
    if (ModelIs({"qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu", "Qx-3384wu"}))
        return {WriteBackGroup::kTolvekMe2, 512, 384};
    if (family.IsZavrin4LA() || family.IsDuvelmarkon() || ModelIs({"qx-3774wu", "qx-34MT", "qx-6694R2dj"}) ||
        family.IsLudra() ||
        ModelIs({"qx-3714wu", "qx-3014wu", "qx-3794wu", "qx-3094wu", "qx-3706wu", "qx-3714Qwu", "qx-3014Qwu",
                 "qx-3794Qwu", "qx-3094Qwu", "qx-3006wu"})) {
        // These devices are read and written as 255 bytes, while the others in this group read 512
        // and write 384.
        const bool short255 = family.IsLudra() || ModelIs({"qx-6694R2dj"});
        return {WriteBackGroup::kQx3794, short255 ? 255 : 512, short255 ? 255 : 384};
    }
    if (ModelIs({"qx-6476wu"})) return {WriteBackGroup::kNone, 0, 128};
    if (ModelIs({"Vandrell N7644", "Vandrell N7944", "Vandrell N7744"})) return {WriteBackGroup::kNone, 0, 255};
    if (ModelIs({"Vandrell eO644"}) || family.IsNS344() || family.IsNV7106() || family.IsNV77())
        return {WriteBackGroup::kNone, 0, 512};
    if (family.IsRTOS()) return {WriteBackGroup::kRtos, eepromSize, eepromSize};
    // Fallback for a model no test above recognises: only as many leading bytes are written as
    // were read from the device, so bytes of the image that never came from it are not sent.
    return {WriteBackGroup::kNone, 0, g_nReadEEPSize & 0xFFFF};
}

// Copies the working image's flagged fields (and the always-copied bytes of
// the layout) into the fresh image.
void Merge(WriteBackGroup::Merge merge, EEPROM_IMAGE& fresh, const EEPROM_IMAGE& working) {
    switch (merge) {
        // This family keeps its changes in two flag sets, and reloadHestral raises the same bits
        // in both. Both are merged before the always-copied bytes are added once.
        case WriteBackGroup::kHestral:
            g_qx6544modFlags.MergeFields(fresh, working);
            g_qx6564modFlags.MergeFields(fresh, working);
            CopyAlwaysCopiedBytes(kHestralLayout, fresh, working);
            break;
        case WriteBackGroup::kQx3244: g_qx3244modFlags.copy(fresh, working); break;
        case WriteBackGroup::kTolvekMe2: g_qx3884modFlags.copy(fresh, working); break;
        case WriteBackGroup::kQx3794: g_qx3794modFlags.copy(fresh, working); break;
        case WriteBackGroup::kRtos: g_RTOSmodFlags.copy(fresh, working); break;
        case WriteBackGroup::kNone: break;
    }
}

// Must clear the same sets that Merge used. A flag left raised would make a later write-back put
// that field over the fresh device read again.
void ClearMergedFlags(WriteBackGroup::Merge merge) {
    switch (merge) {
        case WriteBackGroup::kHestral:
            g_qx6544modFlags.Clear();
            g_qx6564modFlags.Clear();
            break;
        case WriteBackGroup::kQx3244: g_qx3244modFlags.Clear(); break;
        case WriteBackGroup::kTolvekMe2: g_qx3884modFlags.Clear(); break;
        case WriteBackGroup::kQx3794: g_qx3794modFlags.Clear(); break;
        case WriteBackGroup::kRtos: g_RTOSmodFlags.Clear(); break;
        case WriteBackGroup::kNone: break;
    }
}

// A changed byte 328 on these RTOS models needs a restart to take effect.
bool NeedsRestartAfter(const EEPROM_IMAGE& fresh) {
    const bool restartModel = Family().IsNurvio() || ModelIs({"qx-2764F", "qx-2064F", "qx-2764", "qx-2064", "qx-2414",
                                                               "qx-2564", "qx-2594", "qx-2204", "qx-2244", "qx-2244F"});
    // g_byEEPData still has to hold the wanted value and fresh the device's old one, so this test
    // works only before Merge and before the image is overwritten.
    return restartModel && fresh.byte[kVerifyByte] != g_byEEPData[kVerifyByte];
}

// A view of g_byEEPData, not a copy: changes through either name show in the other.
EEPROM_IMAGE& WorkingImage() { return *reinterpret_cast<EEPROM_IMAGE*>(g_byEEPData); }

}  // namespace

// Each round reads the image in two ways and compares byte 328. The working image is replaced as
// soon as the first read succeeds, so it holds device content even when the element read then
// fails.
int VerifyWrittenImage() {
    for (int attempt = 0; attempt < kVerifyAttempts; ++attempt) {
        const int n = ActiveEepromSize();
        if (!n) return -1;
        // Zeroed in each round so that byte 328 is defined for small devices too. With n = 256
        // both reads stop short of it, both copies stay 0 and the first round ends the loop.
        unsigned char a[kImageSize] = {};
        unsigned char b[kImageSize] = {};
        auto getEEPROM = KORB_WENDL(wendlwc_GetEEPROM);
        if (!getEEPROM) return -5;
        if (getEEPROM(g_cpActiveScanner, a, static_cast<unsigned short>(n)) == 0) return -1;
        std::memcpy(g_byEEPData, a, n);
        auto getElement = KORB_WENDL(wendlwc_GetEEPROM_Element);
        if (!getElement) return -5;
        if (getElement(g_cpActiveScanner, b, static_cast<unsigned short>(n)) == 0) return -1;
        std::memcpy(g_byEEPData, a, n);
        if (a[kVerifyByte] == b[kVerifyByte]) return 0;
        SleepMicroseconds(kVerifyPauseMicroseconds);
    }
    return 0;
}

namespace {

bool QualifiesForInkClear() {
    const WendlDeviceGroup family;
    return family.IsZavrin5() ||
           ModelIs({"qx-1694wu", "qx-6694wu", "qx-1704wu", "qx-1004wu", "qx-6704wu", "qx-6004wu", "qx-6364wu",
                    "Qx-6544wu", "Qx-6564wu", "Qx-3244wu", "qx-3244wu", "qx-6864wu", "qx-3884wu", "qx-3864wu",
                    "qx-3384wu", "qx-3774wu", "qx-3714wu", "qx-3014wu", "qx-3794wu", "qx-3094wu", "qx-3706wu",
                    "qx-3006wu", "qx-3714Qwu", "qx-3014Qwu", "qx-3794Qwu", "qx-3094Qwu"}) ||
           family.IsGorvane() || family.IsTolvekME3() || family.IsFendri() || family.IsPellaxHME() ||
           family.IsZavrin5E() || family.IsZavrin6() || family.IsZavrin6E();
}

// The result selects the command text in ClearRemainingInk: 1 gives the commands ending in 1, 0
// the ones without a number.
unsigned InkCounterWhich() {
    const WendlDeviceGroup family;
    return ModelIs({"Qx-6544wu", "Qx-6564wu", "Qx-3244wu", "qx-3244wu"}) || family.IsPellaxHME() || family.IsFendri()
               ? 1
               : 0;
}

// The members of the TolvekMe2 set that both default reloads raise.
void RaiseTolvekMe2ReloadFlags() {
    // The index is the flag member and the value its bit mask; members with mask 0 are skipped.
    // Member 9 gets 0x04, for example, while members 22 to 29 are left as they are. Member 29
    // belongs to the ink reset and is raised by writeDevSetting.
    static const uint8_t kReload[32] = {0x07, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x01, 0x01, 0x04, 0x1F,
                                        0x07, 0x01, 0x01, 0x3F, 0x01, 0x03, 0x01, 0x03, 0x03, 0x01, 0x0B,
                                        0,    0,    0,    0,    0,    0,    0,    0,    0x01, 0x01};
    for (int k = 0; k < 32; ++k) {
        if (kReload[k]) g_qx3884modFlags.Raise(k, kReload[k]);
    }
}

// Writes one byte of a buffer to the same EEPROM offset.
bool WriteOneByte(unsigned char* buffer, unsigned short offset) {
    // The offset indexes both the buffer and the EEPROM, so the buffer must be longer than the
    // offset. A missing library function counts as a failed write.
    auto write = KORB_WENDL(wendlwc_WriteEEPROM);
    return write && write(g_cpActiveScanner, buffer + offset, 1, offset) != 0;
}

}  // namespace

void ResetSettingsModelForTesting() {
    g_CDevSetCtrl = CDevSetCtrl();
    // Each set is rebuilt from its own layout, which drops the raised flags but keeps the
    // description of the fields.
    for (ModFlags* set : {&g_RTOSmodFlags, &g_qx3794modFlags, &g_qx3244modFlags, &g_qx3884modFlags, &g_qx6544modFlags,
                          &g_qx6564modFlags}) {
        *set = ModFlags(set->Layout());
    }
    g_nReadEEPSize = 0;
    std::memset(g_byFirmVersion, 0, sizeof g_byFirmVersion);
}

int ActiveEepromSize() {
    const int size = DeviceValue(DDV_EEPROM_SIZE);
    // Sizes outside 1 to 512 become 0, which callers treat as failure. This bound is what keeps
    // reads of this length inside the 512-byte buffers; a reported 1024, for instance, gives 0.
    return size >= 1 && size <= kImageSize ? size : 0;
}

int CDevSetCtrl::writeDevSetting(int) {
    // An edit made outside this class is turned into m_modified, so it stays pending if a later
    // step fails. A pending ink reset alone does not cause a write: without either mark the call
    // returns 1.
    if (g_bDevSetEdit) {
        m_modified = 1;
    } else if (!m_modified) {
        return 1;
    }
    const int eepromSize = ActiveEepromSize();
    if (!eepromSize) return -1;
    // This model resets its ink value through the image, by byte 204 and its flag, so the request
    // is dropped here and the clear command further down is not sent. Fendri devices are excluded
    // because ChooseGroup gives them a plan that does not merge g_qx3884modFlags.
    if (ModelIs({"Qx-3384wu"}) && !Family().IsFendri() && m_inkReset) {
        g_byEEPData[204] = 100;
        g_qx3884modFlags.Raise(29, 0x01);
        m_inkReset = 0;
    }
    // A new early return between here and the read-back check needs its own EndDeviceExclusive, as
    // the existing ones have.
    StartDeviceExclusive(g_cpActiveScanner);
    const WriteBackGroup group = ChooseGroup(eepromSize);
    auto write = KORB_WENDL(wendlwc_WriteEEPROM);
    bool restart = false;
    if (group.merge == WriteBackGroup::kNone) {
        if (!write || write(g_cpActiveScanner, g_byEEPData, static_cast<unsigned short>(group.writeLength), 0) == 0) {
            EndDeviceExclusive(g_cpActiveScanner);
            return -1;
        }
    } else {
        EEPROM_IMAGE fresh = {};
        auto getEEPROM = KORB_WENDL(wendlwc_GetEEPROM);
        if (!getEEPROM ||
            getEEPROM(g_cpActiveScanner, fresh.byte, static_cast<unsigned short>(group.readLength)) == 0) {
            EndDeviceExclusive(g_cpActiveScanner);
            return -1;
        }
        // Decided before Merge, which can replace the old byte 328 in fresh, but acted on only
        // after the write has been verified.
        restart = group.merge == WriteBackGroup::kRtos && NeedsRestartAfter(fresh);
        Merge(group.merge, fresh, WorkingImage());
        // A failed write keeps the image and the flags, so that the next
        // write-back carries the same fields.
        if (!write || write(g_cpActiveScanner, fresh.byte, static_cast<unsigned short>(group.writeLength), 0) == 0) {
            EndDeviceExclusive(g_cpActiveScanner);
            return -1;
        }
        // From here the working image is the merged one, including values the device changed by
        // itself since the last read. RTOS plans read only eepromSize bytes, so only those are
        // taken over.
        std::memcpy(g_byEEPData, fresh.byte, group.merge == WriteBackGroup::kRtos ? eepromSize : kImageSize);
        ClearMergedFlags(group.merge);
    }
    auto lock = KORB_WENDL(wendlwc_LockEEPROM);
    // A library without the lock function skips this step; only a lock that answers 0 is a
    // failure.
    if (lock && lock(g_cpActiveScanner) == 0) {
        EndDeviceExclusive(g_cpActiveScanner);
        return -1;
    }
    const int verified = VerifyWrittenImage();
    if (verified != 0) {
        EndDeviceExclusive(g_cpActiveScanner);
        return verified;
    }
    // Runs after the verified write. If the clear fails, m_inkReset and m_modified both stay set,
    // so the next write-back tries it again.
    if (m_inkReset && QualifiesForInkClear()) {
        StartDeviceExclusive(g_cpActiveScanner);
        const int cleared = ClearRemainingInk(g_cpActiveScanner, InkCounterWhich());
        EndDeviceExclusive(g_cpActiveScanner);
        if (!cleared) return -1;
        m_inkReset = 0;
    }
    if (restart) {
        if (auto deviceRestart = KORB_WENDL(wendlwc_DeviceRestart)) deviceRestart(g_cpActiveScanner);
    }
    EndDeviceExclusive(g_cpActiveScanner);
    // Reached only when all steps succeeded. After a failure the marks remain, and the next call
    // does not return early with 1.
    m_usbSpeedLatch = 0;
    m_modified = 0;
    g_bDevSetEdit = 0;
    return 0;
}

int CDevSetCtrl::readDevSetting() {
    m_usbSpeedLatch = 0;
    m_request = 0;
    // The pending-change mark is dropped before anything is read, so it is gone even if this call
    // then fails.
    m_modified = 0;
    const int n = ActiveEepromSize();
    if (!n) return -1;
    StartDeviceExclusive(g_cpActiveScanner);
    // Only the part not read yet is taken over, which protects edits in the earlier bytes. With
    // 128 bytes read and n = 512, bytes 128 to 511 come from the device and 0 to 127 stay. Once n
    // bytes are read, the EEPROM is not read again here.
    if (g_nReadEEPSize < n) {
        unsigned char buffer[kImageSize] = {};
        auto getEEPROM = KORB_WENDL(wendlwc_GetEEPROM);
        if (!getEEPROM || getEEPROM(g_cpActiveScanner, buffer, static_cast<unsigned short>(n)) == 0) {
            EndDeviceExclusive(g_cpActiveScanner);
            return -1;
        }
        // The bytes read before keep their content.
        const int keep = g_nReadEEPSize;
        if (keep == 0) {
            std::memcpy(g_byEEPData, buffer, n);
        } else {
            std::memcpy(g_byEEPData + keep, buffer + keep, kImageSize - keep);
        }
        g_nReadEEPSize = n;
    }
    auto inquiry = KORB_WENDL(wendlwc_Inquiry2);
    auto vpd = KORB_WENDL(wendlwc_InquiryVPD);
    if (!inquiry || inquiry(g_cpActiveScanner, m_inquiry) == 0 || !vpd) {
        EndDeviceExclusive(g_cpActiveScanner);
        return -1;
    }
    // The answer is not checked; m_vpd keeps its earlier content if the call writes nothing. A
    // failed inquiry, by contrast, ends the method with -1.
    vpd(g_cpActiveScanner, m_vpd, sizeof m_vpd, 0);
    const WendlDeviceGroup family;
    if (family.IsOstrel() || family.IsBrandor4() || family.IsZavrin6() || family.IsZavrin6E()) {
        if (inquiry(g_cpActiveScanner, m_inquiry) == 0) {
            EndDeviceExclusive(g_cpActiveScanner);
            return -1;
        }
        if ((vpd = KORB_WENDL(wendlwc_InquiryVPD))) vpd(g_cpActiveScanner, m_vpdExtended, sizeof m_vpdExtended, 0);
    }
    if (family.IsPellaxL() || family.IsPellaxLEH()) {
        if (inquiry(g_cpActiveScanner, m_inquiry) == 0) {
            EndDeviceExclusive(g_cpActiveScanner);
            return -1;
        }
        if ((vpd = KORB_WENDL(wendlwc_InquiryVPD))) vpd(g_cpActiveScanner, m_vpdExtended2, sizeof m_vpdExtended2, 0);
    }
    EndDeviceExclusive(g_cpActiveScanner);
    DevInfoBackUp();
    return 0;
}

int CDevSetCtrl::IsFirmwareLevelH00() const {
    // A nonzero first byte means the version is already cached. While it is zero, the level
    // compares below the threshold, the result is 0 and the next call asks the device again.
    if (g_byFirmVersion[0] == 0) {
        StartDeviceExclusive(g_cpActiveScanner);
        if (auto getFirmVersion = KORB_WENDL(wendlwc_GetFirmVersion)) {
            getFirmVersion(g_cpActiveScanner, g_byFirmVersion, sizeof g_byFirmVersion);
            EndDeviceExclusive(g_cpActiveScanner);
        }
    }
    // Packing the first byte highest makes the number compare like the text. "0H00" is 0x30483030
    // and passes, "0G99" is 0x30473939 and fails, and "1A00" is 0x31413030 and passes.
    const uint32_t level = uint32_t(g_byFirmVersion[0]) << 24 | uint32_t(g_byFirmVersion[1]) << 16 |
                           uint32_t(g_byFirmVersion[2]) << 8 | g_byFirmVersion[3];
    return level >= kFirmwareLevelH00 ? 1 : 0;
}

int CDevSetCtrl::ClearRemainingInk(const char* device, unsigned int which) {
    // Each text is exactly 16 characters, padded with spaces, because 16 bytes are copied into the
    // frame without a terminator. A new command must keep that length.
    const char* clear = which == 1 ? "CLEAR INK-LIFE 1" : which == 2 ? "CLEAR INK-LIFE 2" : "CLEAR INK-LIFE  ";
    const char* check = which == 1 ? "GET IMP-LIFE 1  " : which == 2 ? "GET IMP-LIFE 2  " : "GET IMP-LIFE    ";
    auto clearInk = KORB_WENDL(wendlwc_ClearRemainInk);
    if (!clearInk) return 0;
    unsigned char frame[16];
    std::memcpy(frame, clear, sizeof frame);
    if (clearInk(device, frame, sizeof frame) == 0) return 0;
    std::memcpy(frame, check, sizeof frame);
    // The same library function carries the check command; only a positive answer counts as done.
    return clearInk(device, frame, sizeof frame) > 0 ? 1 : 0;
}

// Returns 1 both after a reload and for the families listed below, where nothing is changed. A
// model that no test names falls through to the Hestral reload, so a new family without a reload
// must be added to the list.
int CDevSetCtrl::initDevSet2Info() {
    if (ModelIs({"Qx-3884Twu", "Qx-3384Twu"})) return reloadTolvekMe2CGA();
    if (ModelIs({"qx-3884wu", "qx-3864wu", "qx-3384wu"})) return reloadTolvekMe2Std();
    const WendlDeviceGroup family;
    if (family.IsZavrin4LA() || IsZavrin3() || IsFendri() || IsBrandor() || family.IsPaxtel2() ||
        family.IsZavrin5() || family.IsDuvelmarkon() || family.IsZavrin5E() || family.IsGorvane() ||
        family.IsPellax() || family.IsA4FB() || family.IsTolvekME3() || family.IsBrandor3() || family.IsBrandor4() ||
        family.IsOstrel() || family.IsNurvio() || family.IsZavrin6() || family.IsZavrin6E()) {
        return 1;
    }
    return reloadHestral();
}

int CDevSetCtrl::reloadTolvekMe2CGA() const {
    unsigned char buffer[kImageSize] = {};
    if (!StartDeviceExclusive(g_cpActiveScanner)) {
        EndDeviceExclusive(g_cpActiveScanner);
        return 0;
    }
    // Bit 0 of byte 181 makes the device serve its defaults for the read.
    buffer[181] |= 0x01;
    // The order is fixed: set the bit, read the defaults, then write the byte back with the bit
    // cleared. The working image is replaced only when all three succeed.
    bool ok = WriteOneByte(buffer, 181);
    auto getEEPROM = KORB_WENDL(wendlwc_GetEEPROM);
    ok = ok && getEEPROM && getEEPROM(g_cpActiveScanner, buffer, kImageSize) != 0;
    if (ok) {
        buffer[181] &= static_cast<unsigned char>(~0x01);
        ok = WriteOneByte(buffer, 181);
    }
    if (!ok) {
        EndDeviceExclusive(g_cpActiveScanner);
        return 0;
    }
    std::memcpy(g_byEEPData, buffer, kImageSize);
    // Raises the flags but, being const, leaves m_modified alone. writeDevSetting acts only if
    // that or g_bDevSetEdit is set, so the caller has to mark the change.
    RaiseTolvekMe2ReloadFlags();
    EndDeviceExclusive(g_cpActiveScanner);
    return 1;
}

int CDevSetCtrl::reloadTolvekMe2Std() const {
    unsigned char buffer[kImageSize] = {};
    if (!StartDeviceExclusive(g_cpActiveScanner)) {
        EndDeviceExclusive(g_cpActiveScanner);
        return 0;
    }
    auto getDefault = KORB_WENDL(wendlwc_GetDefaultEEPROM);
    if (!getDefault || getDefault(g_cpActiveScanner, buffer, kImageSize) == 0) {
        EndDeviceExclusive(g_cpActiveScanner);
        return 0;
    }
    // The cleaning counter survives the reload; the cleaning message does not.
    buffer[48] = g_byEEPData[48];
    buffer[49] = g_byEEPData[49] & 0x7F;
    buffer[202] &= static_cast<unsigned char>(~0x08);
    std::memcpy(g_byEEPData, buffer, kImageSize);
    RaiseTolvekMe2ReloadFlags();
    EndDeviceExclusive(g_cpActiveScanner);
    return 1;
}

// Works on the working image alone, with no device traffic, and so cannot fail. Masks clear just
// the named bits and keep their neighbours: 0xA5 in byte 161 becomes 0x05.
int CDevSetCtrl::reloadHestral() const {
    g_byEEPData[210] &= static_cast<unsigned char>(~0x02);
    g_byEEPData[182] &= static_cast<unsigned char>(~0x80);
    g_byEEPData[207] &= static_cast<unsigned char>(~0x1F);
    g_byEEPData[161] &= static_cast<unsigned char>(~0xF0);
    g_byEEPData[162] &= static_cast<unsigned char>(~0x87);
    g_byEEPData[180] &= static_cast<unsigned char>(~0x02);
    for (int n : {216, 217, 211, 184, 185, 194, 79}) g_byEEPData[n] = 0;
    static const uint8_t kReload[13] = {0x02, 0, 0, 0, 0x02, 0x03, 0x01, 0x20, 0x01, 0x03, 0x03, 0x03, 0x01};
    for (int k = 0; k < 13; ++k) {
        // Members 1 to 3 have mask 0 and keep whatever flags they had.
        if (!kReload[k]) continue;
        g_qx6544modFlags.Raise(k, kReload[k]);
        g_qx6564modFlags.Raise(k, kReload[k]);
    }
    return 1;
}

bool CDevSetCtrl::IsTolvekMe2() const {
    return ModelIs({"qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu", "Qx-3384wu"});
}

bool CDevSetCtrl::IsBrandor() const { return ModelIs({"qx-3774wu"}); }

bool CDevSetCtrl::IsZavrin4LA() const {
    return ModelIs({"qx-3714QHTwu", "qx-3014QHTwu", "qx-3796QHTwu", "qx-3096QHTwu", "qx-3794QHTwu", "qx-3094QHTwu",
                    "qx-3706QHTwu", "qx-3006QHTwu", "qx-3704QHTwu", "qx-3004QHTwu"});
}

bool CDevSetCtrl::IsZavrin4() const {
    return ModelIs({"qx-3714Qwu", "qx-3014Qwu", "qx-3794Qwu", "qx-3094Qwu"}) || IsZavrin4LA();
}

// The three tests are nested: each Zavrin4LA model is also a Zavrin4, and each Zavrin4 a Zavrin3.
// Code that treats them differently has to test the narrowest first.
bool CDevSetCtrl::IsZavrin3() const {
    return ModelIs({"qx-3714wu", "qx-3014wu", "qx-3794wu", "qx-3094wu", "qx-3706wu", "qx-3006wu"}) || IsZavrin4();
}

bool CDevSetCtrl::IsFendri() const { return ModelIs({"qx-3244wu", "Qx-3244wu"}) || Family().IsFendri(); }

}  // namespace korb
