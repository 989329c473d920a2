// The start-up configuration files of the backend.
#pragma once

// Reads dravo.ini into g_stDravoIni (values out of range take their default).
void InitDravoIni(const char* path);
// Reads simple-scan.conf into g_tSimpleScanConf.
void InitSimpleScanConf(const char* path);
