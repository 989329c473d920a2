// The fourteen SANE entry points of libsane-dravo and the process-wide state
// behind them: one USB manager, one controller for the open device, the
// device list, the start-up configuration and the signal handler.
#include "backend_config.h"
#include "controller_option_device.h"
#include "devices/device_group.h"
#include "devices/devctl_class.h"
#include "devices/device_table.h"
#include "devices/parse_xml_file.h"
#include "dravo_log.h"
#include "dravo_paths.h"
#include "dravo_process.h"
#include "dravo_usb_ids.h"
#include "entry_guard.h"
#include "engine/scan_engine.h"
#include "library_loader.h"
#include "jpeg_library.h"
#include "options/backend_flags.h"
#include "options/frontend_option.h"
#include "options/option_model.h"
#include "options/scan_properties.h"
#include "devctl/qor_devctl.h"
#include "qor_devctl_factory.h"
#include "qor_manager_usb.h"
#include "wire/qx_hardware_status_file.h"
#include "signal_chain.h"

#include <sane/sane.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>

#define DRAVO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr SANE_Int kVersionCode = SANE_VERSION_CODE(1, 0, 21);
constexpr auto kOpenSleep = std::chrono::milliseconds(500);
constexpr int kOpenTries = 3;

QorDevCtl* vandrell = nullptr;
// The handle the last open gave out; null once it is closed.
SANE_Handle g_openHandle = nullptr;
// Between a successful start and the cancel (or close) that ends the batch.
bool g_bScanPending = false;
// The frame the last start gave out, as the front-end was told at that start.
// It describes the frame until the next start or the cancel, also once the
// frame has been read to its end: saned reads a frame whole before it
// answers its client's question about it.
SANE_Parameters g_startedFrame{};
std::unique_ptr<ControllerOptionDevice> g_optionDevice;
SANE_Device** qor_usb_device_list = nullptr;
int m_iDevCount = 0;
long long m_siTotalByte = 0;
uint8_t g_bNV77 = 0;
uint8_t g_bNV77Support = 0;
char szStrStatus[80];
// From the start of an init to the exit that ends it: an exit without one
// has nothing to free, and may come after this library's objects are gone.
bool g_bInitialised = false;
pid_t g_initProcess = 0;
bool g_bExitHandlerRegistered = false;

bool SecondBackendOwnsDevice() { return g_bNV77 && g_bNV77Support; }

template <typename Function>
Function* SecondBackend(SecondBackendEntry entry) {
    return reinterpret_cast<Function*>(g_sane_dravo2[entry]);
}

// The backend's part comes first (a running batch is cancelled, or the
// scanner is given back), then the front-end's handler decides how to end;
// without one, the default action ends the process.
void SignalProcess(int signal, siginfo_t* info, void* context) {
    const bool frontEndHandles = signalchain::PreviousOf(signal) == signalchain::Previous::kHandler;
    // Between two pages of a batch the scan thread still runs: that is
    // scanning too, and ends through the cancel rather than mid-transfer.
    if (vandrell && (vandrell->m_bScanning || !vandrell->ScanThreadEnded())) {
        // The scan engine stops at its next check.
        if (signal == SIGHUP) g_bSigHup = 1;
        vandrell->m_bIsCancel = 1;
        if (frontEndHandles) signalchain::PassOn(signal, info, context);
        return;
    }
    // A front-end with a handler of its own closes the scanner itself.
    if (!frontEndHandles && qor_usb_manager) qor_usb_manager->EndExcusive(nullptr);
    signalchain::PassOn(signal, info, context);
}

void InstallSignalHandler() { signalchain::Install(SignalProcess); }

