// The scan engine of the controller root: one start of the front-end turns
// into pages ready for the reader. With autofeed off the page is scanned and
// processed on the caller's thread; with autofeed on a scan thread feeds the
// worker pool and each start collects the oldest page, so pages reach the
// front-end in scan order whatever order the workers finish in.
#include "scan_engine.h"

#include "dravo_log.h"
#include "engine/thread_pool.h"
#include "options/backend_flags.h"
#include "options/scan_properties.h"
#include "devctl/qor_devctl.h"
#include "wire/qx_result_codes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

std::atomic<uint8_t> g_bSigHup{0};

namespace {

using namespace std::chrono_literals;

constexpr uint8_t kSourceFlatbed = 0;
constexpr uint8_t kSourceDuplex = 3;
// Sheets in a row that may give no page (every side blank) before a start
// without autofeed gives up: more than a feeder holds, and a bound should a
// device keep answering without feeding.
constexpr int kMaxPagelessSheets = 1000;
constexpr uint8_t kScanModeColor = 3;
constexpr uint8_t kScanModeMulti = 5;
constexpr uint8_t kHwColorDetectDevice = 2;
// The memory throttle reads /proc/meminfo at most this often.
constexpr auto kThrottleInterval = 2ms;

std::chrono::milliseconds g_memoryWaitLimit = kMemoryWaitLimit;

struct TaskArgument {
    QorDevCtl* ctl;
    IMAGEDATA* page;
};

template <typename T>
void TakeBuffer(T*& to, T*& from) {
    std::free(to);
    to = from;
    from = nullptr;
}

// A fresh page record takes both sides' buffers over (the sources are left
// empty), with their sizes and geometry.
void HandOverSides(IMAGEDATA& page, unsigned char* (&images)[kQorSides], const uint32_t (&sizes)[kQorSides],
                   const QX_IMAGEDATA_PARAMETERS* params) {
    page.FrontImageData = images[0];
    page.BackImageData = images[1];
    page.FrontImageSize = sizes[0];
    page.BackImageSize = sizes[1];
    images[0] = nullptr;
    images[1] = nullptr;
    page.FrontParam = params[0];
    page.BackParam = params[1];
}

// Which buffer the reader serves next; sets the reader's position flags.
bool PageReady(QorDevCtl& c) {
    const QOR_PROP_INFO& p = c.m_PropInfo;
    const bool duplex = p.ucSource == kSourceDuplex;
    auto setDoubleBack = [duplex](bool anyFront, bool anyBack) {
        if (!duplex) return;
        if (anyFront) {
            g_bIsReadDoubleBack = 0;
        } else if (anyBack) {
            g_bIsReadDoubleBack = 1;
        }
    };
    if (p.ucSplitImage) {
        bool present[kQorSides][kQorHalves] = {};
        for (int side = 0; side < kQorSides; ++side) {
            for (int half = 0; half < kQorHalves; ++half) {
                if (p.ucScanMode == kScanModeMulti) {
                    for (unsigned char* b : c.m_pcOutMultiHalf[side][half]) present[side][half] |= b != nullptr;
                } else {
                    present[side][half] = (half == 0 ? c.m_pcOutUpper[side] : c.m_pcOutLower[side]) != nullptr;
                }
            }
        }
        if (present[0][0]) {
            g_bIsReadFrontUpper = 1;
        } else if (present[0][1]) {
            g_bIsReadFrontUpper = 0;
        }
        if (present[1][0]) {
            g_bIsReadBackUpper = 1;
        } else if (present[1][1]) {
            g_bIsReadBackUpper = 0;
        }
        const bool anyFront = present[0][0] || present[0][1];
        const bool anyBack = present[1][0] || present[1][1];
        setDoubleBack(anyFront, anyBack);
        return anyFront || anyBack;
    }
    if (p.ucFrontBackMerging) {
        if (!c.m_pcOutMerged) return false;
        WriteLog(LOG_DEBUG, "Start", "frontback page end");
        return true;
    }
    if (p.ucScanMode == kScanModeMulti) {
        bool anyFront = false;
        bool anyBack = false;
        for (unsigned char* b : c.m_pcOutMulti[0]) anyFront |= b != nullptr;
        for (unsigned char* b : c.m_pcOutMulti[1]) anyBack |= b != nullptr;
        setDoubleBack(anyFront, anyBack);
        return anyFront || anyBack;
    }
    if (c.m_pcOutImage[0]) {
        if (duplex) g_bIsReadDoubleBack = 0;
        WriteLog(LOG_DEBUG, "Start", "front page end");
        return true;
    }
    if (c.m_pcOutImage[1]) {
        if (duplex) g_bIsReadDoubleBack = 1;
        WriteLog(LOG_DEBUG, "Start", "back page end");
        return true;
    }
    return false;
}

// Moves a finished page's outputs into the controller, by the mode that
// produced them.
void MoveOutputs(QorDevCtl& c, IMAGEDATA& page) {
    const QOR_PROP_INFO& p = c.m_PropInfo;
    if (p.ucSplitImage) {
        if (p.ucScanMode == kScanModeMulti) {
            for (int side = 0; side < kQorSides; ++side)
                for (int half = 0; half < kQorHalves; ++half)
                    for (int k = 0; k < kQorMultiImages; ++k) {
                        TakeBuffer(c.m_pcOutMultiHalf[side][half][k], page.MultiHalfImageData[side][half][k]);
                        c.m_OutMultiHalfParam[side][half][k] = page.MultiHalfParam[side][half][k];
                    }
            return;
        }
        // Split outputs: front upper, back upper, front lower, back lower.
        TakeBuffer(c.m_pcOutUpper[0], page.SplitImageData[0]);
        TakeBuffer(c.m_pcOutUpper[1], page.SplitImageData[1]);
        TakeBuffer(c.m_pcOutLower[0], page.SplitImageData[2]);
        TakeBuffer(c.m_pcOutLower[1], page.SplitImageData[3]);
        c.m_OutUpperParam[0] = page.SplitParam[0];
        c.m_OutUpperParam[1] = page.SplitParam[1];
        c.m_OutLowerParam[0] = page.SplitParam[2];
        c.m_OutLowerParam[1] = page.SplitParam[3];
        return;
    }
    if (p.ucFrontBackMerging) {
        TakeBuffer(c.m_pcOutMerged, page.MergedImageData);
        c.m_OutMergedParam = page.MergedParam;
        return;
    }
    if (p.ucScanMode == kScanModeMulti) {
        for (int side = 0; side < kQorSides; ++side)
            for (int k = 0; k < kQorMultiImages; ++k) {
                TakeBuffer(c.m_pcOutMulti[side][k], page.MultiImageData[side][k]);
                c.m_OutMultiParam[side][k] = page.MultiParam[side][k];
            }
        return;
    }
    TakeBuffer(c.m_pcOutImage[0], page.FrontImageData);
    TakeBuffer(c.m_pcOutImage[1], page.BackImageData);
    c.m_ulOutImageSize[0] = c.m_pcOutImage[0] ? page.FrontImageSize : 0;
    c.m_ulOutImageSize[1] = c.m_pcOutImage[1] ? page.BackImageSize : 0;
    c.m_pFrameParam[0] = page.FrontParam;
    c.m_pFrameParam[1] = page.BackParam;
    // What the front-end is told is what the buffer holds.
    for (int side = 0; side < kQorSides; ++side) {
        if (FitLinesToBytes(c.m_pFrameParam[side], c.m_ulOutImageSize[side]))
            WriteLog(LOG_ERROR, "Start", "the page holds fewer lines than its geometry: served short");
    }
}

void FreeExtraOutputs(IMAGEDATA& page) {
    for (unsigned char*& extra : page.ExtraImageData) {
        std::free(extra);
        extra = nullptr;
    }
}

// Pages a worker may have in flight ahead of the first queued one.
int DeliveryWindow(void* headArgument) {
    const int count = g_stDravoIni.iImgAccCount > 0 ? g_stDravoIni.iImgAccCount : 6;
    const auto* argument = static_cast<const TaskArgument*>(headArgument);
    if (!argument || !argument->ctl || argument->ctl->m_PropInfo.ucSource != kSourceDuplex) return 2 * count;
    return count;
}

// A record left in the pool when it goes: every buffer it holds is freed,
// whatever the mode.
void ReleaseTaskArgument(void* argument) {
    auto* task = static_cast<TaskArgument*>(argument);
    FreeImageData(task->page);
    delete task;
}

uint32_t CommonFailure(QorDevCtl& c, uint32_t code) {
    const uint32_t result = c.DoCheckReturnError(code);
    if (g_bSigHup.load() == 0) {
        if (c.IsSlotOverridden(QorDevSlot::DoClearDeviceDataBuf)) c.DoClearDeviceDataBuf(true);
    } else {
        g_bSigHup = 0;  // after a hang-up the device keeps its pending data
    }
    c.m_bScanning = 0;
    WriteLog(LOG_ERROR, "ScanPapers", "devctl->m_bScanning = false");
    return result;
}

// An empty feeder before a sheet is loaded ends the batch; paper that runs
// out once the sheet is in the transport loses that sheet and the rest of
// the stack, which the front-end must hear about.
uint32_t SheetLostWhenNoPaper(uint32_t result) {
    if (result != QX_ERR_CTL_NO_PAPER) return result;
    WriteLog(LOG_ERROR, "ScanPapers", "no paper while a sheet was in the transport: the sheet is lost");
    return QX_ERR_CTL_PAPER_JAM;
}

// A signal during a start cancels the batch (the scanning flag); once the
// start returns, the flag is left to the scan thread while one runs, so that
// an idle front-end's signal is never taken for a scan's.
class ScanningWhileStarting {
public:
    explicit ScanningWhileStarting(QorDevCtl& c) : m_c(c) { m_c.m_bScanning = 1; }
    ~ScanningWhileStarting() {
        if (!m_c.ScanThreadStarted() || m_c.ScanThreadEnded()) m_c.m_bScanning = 0;
    }
    ScanningWhileStarting(const ScanningWhileStarting&) = delete;
    ScanningWhileStarting& operator=(const ScanningWhileStarting&) = delete;

private:
    QorDevCtl& m_c;
};

// What a start answers once the batch is cancelled.
uint32_t CancelledStart() {
    WriteLog(LOG_ERROR, "Start", "the batch is cancelled");
    return QX_ERR_CTL_PAUSE_BY_HOST;
}

// Sheets whose every side a step dropped (blank pages skipped) never reach
// the front-end: the log says how many went by before the page a start
// gives, or before the end it reports.
class BlankSheetCount {
public:
    // A sheet was scanned or collected; whether it gave a page shows at the
    // next look for one.
    void SheetTaken() { m_sheetPending = true; }
    void NoPageFound() {
        if (m_sheetPending) ++m_sheets;
        m_sheetPending = false;
    }
    uint32_t BeforePage(uint32_t result) const {
        if (m_sheets > 0) {
            WriteLogF(LOG_ERROR, "Start",
                      result == QX_OK ? "%d sheet(s) dropped as blank before this page"
                                      : "%d sheet(s) dropped as blank, then no page",
                      m_sheets);
        }
        return result;
    }

private:
    int m_sheets = 0;
    bool m_sheetPending = false;
};

// Hands a raw page to the workers; false when memory runs out.
bool QueueRawPage(QorDevCtl& c) {
    IMAGEDATA* page = AllocImageData();
    if (!page) {
        WriteLog(LOG_ERROR, "DoScanThreadFunc", "iamgedata == NULL");
        return false;
    }
    // The record takes the raw buffers over, so the device can deliver the
    // next page while this one is processed.
    HandOverSides(*page, c.m_pcRawImage, c.m_ulRawImageSize, c.m_ImageParam);
    page->AutoColorDetectInfo = c.m_AutoColorDetectInfo;
    auto* argument = new (std::nothrow) TaskArgument{&c, page};
    if (!argument) {
        WriteLog(LOG_ERROR, "DoScanThreadFunc", "stpArg == NULL");
        FreeImageData(page);
        return false;
    }
    c.m_pThreadPool->AddTaskToThreadPool(&QorDevCtl::ThreadCallBackFunc, argument);
    return true;
}

// Waits while memory use is above the limit, at most the throttle's bound;
// false when cancelled meanwhile.
bool WaitForMemory(QorDevCtl& c, int usedMemRate) {
    const auto deadline = std::chrono::steady_clock::now() + g_memoryWaitLimit;
    for (;;) {
        MEMORYINFO info;
        if (GetMemoryInfo(&info) != 0) {
            WriteLog(LOG_ERROR, "DoScanThreadFunc", "Failed to get memory info.");
            return true;
        }
        if (info.total == 0 || info.used == 0) {
            WriteLog(LOG_ERROR, "DoScanThreadFunc", "Memory info is wrong.");
            return true;
        }
        if (!MemoryAboveLimit(info, usedMemRate)) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            // Memory other processes hold may never come back: scanning on
            // beats a batch that stalls for ever.
            WriteLogF(LOG_ERROR, "DoScanThreadFunc", "Memory is still above UsedMemRate %d%% after %lld ms; scanning on.",
                      usedMemRate, static_cast<long long>(g_memoryWaitLimit.count()));
            return true;
        }
        WriteLog(LOG_TRACE, "DoScanThreadFunc", "Memory is too high.");
        std::this_thread::sleep_for(kThrottleInterval);
        if (c.m_bIsCancel) {
            WriteLog(LOG_TRACE, "DoScanThreadFunc", "devctl->m_bIsCancel");
            return false;
        }
    }
}

