// The generic controller: the class the backend drives the oldest models
// with and from which every family controller derives. It is a controller
// root and the device command set in one object, so families reach the
// device through the inherited commands.
#pragma once

#include "qor_devctl.h"
#include "wire/qx_command_set.h"
#include "imprinter/qx_imprinter.h"
#include "imprinter/qx_imprinter_settings.h"
#include "page/qx_tone_curve.h"
#include "wire/qx_usb_port.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

// Window settings of one scan, 1/1200 inch for lengths.
struct QX_WINDOW_INFO {
    uint16_t usXRes;
    uint16_t usYRes;
    uint32_t ulULX;
    uint32_t ulULY;
    uint32_t ulWidth;
    uint32_t ulLength;
    uint16_t usThreshold;
    uint8_t ucComposition;  // 0 lineart, 1 halftone, 2 grey, 5 colour
    uint16_t usBitsPerPixel;
    uint16_t usPattern1;
    uint16_t usPattern2;
    uint8_t bPropFlag;
    uint8_t ucJpegType;
    uint8_t ucJpegQuality;
    uint8_t ucEmphasisBW;
    uint8_t ucEmphasisColor;
    uint32_t ulPageWidth;
    uint32_t ulPageLength;
    uint8_t bDescFlag;
    uint8_t ucVariance;
};

constexpr uint8_t QX_WINDOW_FRONT = 0x00;
constexpr uint8_t QX_WINDOW_BACK = 0x80;
constexpr uint8_t QX_WINDOW_FRONT_LINEART = 0x01;
constexpr uint8_t QX_WINDOW_BACK_LINEART = 0x81;
constexpr uint32_t kQxWindowDescriptorSize = 64;
constexpr uint32_t kQxWindowHeaderSize = 8;

// A window length in 1/1200 inch widened to whole blocks of `block` pixels
// at `resolution` dpi (JPEG blocks).
uint32_t AlignToBlocks(uint32_t length, uint32_t resolution, uint32_t block);

// Bytes of an uncompressed page that fills the window, with a pixel and a
// line to spare for the device's rounding.
uint64_t WindowPageBytes(const QX_WINDOW_INFO& window);

// Scan modes and sources of the property block.
constexpr uint8_t QX_SCAN_MODE_LINEART = 0;
constexpr uint8_t QX_SCAN_MODE_HALFTONE = 1;
constexpr uint8_t QX_SCAN_MODE_GRAY = 2;
constexpr uint8_t QX_SCAN_MODE_COLOR = 3;
constexpr uint8_t QX_SCAN_MODE_AUTO_COLOR = 4;
constexpr uint8_t QX_SCAN_MODE_MULTI = 5;
constexpr uint8_t QX_SOURCE_FLATBED = 0;
constexpr uint8_t QX_SOURCE_ADF_FRONT = 1;
constexpr uint8_t QX_SOURCE_ADF_BACK = 2;
constexpr uint8_t QX_SOURCE_ADF_DUPLEX = 3;
constexpr int32_t QX_PAPER_SIZE_CUSTOM = 0;
constexpr int32_t QX_PAPER_SIZE_AUTO = 15;

// Function codes of the image library's control entry used by the page steps.
constexpr int FUNC_CROP = 0x01;
constexpr int FUNC_TAB = 0x02;
constexpr int FUNC_DUPCROP = 0x04;
constexpr int FUNC_DUPPHR = 0x08;
constexpr int FUNC_PHR = 0x10;
constexpr int FUNC_DCM = 0x20;
constexpr int FUNC_BPD = 0x40;
constexpr int FUNC_SRGB = 0x80;
constexpr int FUNC_CROP_BG_WHITE = 0x1000;
constexpr int FUNC_CROP_Brandro2 = 0x2000;