void FreeDeviceList() {
    if (!qor_usb_device_list) return;
    for (int i = 0; i <= m_iDevCount; ++i) {
        SANE_Device* device = qor_usb_device_list[i];
        if (!device) {
            if (GetLogLevel() >= LOG_DEBUG) WriteLogF(LOG_DEBUG, "FreeDeviceList", "qor_usb_device_list[%d] is NULL", i);
            continue;
        }
        std::free(const_cast<char*>(device->name));
        std::free(const_cast<char*>(device->vendor));
        std::free(const_cast<char*>(device->model));
        std::free(const_cast<char*>(device->type));
        std::free(device);
        if (GetLogLevel() >= LOG_DEBUG) {
            WriteLogF(LOG_DEBUG, "FreeDeviceList", "qor_usb_device_list[%d] is released", i);
        }
    }
    std::free(qor_usb_device_list);
    qor_usb_device_list = nullptr;
    m_iDevCount = 0;
}

// A handle a front-end may still use: the one of the device open now.
bool IsOpenHandle(SANE_Handle handle) { return handle != nullptr && handle == g_openHandle; }

void DeleteController() {
    g_openHandle = nullptr;
    g_bScanPending = false;
    g_pOptionDevice = nullptr;
    g_optionDevice.reset();
    delete vandrell;
    vandrell = nullptr;
}

// A running batch is cancelled before the device or the controller goes.
void CancelRunningBatch() {
    if (vandrell && (vandrell->ScanThreadStarted() || vandrell->m_pThreadPool)) vandrell->Cancel();
}

bool IsNetworkAttached(int32_t type) {
    switch (GetDevCtlClassByDevType(type)) {
        case QorDevCtlClass::Ostrel:
        case QorDevCtlClass::Brandor4:
            return true;
        case QorDevCtlClass::QxZavrin6:
            return WendlDeviceGroup().IsZavrin6Net(type);
        case QorDevCtlClass::Pellax:
            return WendlDeviceGroup().IsPellaxNet(type);
        default:
            return false;
    }
}

// What the open logs when the controller of the class cannot be allocated.
const char* AllocationFailureText(QorDevCtlClass cls) {
    switch (cls) {
        case QorDevCtlClass::Ostrel: return "new QorDevCtlOstrel() failure";
        case QorDevCtlClass::QxZavrin6: return "new QorDevCtlQxZavrin6() failure";
        case QorDevCtlClass::Brandor4: return "new QorDevCtlBrandor4() failure";
        case QorDevCtlClass::Pellax: return "new QorDevCtlPellax() failure";
        default: return "new VDLDevCtlQxzavrin() failure";
    }
}

SANE_Status OpenSecondBackend(SANE_String_Const name, SANE_Handle* handle) {
    if (!g_bNV77Support) {
        WriteLog(LOG_TRACE, "sane_dravo_open", "end");
        return SANE_STATUS_UNSUPPORTED;
    }
    SANE_Status status = SecondBackend<decltype(sane_init)>(NV77_INIT)(nullptr, nullptr);
    if (status != SANE_STATUS_GOOD) {
        WriteLog(LOG_ERROR, "sane_dravo_open", "g_func_init() != SANE_STATUS_GOOD");
        g_bNV77 = 0;
        return status;
    }
    const SANE_Device** devices = nullptr;
    status = SecondBackend<decltype(sane_get_devices)>(NV77_GET_DEVICES)(&devices, SANE_FALSE);
    if (status != SANE_STATUS_GOOD) {
        WriteLog(LOG_ERROR, "sane_dravo_open", "g_func_get_devices() != SANE_STATUS_GOOD");
        g_bNV77 = 0;
        return status;
    }
    status = SecondBackend<decltype(sane_open)>(NV77_OPEN)(name, handle);
    if (status != SANE_STATUS_GOOD) {
        WriteLog(LOG_ERROR, "sane_dravo_open", "g_func_open() != SANE_STATUS_GOOD");
        g_bNV77 = 0;
        return status;
    }
    WriteLog(LOG_TRACE, "sane_dravo_open", "end");
    return SANE_STATUS_GOOD;
}