// The feeder runs ahead of the front-end by at most one sheet per worker:
// enough to keep every worker busy, and a bound on the sheets a one-page
// request (a start, a read, a cancel) takes from the feeder while its page
// is made. False when cancelled meanwhile.
bool WaitForDeliveries(QorDevCtl& c) {
    const int ahead = c.m_pThreadPool ? std::max(1, c.m_pThreadPool->WorkerCount()) : 1;
    while (c.m_iSheetsFed - c.m_iSheetsDelivered.load() >= ahead) {
        if (c.m_bIsCancel) {
            WriteLog(LOG_TRACE, "DoScanThreadFunc", "devctl->m_bIsCancel");
            return false;
        }
        std::this_thread::sleep_for(kThrottleInterval);
    }
    return true;
}

}  // namespace

int GetMemoryInfo(MEMORYINFO* info, const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f) {
        WriteLog(LOG_ERROR, "GetMemoryInfo", "Failed to open /proc/meminfo.");
        return -1;
    }
    *info = MEMORYINFO{};
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long value = 0;
        if (std::sscanf(line, "MemTotal: %llu kB", &value) == 1) {
            info->total = value;
        } else if (std::sscanf(line, "MemFree: %llu kB", &value) == 1) {
            info->free = value;
        } else if (std::sscanf(line, "Buffers: %llu kB", &value) == 1) {
            info->buffers = value;
        } else if (std::sscanf(line, "Cached: %llu kB", &value) == 1) {
            info->cached = value;
        } else if (std::sscanf(line, "SReclaimable: %llu kB", &value) == 1) {
            info->reclaimable = value;
        }
    }
    std::fclose(f);
    info->used = info->total - (info->free + info->buffers) - info->cached - info->reclaimable;
    return 0;
}

