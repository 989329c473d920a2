/*
 * Implements the root controller as a fixed sequence of steps over hooks that a derived class may
 * replace. A hook's root body reports success without doing anything, so InitDevice, ScanPrepare
 * and Cancel first ask IsSlotOverridden, which compares the function address the object would run
 * with that of a bare root object. ScanPrepare and Cancel share m_bFirstScan: a complete
 * preparation clears it and a cancel sets it again. Teardown depends on order, in Cancel and in
 * the destructor alike: raise the cancel flag, join the scan thread, and only then release what
 * that thread could be using.
 */
#include "qor_devctl.h"

#include "dravo_ini.h"
#include "dravo_log.h"
#include "device_table.h"
#include "dravo_paths.h"
#include "engine/thread_pool.h"
#include "wire/qx_result_codes.h"
#include "qx_trace_scope.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Each controller copies this pointer when it is built, so a later assignment does not reach
// objects that already exist.
QorManagerUsb* qor_usb_manager = nullptr;
uint16_t g_dwEndorserCounterType = 0;
int32_t fSendEndorser = 2;

namespace {

// Joined by literal concatenation, so DRAVO_ETC_DIR has to be a string literal macro.
constexpr const char* kDravoIni = DRAVO_ETC_DIR "/dravo.ini";

// Takes the pointer by reference so that the member itself becomes null. As free accepts null, a
// second pass over the same members does nothing. The memory must come from malloc or its
// relatives, not from new.
template <typename T>
void FreeAndNull(T*& p) {
    std::free(p);
    p = nullptr;
}

}  // namespace

// The device type and both sets of frame records are copied from globals, so those must be filled
// in before a controller is built.
QorDevCtl::QorDevCtl() : m_pManagerUsb(qor_usb_manager) {
    m_pFrameParam = m_FrameParam;
    for (int side = 0; side < kQorSides; ++side) {
        const QX_IMAGEDATA_PARAMETERS& frame = g_ImgDataInfo[side];
        m_FrameParam[side] = frame;
        m_BaseFrameParam[side] = g_BaseImgDataInfo[side];
        m_OutUpperParam[side] = frame;
        m_OutLowerParam[side] = frame;
        m_ImageParam[side] = frame;
        for (int k = 0; k < kQorMultiImages; ++k) {
            m_OutMultiParam[side][k] = frame;
            for (int half = 0; half < kQorHalves; ++half) m_OutMultiHalfParam[side][half][k] = frame;
        }
    }
    // The merged page takes the front's geometry.
    m_OutMergedParam = g_ImgDataInfo[0];
    m_iDevType = g_iDevType;
    m_iSaveDevImg = backend::GetPrivateProfileInt(nullptr, "SaveDevImg", 0, kDravoIni);
}

// These three members have no initializer in the class and would otherwise be indeterminate.
// Nothing is read from the globals, so the probe can be built before any device is known.
QorDevCtl::QorDevCtl(ProbeTag) : m_pFrameParam(m_FrameParam), m_iDevType(QOR_DEVTYPE_INVALID), m_pManagerUsb(nullptr) {}

// The derived part is already destroyed when this body runs, and a virtual call from here would
// reach the root's version; no device hook is called for that reason.
QorDevCtl::~QorDevCtl() {
    QxTraceScope trace("~QorDevCtl");
    // A scan thread still running would use the object after it is gone.
    m_bIsCancel = 1;
    JoinScanThread();
    // Deleted after the join, so the scan thread cannot be left holding a dead pool. A null pool
    // is fine for delete.
    delete m_pThreadPool;
    FreePageBuffers();
}