SANE_Status LoadImageLibraries() {
    if (!LoadLibjpeg8()) return SANE_STATUS_IO_ERROR;
    LoadLibFunc();
    if (!ImageLibraryLoaded()) return SANE_STATUS_IO_ERROR;
    g_bImageLibraryLoaded = 1;
    g_bHasBPDFunction = g_BPDFunction != nullptr;
    g_bHasSRGBFunction = g_SRGBFunction != nullptr;
    for (int (*load)() : {LoadI3ipOrientation3, LoadLibBackSoften, LoadLibRotation, LoadLibMonoClassic,
                          LoadI3ipBinarization, LoadI3ipHueSense}) {
        if (!load()) return SANE_STATUS_IO_ERROR;
    }
    auto initSinCos = reinterpret_cast<int32_t (*)()>(g_KEZT_INITSINCOS);
    if (!initSinCos || initSinCos() == 0) return SANE_STATUS_IO_ERROR;
    return SANE_STATUS_GOOD;
}

SANE_Status Init(SANE_Int* version_code) {
    g_bInitialised = true;
    g_initProcess = getpid();
    StartLog();
    WriteLog(LOG_TRACE, "sane_dravo_init", "start");
    InstallSignalHandler();
    if (version_code) *version_code = kVersionCode;
    delete qor_usb_manager;
    qor_usb_manager = new (std::nothrow) QorManagerUsb();
    if (!qor_usb_manager) {
        WriteLog(LOG_ERROR, "sane_dravo_init", "new QorManagerUsb() failure");
        return SANE_STATUS_NO_MEM;
    }
    const SANE_Status loaded = LoadImageLibraries();
    if (loaded != SANE_STATUS_GOOD) return loaded;
    g_bNV77Support = static_cast<uint8_t>(LoadNV77Func());
    InitDravoIni(DRAVO_ETC_DIR "/dravo.ini");
    StartUsbLog(g_stDravoIni.iUsbLevelLog);
    InitSimpleScanConf(DRAVO_ETC_DIR "/simple-scan.conf");
    ResetHardwareStatusRecord();
    g_bIsScanimage = CheckSpecifyProcess("scanimage");
    g_bIsXsane = CheckSpecifyProcess("xsane");
    g_clParseXMLFile.GetDevCtlListFromXML();
    // Looked up as before, but never run: liveness is read from /proc, so a
    // missing ps or grep only costs a log line.
    if (!qor_usb_manager->InitSystemToolPath()) {
        WriteLog(LOG_ERROR, "sane_dravo_init", "ps or grep is missing; the backend does not need them");
    }
    WriteLog(LOG_TRACE, "sane_dravo_init", "end");
    return SANE_STATUS_GOOD;
}

SANE_Status GetDevices(const SANE_Device*** device_list) {
    WriteLog(LOG_TRACE, "sane_dravo_get_devices", "start");
    if (!device_list || !qor_usb_manager) return SANE_STATUS_INVAL;
    FreeDeviceList();
    const int result = qor_usb_manager->GetDeviceList(&m_iDevCount);
    if (result != 0) {
        WriteLog(LOG_ERROR, "sane_dravo_get_devices", "GetDeviceList == NULL");
        m_iDevCount = 0;
        return static_cast<SANE_Status>(result);
    }
    if (m_iDevCount < 1) {
        WriteLog(LOG_ERROR, "sane_dravo_get_devices", "no device found");
        return SANE_STATUS_INVAL;
    }
    qor_usb_device_list = static_cast<SANE_Device**>(std::calloc(m_iDevCount + 1, sizeof(SANE_Device*)));
    if (!qor_usb_device_list) {
        WriteLog(LOG_ERROR, "sane_dravo_get_devices", "qor_usb_device_list == NULL");
        return SANE_STATUS_NO_MEM;
    }
    for (int i = 0; i < m_iDevCount; ++i) {
        auto* device = static_cast<SANE_Device*>(std::calloc(1, sizeof(SANE_Device)));
        if (!device) {
            WriteLog(LOG_ERROR, "sane_dravo_get_devices", "qor_usb_device_list[iDevIdx] == NULL");
            return SANE_STATUS_NO_MEM;
        }
        qor_usb_device_list[i] = device;
        const QorUsbDeviceEntry* entry = qor_usb_manager->GetDevice(i);
        if (!entry) {
            WriteLog(LOG_ERROR, "sane_dravo_get_devices", "no device found");
            return SANE_STATUS_INVAL;
        }
        device->name = strdup(entry->name.c_str());
        device->vendor = strdup(entry->manufacturer ? entry->manufacturer : "");
        device->model = strdup(entry->model ? entry->model : "");
        device->type = strdup(entry->type ? entry->type : "");
        if (!device->name || !device->vendor || !device->model || !device->type) {
            WriteLog(LOG_ERROR, "sane_dravo_get_devices",
                     "sdDev.model == NULL || sdDev.vendor == NULL || sdDev.type == NULL || sdDev.name == NULL");
            return SANE_STATUS_NO_MEM;
        }
        if (GetLogLevel() >= LOG_DEBUG) {
            WriteLogF(LOG_DEBUG, "sane_dravo_get_devices", "sdDev: model %s, vendor %s, type %s, name %s",
                      device->model, device->vendor, device->type, device->name);
        }
    }
    *device_list = const_cast<const SANE_Device**>(qor_usb_device_list);
    WriteLog(LOG_TRACE, "sane_dravo_get_devices", "end");
    return SANE_STATUS_GOOD;
}

