// The root of the device-controller tree: one object per open device. It
// defines the hooks through which the scan flow talks to a device family
// (each with an empty default), owns the page buffers and their geometry,
// the scan thread and the copy of the scan properties, and carries the
// family-independent steps: device initialisation, page preparation, cancel,
// the raw-page dump and the conversion of result codes into SANE status.
#pragma once

#include "engine/imagedata.h"
#include "engine/locks.h"
#include "pagepool/page_buffer_pool.h"
#include "qor_option_records.h"

#include <sane/sane.h>

#include <atomic>
#include <cstdint>
#include <thread>

class QorManagerUsb;
class ThreadPool;
struct QX_HARDWARE_STATUS;
struct SCInfo;

// The process's USB manager, set by the entry points before any controller
// is built.
extern QorManagerUsb* qor_usb_manager;
// Counter type of the endorser, as the last prepared page found it.
extern uint16_t g_dwEndorserCounterType;
// Whether the endorser settings still have to be sent (2: not yet decided).
extern int32_t fSendEndorser;

// The virtual hooks, in their fixed order; the numbers are the slots.
enum class QorDevSlot : int {
    ReadImgBuf = 2,
    SetReadImgBufSize = 3,
    DoGHSCheck = 4,
    DoEjectPaper = 5,
    DoReversePaper = 6,
    DoGetCurrentHDStatus = 7,
    DoCreateDevice = 8,
    DoReleaseDevice = 9,
    DoCheckDeviceCondition = 10,
    DoCheckPropList = 11,
    DoScanModeSetting = 12,
    DoSetWindowInfo = 13,
    DoCheckReturnError = 14,
    DoADFCheck = 15,
    DoCheckPaperJam = 16,
    DoSendLUTTable = 17,
    DoTryLampOn = 18,
    DoLoadPaper = 19,
    DoStartScan = 20,
    DoGetImageData = 21,
    DoClearDeviceDataBuf = 22,
    DoImprinterEndorser = 23,
    SC_SupportEndoCounterType = 24,
    DoCheckScanReady = 25,
    ScanPrepare = 26,
    DoGetCount = 27,
    DoClearCount = 28,
    DoScanButtonSend = 29,
    DoScanButtonRecieve = 30,
    ImageProcessBuffers = 31,
    ImageProcess = 32,
    SetPowerOffTime = 33,
    DoBatch = 34,
    GetSleepTime = 35,
    SetSleepTime = 36,
    CreateDeviceImage = 37,
    DoClearBuffer = 38,
    ReadHardWareInfo = 39,
    DoDeviceReserving = 40,
};

// Output geometry records beside the buffers they describe.
constexpr int kQorOutputGeometryCount = kQorSplitOutputs + 1 + kQorSides * kQorMultiImages +
                                        kQorSides * kQorHalves * kQorMultiImages;  // 23

class QorDevCtl {
public:
    QorDevCtl();
    // Ends the scan thread and frees every page buffer still held; a family
    // destructor that frees a buffer itself nulls the pointer.
    virtual ~QorDevCtl();  // slots 0 and 1
    QorDevCtl(const QorDevCtl&) = delete;
    QorDevCtl& operator=(const QorDevCtl&) = delete;