// Reports success but leaves the length argument unwritten, so a caller cannot take a byte count
// from this body.
SANE_Status QorDevCtl::ReadImgBuf(unsigned char*, int, int*) {
    QxTraceScope trace("ReadImgBuf");
    return SANE_STATUS_GOOD;
}
void QorDevCtl::SetReadImgBufSize() {}
// From here on the default bodies return QX_OK and leave their output arguments as they were. The
// result code alone therefore cannot tell a working hook from an absent one; that is what the slot
// check is for.
uint32_t QorDevCtl::DoGHSCheck(QX_HARDWARE_STATUS*) { return QX_OK; }
uint32_t QorDevCtl::DoEjectPaper() { return QX_OK; }
uint32_t QorDevCtl::DoReversePaper() { return QX_OK; }
uint32_t QorDevCtl::DoGetCurrentHDStatus(QX_HARDWARE_STATUS*) { return QX_OK; }
uint32_t QorDevCtl::DoCreateDevice() { return QX_OK; }
uint32_t QorDevCtl::DoReleaseDevice() { return QX_OK; }
uint32_t QorDevCtl::DoCheckDeviceCondition() { return QX_OK; }
uint32_t QorDevCtl::DoCheckPropList() { return QX_OK; }
uint32_t QorDevCtl::DoScanModeSetting() { return QX_OK; }
uint32_t QorDevCtl::DoSetWindowInfo() { return QX_OK; }
uint32_t QorDevCtl::DoCheckReturnError(unsigned int) { return QX_OK; }
uint32_t QorDevCtl::DoADFCheck() { return QX_OK; }
uint32_t QorDevCtl::DoCheckPaperJam() { return QX_OK; }
uint32_t QorDevCtl::DoSendLUTTable() { return QX_OK; }
uint32_t QorDevCtl::DoTryLampOn() { return QX_OK; }
uint32_t QorDevCtl::DoLoadPaper() { return QX_OK; }
uint32_t QorDevCtl::DoStartScan() { return QX_OK; }
uint32_t QorDevCtl::DoGetImageData(char**, unsigned int*, char**, unsigned int*) { return QX_OK; }
uint32_t QorDevCtl::DoClearDeviceDataBuf(bool) { return QX_OK; }
uint32_t QorDevCtl::DoImprinterEndorser() { return QX_OK; }
uint32_t QorDevCtl::SC_SupportEndoCounterType(unsigned short&) { return QX_OK; }
uint32_t QorDevCtl::DoCheckScanReady() { return QX_OK; }
uint32_t QorDevCtl::DoGetCount(unsigned int*, unsigned int*, unsigned int*, unsigned int*) { return QX_OK; }
uint32_t QorDevCtl::DoClearCount(unsigned char) { return QX_OK; }
uint32_t QorDevCtl::DoScanButtonSend(void*, unsigned int) { return QX_OK; }
uint32_t QorDevCtl::DoScanButtonRecieve(void*, unsigned int) { return QX_OK; }
uint32_t QorDevCtl::ImageProcess(char**, unsigned int*, char**, unsigned int*) { return QX_OK; }
uint32_t QorDevCtl::ImageProcess(IMAGEDATA*) { return QX_OK; }
uint32_t QorDevCtl::SetPowerOffTime(unsigned short) { return QX_OK; }
uint32_t QorDevCtl::DoBatch(bool) { return QX_OK; }
uint32_t QorDevCtl::GetSleepTime(unsigned char*) { return QX_OK; }
uint32_t QorDevCtl::SetSleepTime(unsigned char) { return QX_OK; }
uint32_t QorDevCtl::DoClearBuffer() { return QX_OK; }
uint32_t QorDevCtl::ReadHardWareInfo(SCInfo*) { return QX_OK; }
uint32_t QorDevCtl::DoDeviceReserving(bool) { return QX_OK; }

// The bound address of a virtual member is the body the object's class
// uses (a GCC extension; the project builds with g++). A bare root object
// gives the root's own bodies to compare with.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
namespace {

// A template because the hooks differ in signature. The function is only looked up through the
// object, never called.
template <typename Member>
const void* BoundBody(QorDevCtl* object, Member member) {
    return reinterpret_cast<const void*>(object->*member);
}

}  // namespace

// The lookup goes through an object's virtual table, so finding the root's own bodies takes a real
// root object and not just the class.
QorDevCtl* QorDevCtl::RootProbe() {
    // Never destroyed, since the check may run while the process exits; kept
    // in the library's own storage rather than on the heap, so that each
    // unload of the backend gives it back.
    alignas(QorDevCtl) static unsigned char storage[sizeof(QorDevCtl)];
    // Only the pointer is a static object with an initializer, so no destructor is registered for
    // the probe. Initialization of a local static happens once, even when several threads arrive
    // together.
    static QorDevCtl* const probe = new (storage) QorDevCtl(ProbeTag{});
    return probe;
}

#define QOR_SLOT_CASE(name, member) \
    case QorDevSlot::name:          \
        return BoundBody(this, member)