SANE_Status Open(SANE_String_Const devicename, SANE_Handle* handle) {
    WriteLog(LOG_TRACE, "sane_dravo_open", "start");
    InstallSignalHandler();
    if (!handle || !qor_usb_manager) return SANE_STATUS_INVAL;
    if (m_iDevCount == 0) {
        const int result = qor_usb_manager->GetDeviceList(&m_iDevCount);
        if (result != 0) {
            WriteLog(LOG_ERROR, "sane_dravo_open", "GetDeviceList == NULL");
            m_iDevCount = 0;
            return static_cast<SANE_Status>(result);
        }
    }
    std::string name = devicename ? devicename : "";
    if (name.empty() && m_iDevCount > 0) name = qor_usb_manager->GetDevice(0)->name;
    // Names are kept in fixed fields (the exclusive-access slot); refuse
    // what cannot fit rather than cut it into another device's name.
    if (name.size() >= 64) return SANE_STATUS_INVAL;

    const int product = qor_usb_manager->SwitchScanner(name.c_str());
    g_bNV77 = DRAVO_USB_IS_SECOND_BACKEND_PID(product) ? 1 : 0;
    if (g_bNV77) return OpenSecondBackend(name.c_str(), handle);

    const int attached = qor_usb_manager->AttachShareMemory();
    if (attached != 0) {
        WriteLog(LOG_ERROR, "sane_dravo_open", "InitShareMemory error");
        // A user outside the scanner group is told so, never handed a
        // second table beside the one the others hold the scanners in.
        return attached == SANE_STATUS_ACCESS_DENIED ? SANE_STATUS_ACCESS_DENIED : SANE_STATUS_INVAL;
    }
    const bool openSleep = g_stDravoIni.iUsbOpenSleep == 1;
    if (openSleep) std::this_thread::sleep_for(kOpenSleep);
    int result = 0;
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        result = qor_usb_manager->Open(name.c_str());
        if (result != SANE_STATUS_DEVICE_BUSY) break;
        if (openSleep && attempt + 1 < kOpenTries) std::this_thread::sleep_for(kOpenSleep);
    }
    if (result != 0) {
        WriteLog(LOG_ERROR, "sane_dravo_open", "Open failed.");
        return QorDevCtl::ConvertToSaneErr(static_cast<uint32_t>(result));
    }

    CancelRunningBatch();
    DeleteController();
    // A front-end that closed without a cancel left the reader's position.
    ResetReaderPosition();
    SANE_Status status = CreateOptList(qor_usb_manager->GetVendor(), qor_usb_manager->GetProductID());
    if (status != SANE_STATUS_GOOD) {
        WriteLog(LOG_ERROR, "sane_dravo_open", "CreateOptList() != SANE_STATUS_GOOD");
        qor_usb_manager->Close();
        return status;
    }
    const QorDevCtlClass controllerClass = GetDevCtlClassByDevType(g_iDevType);
    // The second backend's types have no controller here either.
    if (controllerClass == QorDevCtlClass::None || controllerClass == QorDevCtlClass::SecondBackend) {
        WriteLog(LOG_ERROR, "sane_dravo_open", "g_iDevType invalid");
        qor_usb_manager->Close();
        return SANE_STATUS_UNSUPPORTED;
    }
    // The class exists, so no controller means no memory.
    std::unique_ptr<QorDevCtl> controller = CreateDevCtl(g_iDevType, name.c_str());
    if (!controller) {
        WriteLog(LOG_ERROR, "sane_dravo_open", AllocationFailureText(controllerClass));
        qor_usb_manager->Close();
        return SANE_STATUS_NO_MEM;
    }
    vandrell = controller.release();
    g_optionDevice = std::make_unique<ControllerOptionDevice>(*vandrell);
    g_pOptionDevice = g_optionDevice.get();

    // A front-end never closes a handle it did not get: a device that fails
    // here is given back at once, or it would stay claimed (and busy for a
    // retry) until the process ends.
    uint32_t error = 0;
    const bool reserving = IsNetworkAttached(g_iDevType);
    if (reserving) error = vandrell->DoDeviceReserving(true);
    if (error == 0) {
        error = vandrell->InitDevice();
        // A scanner reserved for a host that gave up would stay closed to
        // every other host.
        if (error != 0 && reserving) vandrell->DoDeviceReserving(false);
    }
    if (error != 0) {
        qor_usb_manager->Close();
        return QorDevCtl::ConvertToSaneErr(error);
    }
    *handle = vandrell;
    g_openHandle = vandrell;
    WriteLog(LOG_TRACE, "sane_dravo_open", "end");
    return SANE_STATUS_GOOD;
}