    // Slots 2 to 40; every base body returns 0 and does nothing else.
    virtual SANE_Status ReadImgBuf(unsigned char* buf, int max, int* len);
    virtual void SetReadImgBufSize();
    virtual uint32_t DoGHSCheck(QX_HARDWARE_STATUS* status);
    virtual uint32_t DoEjectPaper();
    virtual uint32_t DoReversePaper();
    virtual uint32_t DoGetCurrentHDStatus(QX_HARDWARE_STATUS* status);
    virtual uint32_t DoCreateDevice();
    virtual uint32_t DoReleaseDevice();
    virtual uint32_t DoCheckDeviceCondition();
    virtual uint32_t DoCheckPropList();
    virtual uint32_t DoScanModeSetting();
    virtual uint32_t DoSetWindowInfo();
    virtual uint32_t DoCheckReturnError(unsigned int error);
    virtual uint32_t DoADFCheck();
    virtual uint32_t DoCheckPaperJam();
    virtual uint32_t DoSendLUTTable();
    virtual uint32_t DoTryLampOn();
    virtual uint32_t DoLoadPaper();
    virtual uint32_t DoStartScan();
    virtual uint32_t DoGetImageData(char** front, unsigned int* frontLength, char** back,
                                    unsigned int* backLength);
    virtual uint32_t DoClearDeviceDataBuf(bool clear);
    virtual uint32_t DoImprinterEndorser();
    virtual uint32_t SC_SupportEndoCounterType(unsigned short& counterType);
    virtual uint32_t DoCheckScanReady();
    virtual uint32_t ScanPrepare();
    virtual uint32_t DoGetCount(unsigned int* scanPages, unsigned int* pickRoller, unsigned int* padAssy,
                                unsigned int* flatbed);
    virtual uint32_t DoClearCount(unsigned char which);
    virtual uint32_t DoScanButtonSend(void* bytes, unsigned int length);
    virtual uint32_t DoScanButtonRecieve(void* buffer, unsigned int length);
    virtual uint32_t ImageProcess(char** front, unsigned int* frontLength, char** back,
                                  unsigned int* backLength);
    virtual uint32_t ImageProcess(IMAGEDATA* page);
    virtual uint32_t SetPowerOffTime(unsigned short minutes);
    virtual uint32_t DoBatch(bool start);
    virtual uint32_t GetSleepTime(unsigned char* sleepByte);
    virtual uint32_t SetSleepTime(unsigned char minutes);
    virtual uint32_t CreateDeviceImage(int face);
    virtual uint32_t DoClearBuffer();
    virtual uint32_t ReadHardWareInfo(SCInfo* info);
    virtual uint32_t DoDeviceReserving(bool reserve);

    // True when the object's class replaced the root's body of the slot.
    bool IsSlotOverridden(QorDevSlot slot);
    // The body the object's class runs for the slot, to tell which class
    // in the tree gave it.
    const void* SlotBody(QorDevSlot slot);

    uint32_t InitDevice();
    void Cancel();
    static SANE_Status ConvertToSaneErr(uint32_t code);

    // The scan engine.
    uint32_t Start();
    static uint32_t ScanPapers(QorDevCtl* ctl);
    static void DoScanThreadFunc(QorDevCtl* ctl);
    static uint32_t ThreadCallBackFunc(void* argument);

    // Whether a scan thread was started and has not been joined yet.
    bool ScanThreadStarted() const { return m_phandle.joinable(); }
    // Whether that thread has left its body.
    // Logs the sheets the batch fed and did not deliver; starts the counts
    // afresh.
    void ReportUndeliveredSheets();
    bool ScanThreadEnded() const { return m_bThreadEnded.load(); }
    // Waits for the scan thread of the batch, if one was started.
    void JoinScanThread();
    // From the first start of a batch until its last page is served: the
    // scan thread runs, the worker pool holds pages, or a page waits in an
    // output slot. Settings must not change meanwhile.
    bool BatchInProgress() const;
    // Whether any output slot holds a page.
    bool PageWaiting() const;

    // One output slot: its place in the output order (page front and back,
    // upper halves, lower halves, merged, multi-image, multi-image halves:
    // 25 places), its buffer and the geometry of what the buffer holds.
    struct OutputSlot {
        int index = -1;  // -1: no slot
        unsigned char** buffer = nullptr;
        QX_IMAGEDATA_PARAMETERS* geometry = nullptr;
    };
    static constexpr int kOutputSlotCount = 25;
    OutputSlot Slot(int index);
    // The slot the next frame of `side` (0 front, 1 back) is served from,
    // by the properties of the batch and the reader's frame flags; for the
    // multi-image outputs the first that holds a buffer (index -1 when none).
    OutputSlot NextFrameSlot(int side);
    // The geometry of the page the next frame of `side` serves, or null
    // while no page waits there.
    const QX_IMAGEDATA_PARAMETERS* WaitingFrameGeometry(int side);