// A new hook needs a case here as well as an enumerator. Without one, both the object and the
// probe yield null, the two compare equal, and IsSlotOverridden answers false even for a class
// that replaces the hook, so its body would be skipped.
const void* QorDevCtl::SlotBody(QorDevSlot slot) {
    using ImageProcessBuffers = uint32_t (QorDevCtl::*)(char**, unsigned int*, char**, unsigned int*);
    using ImageProcessRecord = uint32_t (QorDevCtl::*)(IMAGEDATA*);
    switch (slot) {
        QOR_SLOT_CASE(ReadImgBuf, &QorDevCtl::ReadImgBuf);
        QOR_SLOT_CASE(SetReadImgBufSize, &QorDevCtl::SetReadImgBufSize);
        QOR_SLOT_CASE(DoGHSCheck, &QorDevCtl::DoGHSCheck);
        QOR_SLOT_CASE(DoEjectPaper, &QorDevCtl::DoEjectPaper);
        QOR_SLOT_CASE(DoReversePaper, &QorDevCtl::DoReversePaper);
        QOR_SLOT_CASE(DoGetCurrentHDStatus, &QorDevCtl::DoGetCurrentHDStatus);
        QOR_SLOT_CASE(DoCreateDevice, &QorDevCtl::DoCreateDevice);
        QOR_SLOT_CASE(DoReleaseDevice, &QorDevCtl::DoReleaseDevice);
        QOR_SLOT_CASE(DoCheckDeviceCondition, &QorDevCtl::DoCheckDeviceCondition);
        QOR_SLOT_CASE(DoCheckPropList, &QorDevCtl::DoCheckPropList);
        QOR_SLOT_CASE(DoScanModeSetting, &QorDevCtl::DoScanModeSetting);
        QOR_SLOT_CASE(DoSetWindowInfo, &QorDevCtl::DoSetWindowInfo);
        QOR_SLOT_CASE(DoCheckReturnError, &QorDevCtl::DoCheckReturnError);
        QOR_SLOT_CASE(DoADFCheck, &QorDevCtl::DoADFCheck);
        QOR_SLOT_CASE(DoCheckPaperJam, &QorDevCtl::DoCheckPaperJam);
        QOR_SLOT_CASE(DoSendLUTTable, &QorDevCtl::DoSendLUTTable);
        QOR_SLOT_CASE(DoTryLampOn, &QorDevCtl::DoTryLampOn);
        QOR_SLOT_CASE(DoLoadPaper, &QorDevCtl::DoLoadPaper);
        QOR_SLOT_CASE(DoStartScan, &QorDevCtl::DoStartScan);
        QOR_SLOT_CASE(DoGetImageData, &QorDevCtl::DoGetImageData);
        QOR_SLOT_CASE(DoClearDeviceDataBuf, &QorDevCtl::DoClearDeviceDataBuf);
        QOR_SLOT_CASE(DoImprinterEndorser, &QorDevCtl::DoImprinterEndorser);
        QOR_SLOT_CASE(SC_SupportEndoCounterType, &QorDevCtl::SC_SupportEndoCounterType);
        QOR_SLOT_CASE(DoCheckScanReady, &QorDevCtl::DoCheckScanReady);
        QOR_SLOT_CASE(ScanPrepare, &QorDevCtl::ScanPrepare);
        QOR_SLOT_CASE(DoGetCount, &QorDevCtl::DoGetCount);
        QOR_SLOT_CASE(DoClearCount, &QorDevCtl::DoClearCount);
        QOR_SLOT_CASE(DoScanButtonSend, &QorDevCtl::DoScanButtonSend);
        QOR_SLOT_CASE(DoScanButtonRecieve, &QorDevCtl::DoScanButtonRecieve);
        // ImageProcess is overloaded, so the cast picks the signature; the bare member name would
        // be ambiguous as a template argument.
        QOR_SLOT_CASE(ImageProcessBuffers, static_cast<ImageProcessBuffers>(&QorDevCtl::ImageProcess));
        QOR_SLOT_CASE(ImageProcess, static_cast<ImageProcessRecord>(&QorDevCtl::ImageProcess));
        QOR_SLOT_CASE(SetPowerOffTime, &QorDevCtl::SetPowerOffTime);
        QOR_SLOT_CASE(DoBatch, &QorDevCtl::DoBatch);
        QOR_SLOT_CASE(GetSleepTime, &QorDevCtl::GetSleepTime);
        QOR_SLOT_CASE(SetSleepTime, &QorDevCtl::SetSleepTime);
        QOR_SLOT_CASE(CreateDeviceImage, &QorDevCtl::CreateDeviceImage);
        QOR_SLOT_CASE(DoClearBuffer, &QorDevCtl::DoClearBuffer);
        QOR_SLOT_CASE(ReadHardWareInfo, &QorDevCtl::ReadHardWareInfo);
        QOR_SLOT_CASE(DoDeviceReserving, &QorDevCtl::DoDeviceReserving);
    }
    return nullptr;
}
#undef QOR_SLOT_CASE
#pragma GCC diagnostic pop