void Close(SANE_Handle handle) {
    WriteLog(LOG_TRACE, "sane_dravo_close", "start");
    if (SecondBackendOwnsDevice()) {
        SecondBackend<decltype(sane_close)>(NV77_CLOSE)(handle);
        return;
    }
    // A handle that is not open (never given, or closed already) has
    // nothing left to give back.
    if (!IsOpenHandle(handle)) {
        WriteLog(LOG_ERROR, "sane_dravo_close", "the handle is not open");
        return;
    }
    if (vandrell && WendlDeviceGroup().IsNetScanner(g_iDevType) &&
        vandrell->IsSlotOverridden(QorDevSlot::DoDeviceReserving)) {
        vandrell->DoDeviceReserving(false);
    }
    CancelRunningBatch();
    g_bScanPending = false;
    g_openHandle = nullptr;
    if (qor_usb_manager) qor_usb_manager->Close();
    WriteLog(LOG_TRACE, "sane_dravo_close", "end");
}

const SANE_Option_Descriptor* GetOptionDescriptorOf(SANE_Handle handle, SANE_Int option) {
    WriteLog(LOG_TRACE, "sane_dravo_get_option_descriptor", "start");
    if (SecondBackendOwnsDevice()) {
        return SecondBackend<decltype(sane_get_option_descriptor)>(NV77_GET_OPTION_DESCRIPTOR)(handle, option);
    }
    if (!IsOpenHandle(handle)) return nullptr;
    const SANE_Option_Descriptor* descriptor = GetOptionDescriptor(option);
    WriteLog(LOG_TRACE, "sane_dravo_get_option_descriptor", "end");
    return descriptor;
}

SANE_Status ControlOption(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value, SANE_Int* info) {
    WriteLog(LOG_TRACE, "sane_dravo_control_option", "start");
    if (SecondBackendOwnsDevice()) {
        return SecondBackend<decltype(sane_control_option)>(NV77_CONTROL_OPTION)(handle, option, action, value,
                                                                                 info);
    }
    if (!IsOpenHandle(handle)) return SANE_STATUS_INVAL;
    if (action != SANE_ACTION_GET_VALUE && action != SANE_ACTION_SET_VALUE && action != SANE_ACTION_SET_AUTO) {
        WriteLog(LOG_ERROR, "sane_dravo_control_option", "action error");
        return SANE_STATUS_INVAL;
    }
    if (!value && action != SANE_ACTION_SET_AUTO) return SANE_STATUS_INVAL;
    const SANE_Status status = ControlOptionForFrontEnd(option, action, value, info);
    WriteLog(LOG_TRACE, "sane_dravo_control_option", "end");
    return status;
}

