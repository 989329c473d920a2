#include "backend_config.h"

#include "dravo_ini.h"
#include "options/backend_flags.h"

void InitDravoIni(const char* path) {
    DRAVO_INI& ini = g_stDravoIni;
    ini.iBpsDotOptionOfOldDriver = backend::GetPrivateProfileInt("", "BpsDotOptionOfOldDriver", 0, path);
    ini.iUsbOpenSleep = backend::GetPrivateProfileInt("", "UsbOpenSleep", 0, path);
    ini.iUsbLevelLog = backend::GetPrivateProfileInt("", "UsbLevelLog", 0, path);
    ini.iSqvrKvor = backend::GetPrivateProfileInt("", "SQVR_KVOR", 1, path);
    ini.iUsedMemRate = backend::GetPrivateProfileInt("", "UsedMemRate", 60, path);
    if (ini.iUsedMemRate < 1 || ini.iUsedMemRate > 100) ini.iUsedMemRate = 60;
    ini.iImgAccCount = backend::GetPrivateProfileInt("", "ImgAccCount", 6, path);
    if (ini.iImgAccCount < 1) ini.iImgAccCount = 6;
}

void InitSimpleScanConf(const char* path) {
    g_tSimpleScanConf.iPageAuto = backend::GetPrivateProfileInt("", "PAGE_AUTO", 0, path);
    g_tSimpleScanConf.iPaperSize = backend::GetPrivateProfileInt("", "PAPER_SIZE", 0, path);
}