// An override counts wherever in the tree it was made, even if it merely calls the root's body,
// because only addresses are compared. For a plain QorDevCtl each slot compares equal and the
// answer is false.
bool QorDevCtl::IsSlotOverridden(QorDevSlot slot) { return SlotBody(slot) != RootProbe()->SlotBody(slot); }

// The first hook that fails ends the sequence and its code is returned unchanged, so the device is
// not created unless the condition and ready checks that exist have passed. A class that replaces
// none of the three gets QX_OK.
uint32_t QorDevCtl::InitDevice() {
    WriteLog(LOG_TRACE, "InitDevice", "start");
    uint32_t error = QX_OK;
    if (IsSlotOverridden(QorDevSlot::DoCheckDeviceCondition) && (error = DoCheckDeviceCondition()) != QX_OK)
        return error;
    if (IsSlotOverridden(QorDevSlot::DoCheckScanReady) && (error = DoCheckScanReady()) != QX_OK) return error;
    if (IsSlotOverridden(QorDevSlot::DoCreateDevice) && (error = DoCreateDevice()) != QX_OK) return error;
    WriteLog(LOG_TRACE, "InitDevice", "end");
    return QX_OK;
}

// The ready check, mode setting, tone table and lamp run only while m_bFirstScan is set; the
// endorser query, window and feeder check run on each call. The first failure returns at once.
uint32_t QorDevCtl::ScanPrepare() {
    static const char* const kFunction = "ScanPrepare";
    WriteLog(LOG_TRACE, kFunction, "start");
    // Runs a hook when the family has one; a failure is logged and returned.
    auto run = [this](QorDevSlot slot, uint32_t (QorDevCtl::*hook)(), const char* failure) -> uint32_t {
        if (!IsSlotOverridden(slot)) return QX_OK;
        // A pointer to a virtual member still dispatches virtually, so naming the root's member
        // here runs the derived class's override.
        const uint32_t error = (this->*hook)();
        if (error != QX_OK) WriteLog(LOG_ERROR, kFunction, failure);
        return error;
    };
    uint32_t error;
    if (m_bFirstScan) {
        if ((error = run(QorDevSlot::DoCheckScanReady, &QorDevCtl::DoCheckScanReady,
                         "DoCheckScanReady() != VDL_OK")) != QX_OK)
            return error;
        if ((error = run(QorDevSlot::DoScanModeSetting, &QorDevCtl::DoScanModeSetting,
                         "DoScanModeSetting() != VDL_OK")) != QX_OK)
            return error;
    }

    // The global still holds the previous call's answer. Clearing it first means that an absent
    // hook, or one that writes nothing, reads as no endorser.
    g_dwEndorserCounterType = 0;
    const bool endorserAsked = IsSlotOverridden(QorDevSlot::SC_SupportEndoCounterType);
    if (endorserAsked) {
        // Called directly because it takes an argument, which does not fit the parameterless hook
        // type that run accepts.
        if ((error = SC_SupportEndoCounterType(g_dwEndorserCounterType)) != QX_OK) {
            WriteLog(LOG_ERROR, kFunction, "SC_SupportEndoCounterType(wWCType) != VDL_OK");
            return error;
        }
        if (g_dwEndorserCounterType != 0 &&
            (error = run(QorDevSlot::DoImprinterEndorser, &QorDevCtl::DoImprinterEndorser,
                         "DoImprinterEndorser() != VDL_OK")) != QX_OK)
            return error;
    }
    // With no counter type, an ucImprinter of 2 is refused before the window is sent; with another
    // value the page goes on without an endorser.
    if ((!endorserAsked || g_dwEndorserCounterType == 0) && m_PropInfo.ucImprinter == 2) {
        WriteLog(LOG_ERROR, kFunction, "No Imprinter");
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }

    if ((error = run(QorDevSlot::DoSetWindowInfo, &QorDevCtl::DoSetWindowInfo, "DoSetWindowInfo() != VDL_OK")) !=
        QX_OK)
        return error;
    if ((error = run(QorDevSlot::DoADFCheck, &QorDevCtl::DoADFCheck, "DoADFCheck() != VDL_OK")) != QX_OK)
        return error;

    if (m_bFirstScan) {
        if ((error = run(QorDevSlot::DoSendLUTTable, &QorDevCtl::DoSendLUTTable, "DoSendLUTTable() != VDL_OK")) !=
            QX_OK)
            return error;
        if ((error = run(QorDevSlot::DoTryLampOn, &QorDevCtl::DoTryLampOn, "DoTryLampOn() != VDL_OK")) != QX_OK)
            return error;
        // Cleared only after the last first-page step. If the lamp step fails, for example, the
        // flag stays set and the next call repeats the whole sequence from the ready check.
        m_bFirstScan = 0;
    }
    WriteLog(LOG_TRACE, kFunction, "end");
    return QX_OK;
}