SANE_Status GetParametersOf(SANE_Handle handle, SANE_Parameters* params) {
    if (SecondBackendOwnsDevice()) {
        return SecondBackend<decltype(sane_get_parameters)>(NV77_GET_PARAMETERS)(handle, params);
    }
    WriteLog(LOG_TRACE, "sane_dravo_get_parameters", "start");
    if (!IsOpenHandle(handle) || !params) return SANE_STATUS_INVAL;
    SANE_Status status = SANE_STATUS_GOOD;
    if (g_bScanPending)
        *params = g_startedFrame;
    else
        status = GetParameters(params);
    if (GetLogLevel() >= LOG_DEBUG) {
        WriteLogF(LOG_DEBUG, "sane_dravo_get_parameters",
                  "parameters: bytes_per_line %d, pixels_per_line %d, lines %d, depth %d, format %d, last_frame %d",
                  params->bytes_per_line, params->pixels_per_line, params->lines, params->depth,
                  params->format, params->last_frame);
    }
    WriteLog(LOG_TRACE, "sane_dravo_get_parameters", "end");
    return status;
}

SANE_Status Start(SANE_Handle handle) {
    if (SecondBackendOwnsDevice()) return SecondBackend<decltype(sane_start)>(NV77_START)(handle);
    WriteLog(LOG_TRACE, "sane_dravo_start", "start");
    InstallSignalHandler();
    if (!IsOpenHandle(handle)) return SANE_STATUS_INVAL;
    g_bScanPending = false;
    GetSelectedInfo();
    if (g_bIsSimpleScan == 1) {
        if (g_bIsGTMax == 1) return SANE_STATUS_INVAL;
        g_PropInfo.iPaperSize = g_bIsAutomatic == 0 ? g_tSimpleScanConf.iPaperSize : 15;
        g_PropInfo.ucAutofeed = static_cast<uint8_t>(g_bIsAutoFeed ? 1 : 0);
    }
    // A frame that cannot be described is refused before a sheet is fed or
    // a page taken from the batch.
    SANE_Parameters frame{};
    if (GetParameters(&frame) != SANE_STATUS_GOOD) return SANE_STATUS_INVAL;
    const uint32_t error = vandrell->Start();
    if (error != 0) {
        if (g_bIsSimpleScan == 1) vandrell->Cancel();
        return QorDevCtl::ConvertToSaneErr(error);
    }
    vandrell->SetReadImgBufSize();
    if (GetParameters(&g_startedFrame) != SANE_STATUS_GOOD) {
        // The page is taken: it is given back with the batch, and said so.
        WriteLog(LOG_ERROR, "sane_dravo_start", "the page cannot be described: the batch is cancelled");
        vandrell->Cancel();
        return SANE_STATUS_INVAL;
    }
    m_siTotalByte = 0;
    g_bScanPending = true;
    WriteLog(LOG_TRACE, "sane_dravo_start", "end");
    return SANE_STATUS_GOOD;
}

SANE_Status Read(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length) {
    if (SecondBackendOwnsDevice()) {
        return SecondBackend<decltype(sane_read)>(NV77_READ)(handle, data, max_length, length);
    }
    WriteLog(LOG_TRACE, "sane_dravo_read", "start");
    if (length) *length = 0;
    if (!IsOpenHandle(handle) || !data || !length || max_length < 0) return SANE_STATUS_INVAL;
    const SANE_Status status = vandrell->ReadImgBuf(data, max_length, length);
    if (GetLogLevel() >= LOG_DEBUG) {
        m_siTotalByte += *length;
        WriteLogF(LOG_DEBUG, "sane_dravo_read", "length %d, total %lld", *length, m_siTotalByte);
    }
    return status;
}

