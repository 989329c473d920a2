// The libraries the backend binds at start-up by absolute path, and the
// process-wide pointers their entries are bound into. Pointers keep their
// value after a later name fails; callers test a pointer before use.
#pragma once

#include <cstdint>
#include <mutex>

// The image library. Entry types belong to the steps that call them, which
// cast these pointers to their own signatures.
extern void* g_BPDFunction;                  // Hx5JugWhitePaper
extern void* g_DCMFunction;                  // Hx5GetBestDepth
extern void* g_SRGBFunction;                 // Hx5ConvToSrgb (never provided)
extern void* g_KEZTCTLFucntion;              // kezt_control
extern void* g_KEZTIMAGEFILTERFunction;      // kezt_ImageFilter
extern void* g_KEZT_DROPOUTCOLOREXFunction;  // kezt_DropoutColorEx
extern void* g_KEZT_INITSINCOS;              // kezt_InitSinCos
extern void* g_KEZT_FREESINCOS;              // kezt_FreeSinCos
extern void* g_fcp_HX5CMUKI_RECOG;           // HX5CMUKI_recog
extern void* g_fcp_DeskewAndCropping;        // DeskewAndCropping
extern void* g_KEZT_MergeImageFunction;      // MergeImage

// The image library keeps its working state in process globals: every call
// into it is made while holding this one lock.
std::mutex& ImageLibraryLock();

// The image units.
extern void* g_fcp_TiltSenseInitialized;     // const uint8_t* gInitialized
extern void* g_fcp_I3ipIpunitProcess_TiltSense3;
extern void* g_KEZT_BACKSOFTENFunction;      // I3ipIpunitProcess_BGSmoothing
extern void* g_KEZT_SPLITIMAGEFunction;      // I3ipIpunitProcess_Split
extern void* g_KEZT_KVORIMAGEFILTERFunction; // libmonoclassic's kezt_ImageFilter
extern void* g_KVOR_MONOCLASSICFunction;     // I3ipIpunitProcess_MonoClassic
extern void* g_fcp_BinarizationInitialized;  // const uint8_t* gInitialized
extern void* g_KEZT_I3IPBINARIZATIONFunction;
extern void* g_KEZT_I3IPHUESENSEFunction;

// The second backend's fourteen entries, in SANE order.
enum SecondBackendEntry {
    NV77_INIT, NV77_GET_DEVICES, NV77_OPEN, NV77_GET_OPTION_DESCRIPTOR, NV77_CONTROL_OPTION,
    NV77_GET_PARAMETERS, NV77_START, NV77_READ, NV77_CANCEL, NV77_EXIT, NV77_CLOSE,
    NV77_SET_IO_MODE, NV77_GET_SELECT_FD, NV77_STRSTATUS, NV77_ENTRY_COUNT
};
extern void* g_sane_dravo2[NV77_ENTRY_COUNT];

// Each returns 1 on success, 0 on failure (logged).
void LoadLibFunc();  // success: ImageLibraryLoaded()
bool ImageLibraryLoaded();
int LoadI3ipOrientation3();
int LoadLibBackSoften();
int LoadLibRotation();
int LoadLibMonoClassic();
int LoadI3ipBinarization();
int LoadI3ipHueSense();
int LoadNV77Func();

void UnLoadLibFunc();
void UnLoadLibBackSoften();
void UnLoadLibMonoClassic();
void UnLoadI3ipBinarization();
void UnLoadI3ipHueSense();
void UnLoadI3ipOrientation3();
void UnLoadLibRotation();
void UnLoadNV77Func();

// 1 when a unit's load-time start-up succeeded (its gInitialized flag).
bool UnitInitialized(const void* flag);

// Tests load stand-ins from another folder; null restores the installed one.
void SetLibraryFolderForTesting(const char* folder);
void SetSecondBackendPathForTesting(const char* path);