void QorDevCtl::JoinScanThread() {
    // joinable is false for a thread never started or already joined, where join would throw; this
    // makes repeated calls harmless. The wait has no time limit, so callers raise m_bIsCancel
    // first. The scan thread must not call this on itself.
    if (m_phandle.joinable()) m_phandle.join();
}

// Frees the buffers but not the recorded sizes, which Cancel resets itself. The scan thread must
// have been joined before.
void QorDevCtl::FreePageBuffers() {
    for (int side = 0; side < kQorSides; ++side) {
        FreeAndNull(m_pcOutImage[side]);
        FreeAndNull(m_pcOutUpper[side]);
        FreeAndNull(m_pcOutLower[side]);
        FreeAndNull(m_pcRawImage[side]);
        // Multi-image outputs left from a cancelled batch would otherwise be
        // served as the next batch's first page.
        for (int k = 0; k < kQorMultiImages; ++k) {
            FreeAndNull(m_pcOutMulti[side][k]);
            for (int half = 0; half < kQorHalves; ++half) FreeAndNull(m_pcOutMultiHalf[side][half][k]);
        }
    }
    FreeAndNull(m_pcOutMerged);
}

// A batch reads ahead of the front-end: sheets already in the transport
// when a one-page request cancels go through and are lost to the next scan.
void QorDevCtl::ReportUndeliveredSheets() {
    // With five sheets fed and three delivered, two are logged; equal counts log nothing. Both
    // counts are then zeroed, so a second cancel does not report the same sheets again.
    const int undelivered = m_iSheetsFed - m_iSheetsDelivered;
    if (undelivered > 0)
        WriteLogF(LOG_ERROR, "Cancel", "%d sheet(s) fed during the batch and not delivered: they have left the feeder",
                  undelivered);
    m_iSheetsFed = 0;
    m_iSheetsDelivered = 0;
}

void QorDevCtl::Cancel() {
    QxTraceScope trace("Cancel");
    ResetReaderPosition();

    // Raised before the join, or the wait would last until the batch ended by itself. The flag is
    // still set when Cancel returns.
    m_bIsCancel = 1;
    // The scan thread polls the cancel flag between pages; no buffer is
    // freed, and nothing it reads is changed, while it may still run.
    JoinScanThread();
    m_bFirstScan = 1;
    ReportUndeliveredSheets();

    // A failing hook is logged and the cancel carries on, since the buffers and state below have
    // to be reset whatever the device answers.
    if (IsSlotOverridden(QorDevSlot::DoBatch) && DoBatch(false) != QX_OK)
        WriteLog(LOG_ERROR, "Cancel", "DoBatch(false) != VDL_OK ");
    if (IsSlotOverridden(QorDevSlot::DoClearBuffer) && DoClearBuffer() != QX_OK)
        WriteLog(LOG_ERROR, "Cancel", "DoClearBuffer() != VDL_OK ");

    FreePageBuffers();

    // These are process-wide globals, not members; 2 is the value fSendEndorser has at program
    // start.
    fSendEndorser = 2;
    g_bIsAutoFeed = 1;
    g_bIsAutomatic = 1;
    g_bIsGTMax = 0;
    for (int side = 0; side < kQorSides; ++side) {
        // The buffers are null by now, so a size left over would describe memory that no longer
        // exists.
        m_ulOutImageSize[side] = 0;
        m_ulRawImageSize[side] = 0;
    }
    m_SavedAutoColorDetectInfo.bSoftCrpRetry = 0;
    m_SavedAutoColorDetectInfo.bFrontSoftCrpRetry = 0;
    m_SavedAutoColorDetectInfo.bBackSoftCrpRetry = 0;
    m_ulError = 0;

    delete m_pThreadPool;
    // The object lives on after a cancel, and the destructor or another cancel deletes this
    // pointer again, so it must be null.
    m_pThreadPool = nullptr;
    // The workers are gone, so nothing gives a buffer back after this.
    m_pagePool.Clear();
}