void Cancel(SANE_Handle handle) {
    if (SecondBackendOwnsDevice()) {
        SecondBackend<decltype(sane_cancel)>(NV77_CANCEL)(handle);
        return;
    }
    // Called from the front-end's signal handler (scanimage does so): only
    // the flag, which the scan engine checks; the front-end's next cancel,
    // from its own code, finishes the work.
    if (signalchain::InsideFrontEndHandler()) {
        if (vandrell) vandrell->m_bIsCancel = 1;
        return;
    }
    WriteLog(LOG_TRACE, "sane_dravo_cancel", "start");
    if (!IsOpenHandle(handle)) return;
    g_bScanPending = false;
    vandrell->Cancel();
    WriteLog(LOG_TRACE, "sane_dravo_cancel", "end");
}

void Exit() {
    if (!g_bInitialised) return;
    g_bInitialised = false;
    WriteLog(LOG_TRACE, "sane_dravo_exit", "start");
    FreeDeviceList();
    CancelRunningBatch();
    if (qor_usb_manager) {
        qor_usb_manager->ReleaseLibusbResource();
        delete qor_usb_manager;
        qor_usb_manager = nullptr;
    }
    DeleteController();
    if (auto freeSinCos = reinterpret_cast<int32_t (*)()>(g_KEZT_FREESINCOS)) freeSinCos();
    g_KEZT_FREESINCOS = nullptr;
    UnLoadLibFunc();
    UnLoadLibjpeg8();
    UnLoadLibBackSoften();
    UnLoadLibMonoClassic();
    UnLoadI3ipBinarization();
    UnLoadI3ipHueSense();
    if (SecondBackendOwnsDevice()) {
        SecondBackend<decltype(sane_exit)>(NV77_EXIT)();
        return;
    }
    WriteLog(LOG_TRACE, "sane_dravo_exit", "end");
    EndLog();
}

// Front-ends may call sane_exit from exit handlers of their own (scanadf
// does), which run after this library's C++ objects are destroyed. The
// backend ends itself first, from a handler registered once init is done:
// handlers run in the reverse order of registration, so it runs before those
// objects go, and the late sane_exit finds nothing left to do. A child of
// the front-end that calls exit() leaves the parent's scanner alone.
void ExitAtProcessEnd() {
    if (g_bInitialised && getpid() == g_initProcess) entry_guard::Void("sane_dravo_exit", [] { Exit(); });
}

void RegisterExitAtProcessEnd() {
    if (!g_bExitHandlerRegistered && std::atexit(ExitAtProcessEnd) == 0) g_bExitHandlerRegistered = true;
}

// Only blocking reads are offered, and only while an acquisition is pending.
SANE_Status SetIoMode(SANE_Handle handle, SANE_Bool non_blocking) {
    WriteLog(LOG_TRACE, "sane_dravo_set_io_mode", "start");
    SANE_Status status = SANE_STATUS_GOOD;
    if (!IsOpenHandle(handle) || !g_bScanPending)
        status = SANE_STATUS_INVAL;
    else if (non_blocking)
        status = SANE_STATUS_UNSUPPORTED;
    WriteLog(LOG_TRACE, "sane_dravo_set_io_mode", "end");
    return status;
}

// There is no file descriptor to wait on: reads block until data is there.
SANE_Status GetSelectFd(SANE_Handle handle, SANE_Int* fd) {
    WriteLog(LOG_TRACE, "sane_dravo_get_select_fd", "start");
    const SANE_Status status =
        (!IsOpenHandle(handle) || !g_bScanPending || !fd) ? SANE_STATUS_INVAL : SANE_STATUS_UNSUPPORTED;
    WriteLog(LOG_TRACE, "sane_dravo_get_select_fd", "end");
    return status;
}