    // Processed pages waiting to be served, [0] front, [1] back.
    unsigned char* m_pcOutImage[kQorSides] = {};
    uint32_t m_ulOutImageSize[kQorSides] = {};
    // Halves of split pages: [side][upper, lower].
    unsigned char* m_pcOutUpper[kQorSides] = {};
    unsigned char* m_pcOutLower[kQorSides] = {};
    unsigned char* m_pcOutMerged = nullptr;
    unsigned char* m_pcOutMulti[kQorSides][kQorMultiImages] = {};
    unsigned char* m_pcOutMultiHalf[kQorSides][kQorHalves][kQorMultiImages] = {};
    // The page as the device delivered it.
    unsigned char* m_pcRawImage[kQorSides] = {};
    uint32_t m_ulRawImageSize[kQorSides] = {};

    CThreadLock m_lock;
    std::atomic<uint32_t> m_ulError{0};
    std::thread m_phandle;
    std::atomic<bool> m_bThreadEnded{true};
    std::atomic<uint8_t> m_bIsCancel{0};
    // Sheets the batch's scan thread took from the feeder, and those whose
    // pages a start handed to the front-end: what the cancel reports as
    // fed and not delivered. Read by the cancel once the thread has ended.
    int m_iSheetsFed = 0;
    std::atomic<int> m_iSheetsDelivered{0};

    // The front/back geometry of the pages in m_pcOutImage, which the reader
    // serves and the front-end is told about; points to m_FrameParam. The
    // option model's estimate (g_ImgDataInfo) never overwrites it.
    QX_IMAGEDATA_PARAMETERS* m_pFrameParam;
    QX_IMAGEDATA_PARAMETERS m_FrameParam[kQorSides] = {};
    // The frame geometry the options gave when the batch started; the
    // device's page geometry starts from it.
    QX_IMAGEDATA_PARAMETERS m_BaseFrameParam[kQorSides] = {};
    // Geometry of the split, merged, multi-image and multi-image-half
    // buffers, in the order of the buffers above.
    QX_IMAGEDATA_PARAMETERS m_OutUpperParam[kQorSides];
    QX_IMAGEDATA_PARAMETERS m_OutLowerParam[kQorSides];
    QX_IMAGEDATA_PARAMETERS m_OutMergedParam;
    QX_IMAGEDATA_PARAMETERS m_OutMultiParam[kQorSides][kQorMultiImages];
    QX_IMAGEDATA_PARAMETERS m_OutMultiHalfParam[kQorSides][kQorHalves][kQorMultiImages];
    // Geometry of the raw pages.
    QX_IMAGEDATA_PARAMETERS m_ImageParam[kQorSides];

    int32_t m_iDevType;
    // Colour detection of the current page and its saved copy (autofeed off).
    QOR_AUTO_COLOR_DETECT_INFO m_AutoColorDetectInfo = {};
    QOR_AUTO_COLOR_DETECT_INFO m_SavedAutoColorDetectInfo = {};

    int32_t m_iSaveDevImg = 0;  // dravo.ini "SaveDevImg"
    char m_szHardwareStatusPath[255] = {};
    ThreadPool* m_pThreadPool = nullptr;
    // Page buffers given back during a batch, for its next pages; emptied
    // at cancel and when the controller goes.
    PageBufferPool m_pagePool;
    // Workers of the next batch's pool; 0: one per processor, up to four.
    int m_iWorkerCount = 0;
    std::atomic<uint8_t> m_bScanning{0};
    QOR_PROP_INFO m_PropInfo = {};
    QorManagerUsb* m_pManagerUsb;
    uint8_t m_bLocalOccupy = 0;
    unsigned char m_szLUTTable[256] = {};
    unsigned char m_szLUTTable2[256] = {};
    unsigned char m_szLUTTable3[256] = {};
    // Set at construction and by each cancel: the next page sends mode
    // pages, window, tone table and lamp again.
    uint8_t m_bFirstScan = 1;

private:
    struct ProbeTag {};
    // A root object that touches nothing, for the slot check.
    explicit QorDevCtl(ProbeTag);
    static QorDevCtl* RootProbe();

    void FreePageBuffers();
};