void SetMemoryWaitLimitForTesting(std::chrono::milliseconds limit) { g_memoryWaitLimit = limit; }

bool MemoryAboveLimit(const MEMORYINFO& info, int percent) {
    return static_cast<double>(info.used) >= static_cast<double>(info.total) * (percent * 0.01);
}

uint32_t QorDevCtl::Start() {
    WriteLog(LOG_TRACE, "Start", "start");
    // The scan thread and the workers read the properties while a batch
    // runs: they are taken once, when the batch starts, and kept to its end.
    const bool batchRunning = m_pThreadPool != nullptr || ScanThreadStarted() || PageWaiting();
    if (!batchRunning) {
        m_PropInfo = g_PropInfo;
        m_BaseFrameParam[0] = g_BaseImgDataInfo[0];
        m_BaseFrameParam[1] = g_BaseImgDataInfo[1];
    }
    ScanningWhileStarting scanning(*this);
    if (m_PropInfo.ucAutofeed && !m_pThreadPool) {
        const int workers = m_iWorkerCount > 0 ? m_iWorkerCount : ThreadPool::DefaultWorkerCount();
        m_pThreadPool = new (std::nothrow) ThreadPool(DeliveryWindow, ReleaseTaskArgument, workers);
        if (!m_pThreadPool || m_pThreadPool->WorkerCount() == 0) {
            delete m_pThreadPool;
            m_pThreadPool = nullptr;
            WriteLog(LOG_ERROR, "Start", "no worker pool");
            return QX_ERR_CTL_NO_MEM;
        }
        // Each worker holds a sheet's two sides and gives them back as the
        // page is delivered, often several at once: room for all of them and
        // the next sheet's, so that no side is decoded into fresh memory.
        m_pagePool.SetMaxBlocks(std::max<std::size_t>(PageBufferPool::kDefaultBlocks,
                                                      2 * (static_cast<std::size_t>(m_pThreadPool->WorkerCount()) + 1)));
    }
    if (!batchRunning && m_PropInfo.HW_PROCESSING && m_PropInfo.ucHwColorDetect == kHwColorDetectDevice) {
        m_PropInfo.ucScanMode = kScanModeColor;
    }
    if (IsSlotOverridden(QorDevSlot::DoCheckPropList) && DoCheckPropList() != QX_OK) {
        WriteLog(LOG_ERROR, "Start", "DoCheckPropList() != VDL_OK");
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    // A cancel raised while a batch runs (the front-end's signal) stands
    // until the front-end's cancel ends the batch: a later start neither
    // feeds on nor passes for a page.
    if (!batchRunning) {
        m_bIsCancel = 0;
    } else if (m_bIsCancel) {
        return CancelledStart();
    }
    BlankSheetCount blankSheets;

    if (!m_PropInfo.ucAutofeed) {
        // A sheet whose pages a step dropped (a blank page skipped) is
        // followed by the next one, as in a batch; the feeder's no-paper
        // report ends the stack. The flatbed holds one sheet: scanning it
        // again would give the same page, so it ends there.
        const int tries = m_PropInfo.ucSource == kSourceFlatbed ? 1 : kMaxPagelessSheets;
        for (int sheet = 0; sheet < tries; ++sheet) {
            if (PageReady(*this)) return blankSheets.BeforePage(QX_OK);
            blankSheets.NoPageFound();
            const uint32_t result = ScanPapers(this);
            if (result != QX_OK) {
                WriteLog(LOG_TRACE, "Start", "end");
                return blankSheets.BeforePage(result);
            }
            blankSheets.SheetTaken();
        }
        if (PageReady(*this)) return blankSheets.BeforePage(QX_OK);
        blankSheets.NoPageFound();
        WriteLog(LOG_ERROR, "Start", "no page from the sheets scanned");
        return blankSheets.BeforePage(QX_ERR_CTL_NO_PAPER);
    }

    if (!ScanThreadStarted() || (ScanThreadEnded() && m_ulError == QX_OK)) {
        JoinScanThread();
        m_bThreadEnded = false;
        try {
            m_phandle = std::thread(&QorDevCtl::DoScanThreadFunc, this);
        } catch (const std::exception&) {
            m_bThreadEnded = true;
            WriteLog(LOG_ERROR, "Start", "failed to start the scan thread");
            return QX_ERR_CTL_ILLEGAL_PARAM;
        }
    }

    for (;;) {
        if (PageReady(*this)) return blankSheets.BeforePage(QX_OK);
        blankSheets.NoPageFound();
        // The pool wakes us when a task is added, finishes or is taken, the
        // scan thread when it ends; a page it queued before ending is seen
        // first, since the list is looked at before the thread's end.
        const ThreadPool::HeadTask head = m_pThreadPool->WaitForFinishedHead([this] { return ScanThreadEnded(); });
        // The reader serves nothing once the batch is cancelled.
        if (m_bIsCancel) return blankSheets.BeforePage(CancelledStart());
        if (!head.present) {
            WriteLog(LOG_ERROR, "Start", "pthread_kill(m_phandle, 0) == ESRCH");
            // The thread ends without a code only when cancelled: never a
            // start that passes for a page.
            return blankSheets.BeforePage(m_ulError != QX_OK ? m_ulError.load() : CancelledStart());
        }
        // Stays at the head until cancel.
        if (head.result != QX_OK) return blankSheets.BeforePage(head.result);
        auto* argument = static_cast<TaskArgument*>(m_pThreadPool->TakeFinishedHead());
        if (!argument) continue;
        ++m_iSheetsDelivered;
        MoveOutputs(*this, *argument->page);
        FreeImageData(argument->page);
        delete argument;
        blankSheets.SheetTaken();
    }
}

uint32_t QorDevCtl::ScanPapers(QorDevCtl* ctl) {
    WriteLog(LOG_TRACE, "ScanPapers", "start");
    if (!ctl) {
        WriteLog(LOG_ERROR, "ScanPapers", "QX_ERR_CTL_ILLEGAL_PARAM");
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    QorDevCtl& c = *ctl;
    const bool autofeed = c.m_PropInfo.ucAutofeed != 0;
    c.m_bScanning = 1;
    c.m_AutoColorDetectInfo = QOR_AUTO_COLOR_DETECT_INFO{};

    uint32_t code = c.ScanPrepare();
    if (code != QX_OK) {
        const uint32_t result = c.DoCheckReturnError(code);
        c.m_bScanning = 0;
        WriteLog(LOG_ERROR, "ScanPapers", "devctl->ScanPrepare != VDL_OK");
        return result;
    }
    // Once the front-end has cancelled, no further sheet leaves the feeder.
    if (autofeed && c.m_bIsCancel) {
        c.m_bScanning = 0;
        WriteLog(LOG_TRACE, "ScanPapers", "cancelled before the next sheet was fed");
        return QX_ERR_CTL_PAUSE_BY_HOST;
    }
    code = c.DoLoadPaper();
    if (code != QX_OK) {
        const uint32_t result = c.DoCheckReturnError(code);
        c.m_bScanning = 0;
        WriteLog(LOG_ERROR, "ScanPapers", "devctl->DoLoadPaper != VDL_OK");
        return result;
    }
    // A controller that loads the sheet itself has it in the transport from
    // here on; others feed it with the scan command.
    const bool sheetLoaded = c.IsSlotOverridden(QorDevSlot::DoLoadPaper) && c.m_PropInfo.ucSource != 0;
    if (autofeed && sheetLoaded) ++c.m_iSheetsFed;
    if (autofeed && !sheetLoaded && c.m_bIsCancel) {
        c.m_bScanning = 0;
        WriteLog(LOG_TRACE, "ScanPapers", "cancelled before the next sheet was fed");
        return QX_ERR_CTL_PAUSE_BY_HOST;
    }
    code = c.DoStartScan();
    if (autofeed && !sheetLoaded && code == QX_OK) ++c.m_iSheetsFed;
    if (code != QX_OK) {
        WriteLog(LOG_ERROR, "ScanPapers", "(ulError = devctl->DoStartScan()) != VDL_OK");
        const uint32_t result = CommonFailure(c, code);
        return sheetLoaded ? SheetLostWhenNoPaper(result) : result;
    }

    unsigned char** front = autofeed ? &c.m_pcRawImage[0] : &c.m_pcOutImage[0];
    unsigned char** back = autofeed ? &c.m_pcRawImage[1] : &c.m_pcOutImage[1];
    uint32_t* frontSize = autofeed ? &c.m_ulRawImageSize[0] : &c.m_ulOutImageSize[0];
    uint32_t* backSize = autofeed ? &c.m_ulRawImageSize[1] : &c.m_ulOutImageSize[1];
    std::free(*front);
    std::free(*back);
    *front = nullptr;
    *back = nullptr;
    *frontSize = 0;
    *backSize = 0;
    code = c.DoGetImageData(reinterpret_cast<char**>(front), frontSize, reinterpret_cast<char**>(back), backSize);
    if (code != QX_OK) {
        WriteLog(LOG_ERROR, "ScanPapers", "ulError != VDL_OK");
        return SheetLostWhenNoPaper(CommonFailure(c, code));
    }

    if (c.m_iSaveDevImg == 1) {
        switch (c.m_PropInfo.ucSource) {
            case 0:
            case 1: c.CreateDeviceImage(1); break;
            case 2: c.CreateDeviceImage(0); break;
            case 3:
                c.CreateDeviceImage(1);
                std::this_thread::sleep_for(1ms);
                c.CreateDeviceImage(0);
                break;
            default: break;
        }
    }

    if (!autofeed) {
        IMAGEDATA* page = AllocImageData();
        if (!page) {
            WriteLog(LOG_ERROR, "ScanPapers", "stpImageData == NULL");
            return CommonFailure(c, QX_ERR_CTL_NO_MEM);
        }
        HandOverSides(*page, c.m_pcOutImage, c.m_ulOutImageSize, c.m_pFrameParam);
        page->AutoColorDetectInfo.bSoftCrpRetry = c.m_SavedAutoColorDetectInfo.bSoftCrpRetry;
        page->AutoColorDetectInfo.bFrontSoftCrpRetry = c.m_SavedAutoColorDetectInfo.bFrontSoftCrpRetry;
        page->AutoColorDetectInfo.bBackSoftCrpRetry = c.m_SavedAutoColorDetectInfo.bBackSoftCrpRetry;
        code = c.IsSlotOverridden(QorDevSlot::ImageProcess) ? c.ImageProcess(page) : QX_OK;
        if (code != QX_OK) {
            if (c.m_PropInfo.ucScanMode == kScanModeMulti) FreeExtraOutputs(*page);
            // A failed page is dropped whole, so a later start cannot serve it.
            FreeImageData(page);
            WriteLog(LOG_ERROR, "ScanPapers", "ulError != VDL_OK");
            return CommonFailure(c, code);
        }
        MoveOutputs(c, *page);
        if (page->FrontImageData || page->BackImageData) {
            TakeBuffer(c.m_pcOutImage[0], page->FrontImageData);
            TakeBuffer(c.m_pcOutImage[1], page->BackImageData);
            c.m_ulOutImageSize[0] = page->FrontImageSize;
            c.m_ulOutImageSize[1] = page->BackImageSize;
        }
        FreeImageData(page);
    }

    code = c.DoCheckPaperJam();
    if (code != QX_OK) {
        WriteLog(LOG_ERROR, "ScanPapers", "devctl->DoCheckPaperJam != VDL_OK");
        return CommonFailure(c, code);
    }
    c.m_bScanning = 0;
    WriteLog(LOG_TRACE, "ScanPapers", "end");
    return QX_OK;
}

void QorDevCtl::DoScanThreadFunc(QorDevCtl* ctl) {
    WriteLog(LOG_TRACE, "DoScanThreadFunc", "start");
    if (!ctl) {
        WriteLog(LOG_ERROR, "DoScanThreadFunc", "devctl == NULL");
        return;
    }
    QorDevCtl& c = *ctl;
    struct EndMark {
        QorDevCtl& c;
        ~EndMark() {
            WriteLog(LOG_TRACE, "DoScanThreadFunc", "end");
            c.m_bScanning = 0;
            c.m_bThreadEnded = true;
            // A start waiting for a page learns that none will come.
            if (c.m_pThreadPool) c.m_pThreadPool->WakeWaiters();
        }
    } endMark{c};

    int usedMemRate = g_stDravoIni.iUsedMemRate;
    if (usedMemRate < 1 || usedMemRate > 100) usedMemRate = 60;
    c.m_ulError = ScanPapers(&c);
    for (;;) {
        if (c.m_ulError != QX_OK) return;
        if ((c.m_pcRawImage[0] || c.m_pcRawImage[1]) && !QueueRawPage(c)) {
            c.m_ulError = QX_ERR_CTL_NO_MEM;
            return;
        }
        if (c.m_bIsCancel) {
            WriteLog(LOG_TRACE, "DoScanThreadFunc", "devctl->m_bIsCancel");
            return;
        }
        if (!WaitForMemory(c, usedMemRate)) return;
        if (!WaitForDeliveries(c)) return;
        if (c.m_bIsCancel) {
            WriteLog(LOG_TRACE, "DoScanThreadFunc", "devctl->m_bIsCancel");
            return;
        }
        std::this_thread::sleep_for(100us);
        c.m_ulError = ScanPapers(&c);
    }
}

uint32_t QorDevCtl::ThreadCallBackFunc(void* argument) {
    auto* task = static_cast<TaskArgument*>(argument);
    if (!task || !task->ctl || !task->page) return QX_ERR_CTL_ILLEGAL_PARAM;
    QorDevCtl& c = *task->ctl;
    if (!c.IsSlotOverridden(QorDevSlot::ImageProcess)) return QX_OK;
    const uint32_t result = c.ImageProcess(task->page);
    if (result != QX_OK && c.m_PropInfo.ucScanMode == kScanModeMulti) FreeExtraOutputs(*task->page);
    return result;
}
