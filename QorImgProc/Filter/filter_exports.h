// Exported filter entries of the library (plain names, default visibility).
#pragma once

#include "records/kezt_filter_records.h"

#define KEZT_FILTER_EXPORT extern "C" __attribute__((visibility("default")))

KEZT_FILTER_EXPORT int kezt_ImageFilter(KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEFILTER* filter, KEZT_S_IMAGEINFO* out,
                                        void* reserved);
// 1 when model begins with one of the prefixes of the null-terminated list.
KEZT_FILTER_EXPORT int CompScanner(char* model, char** prefixes);