// The crop steps of the generic page pipeline, supplied by the geometry
// steps: cut a decoded page to its frame, and deskew-and-crop one side.
// Empty steps are the controller's own (QxPageSteps); tests put stand-ins.
struct QxCropSteps {
    std::function<int(char* image, QX_IMAGEDATA_PARAMETERS* in, QX_IMAGEDATA_PARAMETERS* out, int mode)> imageCrop;
    std::function<int(char*** images, int side, IMAGEDATA* page)> cropPageNew;
};

class QorDevCtlQxzavrin : public QorDevCtl, public QxCommandSet {
public:
    // Talks through the process's USB manager, or through `port` when given.
    explicit QorDevCtlQxzavrin(QxUsbPort* port = nullptr);
    ~QorDevCtlQxzavrin() override;

    // Both bases keep a status-file path; the controller's is the one meant.
    using QorDevCtl::m_szHardwareStatusPath;

    // Names the device's hardware-status file in `folder` (the shared-memory
    // folder when null) for both the controller and its commands. False
    // when the name is refused; the commands then fail to record status.
    bool UseHardwareStatusFile(const char* folder, const char* deviceName);

    uint32_t DoGHSCheck(QX_HARDWARE_STATUS* status) override;
    uint32_t DoEjectPaper() override;
    uint32_t DoReversePaper() override;
    uint32_t DoGetCurrentHDStatus(QX_HARDWARE_STATUS* status) override;
    uint32_t DoCreateDevice() override;
    uint32_t DoReleaseDevice() override;
    uint32_t DoCheckDeviceCondition() override;
    uint32_t DoCheckPropList() override;
    uint32_t DoScanModeSetting() override;
    uint32_t DoSetWindowInfo() override;
    uint32_t DoCheckReturnError(unsigned int error) override;
    uint32_t DoADFCheck() override;
    uint32_t DoCheckPaperJam() override;
    uint32_t DoTryLampOn() override;
    uint32_t DoLoadPaper() override;
    uint32_t DoStartScan() override;
    uint32_t DoClearDeviceDataBuf(bool clear) override;
    uint32_t DoCheckScanReady() override;
    uint32_t DoGetCount(unsigned int* scanPages, unsigned int* pickRoller, unsigned int* padAssy,
                        unsigned int* flatbed) override;
    uint32_t DoClearCount(unsigned char which) override;
    uint32_t DoScanButtonSend(void* bytes, unsigned int length) override;
    uint32_t DoScanButtonRecieve(void* buffer, unsigned int length) override;
    uint32_t GetSleepTime(unsigned char* sleepByte) override;
    uint32_t SetSleepTime(unsigned char minutes) override;
    uint32_t ReadHardWareInfo(SCInfo* info) override;

    // Image data reading: one page from the device, and the finished frames
    // to the front-end (qx_image_reading.cpp, qx_frame_reader.cpp).
    uint32_t DoGetImageData(char** front, unsigned int* frontSize, char** back, unsigned int* backSize) override;
    uint32_t UpdateImageDataInfo();
    void SetReadImgBufSize() override;
    SANE_Status ReadImgBuf(unsigned char* buf, int max, int* len) override;
    SANE_Status ReadPageBuf(char* data, int* remaining, unsigned char* buf, int max, int* len);
    // Bytes of the frame a slot holds (qx_frame_reader.cpp).
    int32_t FrameBytes(const OutputSlot& slot) const;
    // Bytes asked for with each READ of image data.
    uint32_t ImageBlockSize() const;
    // Bytes a side's buffer starts with: a raw page's whole window (and a
    // block for the padded last one), else one block.
    std::size_t FirstSideCapacity(uint32_t block) const;

    // Slot 41: the per-side filter and dropout step of the page pipeline.
    virtual uint32_t DoImageProc(char** image, QX_IMAGEDATA_PARAMETERS* param, int side, char** out);

    uint32_t DoGetAutoColorDetectInfo();