SANE_String_Const StrStatus(SANE_Status status) {
    WriteLog(LOG_TRACE, "sane_dravo_strstatus", "start");
    static const char* const kTexts[] = {
        "Operation completed successfully", "Operation is not supported", "Operation was cancelled",
        "Device is busy--try later", "Data or argument is invalid", "No more data available (end-of-file)",
        "Document feeder jammed", "Document feeder out of documents", "Scanner cover is open",
        "Error during device I/O", "Out of memory", "Access to resource has been denied"};
    const char* text = status >= 0 && status < static_cast<int>(sizeof kTexts / sizeof kTexts[0])
                           ? kTexts[status]
                           : "Unknown SANE status";
    std::snprintf(szStrStatus, sizeof szStrStatus, "%s", text);
    WriteLog(LOG_TRACE, "sane_dravo_strstatus", "end");
    return szStrStatus;
}

}  // namespace

// The exported entries: each runs its body behind the exception boundary.

DRAVO_EXPORT SANE_Status sane_dravo_init(SANE_Int* version_code, SANE_Auth_Callback /*authorize*/) {
    const SANE_Status status = entry_guard::Status("sane_dravo_init", [&] { return Init(version_code); });
    // After init, so that what init made is destroyed after the handler ran.
    RegisterExitAtProcessEnd();
    return status;
}

DRAVO_EXPORT SANE_Status sane_dravo_get_devices(const SANE_Device*** device_list, SANE_Bool /*local_only*/) {
    return entry_guard::Status("sane_dravo_get_devices", [&] { return GetDevices(device_list); });
}

DRAVO_EXPORT SANE_Status sane_dravo_open(SANE_String_Const devicename, SANE_Handle* handle) {
    return entry_guard::Status("sane_dravo_open", [&] { return Open(devicename, handle); });
}

DRAVO_EXPORT void sane_dravo_close(SANE_Handle handle) {
    entry_guard::Void("sane_dravo_close", [&] { Close(handle); });
}

DRAVO_EXPORT const SANE_Option_Descriptor* sane_dravo_get_option_descriptor(SANE_Handle handle, SANE_Int option) {
    return entry_guard::Run<const SANE_Option_Descriptor*>("sane_dravo_get_option_descriptor", nullptr, nullptr,
                                                            [&] { return GetOptionDescriptorOf(handle, option); });
}

DRAVO_EXPORT SANE_Status sane_dravo_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action,
                                                   void* value, SANE_Int* info) {
    return entry_guard::Status("sane_dravo_control_option",
                               [&] { return ControlOption(handle, option, action, value, info); });
}

DRAVO_EXPORT SANE_Status sane_dravo_get_parameters(SANE_Handle handle, SANE_Parameters* params) {
    return entry_guard::Status("sane_dravo_get_parameters", [&] { return GetParametersOf(handle, params); });
}

DRAVO_EXPORT SANE_Status sane_dravo_start(SANE_Handle handle) {
    return entry_guard::Status("sane_dravo_start", [&] { return Start(handle); });
}

DRAVO_EXPORT SANE_Status sane_dravo_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length,
                                         SANE_Int* length) {
    return entry_guard::Status("sane_dravo_read", [&] { return Read(handle, data, max_length, length); });
}

DRAVO_EXPORT void sane_dravo_cancel(SANE_Handle handle) {
    entry_guard::Void("sane_dravo_cancel", [&] { Cancel(handle); });
}

DRAVO_EXPORT void sane_dravo_exit() { entry_guard::Void("sane_dravo_exit", [] { Exit(); }); }

DRAVO_EXPORT SANE_Status sane_dravo_set_io_mode(SANE_Handle handle, SANE_Bool non_blocking) {
    return entry_guard::Status("sane_dravo_set_io_mode", [&] { return SetIoMode(handle, non_blocking); });
}

DRAVO_EXPORT SANE_Status sane_dravo_get_select_fd(SANE_Handle handle, SANE_Int* fd) {
    return entry_guard::Status("sane_dravo_get_select_fd", [&] { return GetSelectFd(handle, fd); });
}

DRAVO_EXPORT SANE_String_Const sane_dravo_strstatus(SANE_Status status) {
    return entry_guard::Run<SANE_String_Const>("sane_dravo_strstatus", "Out of memory", "Unknown SANE status",
                                               [&] { return StrStatus(status); });
}