    // The tables sent to the device before a batch (slot 17).
    uint32_t DoSendLUTTable() override;
    // The page pipeline (slot 32): decoded, cropped, judged, toned and
    // converted in place (qx_page_pipeline.cpp).
    uint32_t ImageProcess(IMAGEDATA* page) override;
    using QorDevCtl::ImageProcess;
    // One function of the image library's control entry on one page side
    // (slot 42: the families put their own selection in its place).
    virtual int DoSelectFunc(int func, char*** images, int side, bool first, IMAGEDATA* page, int* result);
    // True for a family whose own page pipeline replaces the generic one
    // (qx_page_pipeline.cpp), which refuses what it cannot give.
    virtual bool RunsFamilyPagePipeline() const { return false; }

    // Tone steps (qx_tone_adjustment.cpp). Each works on one page's own tone
    // state, so workers never share a table.
    uint32_t DoToneAdjustment(int side, char*** images, IMAGEDATA* page, QxPageTone* tone) const;
    void I3ipIpunitProcess_ManualLUT(uint8_t scanMode, QxPageTone* tone) const;
    int I3ipIpunitProcess_AutoLUT(uint8_t scanMode, I3ipImageInfo* image, uint8_t* lut, QxPageTone* tone) const;
    void GetNormalLUTParams(bool lineart, bool errorDiffusion, QOR_PROP_INFO* prop) const;

    // The model key handed to the control entry ("" for other device types).
    static const char* ModelKey(int32_t devType);
    QxCropSteps m_cropSteps;

    // The imprinter: slots 23 and 24.
    uint32_t DoImprinterEndorser() override;
    uint32_t SC_SupportEndoCounterType(unsigned short& counterType) override;

    // Window descriptors.
    void MakeWindowDescriptor(char* desc, QX_WINDOW_INFO* window);
    uint32_t SetWindow(QX_WINDOW_INFO* front, QX_WINDOW_INFO* back);
    uint32_t SetAutoColorDetectWindow(QX_WINDOW_INFO* front, QX_WINDOW_INFO* back);

    // Whether the opened model offers a setting of its device-table row.
    static bool ModelSupports(int option);

    // The expected product name of a device type ("" when the type has none).
    static const char* ExpectedProductName(int32_t devType);

    QX_WINDOW_INFO m_WindowInfo = {};
    int32_t m_OutRemaining[kOutputSlotCount] = {};
    int32_t m_nReadOffset = 0;
    // Bit 0 of hardware status byte 3: the page length comes from detection.
    uint8_t m_bScanMode = 0;

    // Upper bounds of the device waits; tests shorten them.
    std::chrono::milliseconds m_readyWaitLimit{std::chrono::seconds(120)};
    std::chrono::milliseconds m_readyPollInterval{3};
    std::chrono::milliseconds m_lampWaitLimit{std::chrono::seconds(121)};
    std::chrono::milliseconds m_lampPollInterval{50};
    std::chrono::milliseconds m_colorDetectWaitLimit{std::chrono::seconds(120)};
    std::chrono::milliseconds m_colorDetectPollInterval{2};
    // A sheet fed by hand: no limit (a person is feeding), only the poll.
    std::chrono::milliseconds m_manualFeedPollInterval{50};
    // Image data: readiness of a side, and the end of the scan.
    std::chrono::milliseconds m_dataReadyWaitLimit{std::chrono::seconds(60)};
    std::chrono::milliseconds m_scanEndWaitLimit{std::chrono::seconds(120)};
    std::chrono::milliseconds m_scanEndRetryInterval{200};

protected:
    bool HwColorDetectOn() const { return m_PropInfo.ucHwColorDetect == 1; }
    uint32_t SendWindowList(const unsigned char* list, uint32_t length);
    uint32_t SendWindowListOnce(const unsigned char* list, uint32_t length);
    uint32_t PaperMove(int action, bool ejecting);

private:
    QxManagerUsbPort m_managerPort;
    QxImprinter m_imprinter;
};

// Settings of the opened model's device-table row (g_tpDevCtlInfo).
enum QxModelOption { QX_OPT_SOURCE = 0, QX_OPT_BACKGROUND = 1, QX_OPT_PREPICK = 2, QX_OPT_SLEEP = 3 };
