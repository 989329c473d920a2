// Text blocks of KEZTCTL.log: the record dumps around a dispatch.
#pragma once

#include <stdint.h>

#include <string>

#include "kezt_log.h"
#include "records/kezt_records.h"

namespace keztctl {

constexpr const char kSeparator[] = "------------------------------\n";

std::string DumpImageInfo(const KEZT_S_IMAGEINFO_EX* info);
std::string DumpCropAll(const KEZT_CRP_S_CRPALL& rec);
std::string DumpCropAll2(const KEZT_CRP_S_CRPALL2& rec);
std::string DumpPunchHole(const KEZT_CRP_S_PHRMV& rec);
std::string DumpCropWB(const KEZT_CRPWB_S_CRPALL& rec);
std::string DumpSpecifiedArea(const KEZT_CRP_S_SPECIFIEDAREA_CRP& rec);
std::string DumpSpecifiedAreaWB(const KEZT_CRPWB_S_SPECIFIEDAREA_CRP& rec);
std::string DumpBpdInParam(const KEZT_BPD_S_INPARAM& rec);
std::string DumpBpdOutParam(const KEZT_BPD_S_OUTPARAM& rec);
std::string DumpLayout(const KEZT_CRP_S_DUAL_LAYOUT* layout);
std::string DumpTableData(const uint8_t* sendData);

// Block writers: each appends its block, opened by the time-stamp line, to
// the log file at `path`.
void OutputKEZTResultLog(const std::string& path, int result);
void OutputKEZTCropLog(const std::string& path, const KEZT_S_IP_MODE& mode, const KEZT_S_IMAGEINFO_EX* in,
                       const void* param);
void OutputKEZTCropOutParamLog(const std::string& path, const KEZT_S_IP_MODE& mode, const KEZT_S_IMAGEINFO_EX* out,
                               const KEZT_CRP_S_DUAL_LAYOUT* layout);
void OutputKEZTBPDLog(const std::string& path, const KEZT_S_IMAGEINFO_EX* in, const KEZT_BPD_S_INPARAM* param);
void OutputKEZTOutputLog(const std::string& path, const KEZT_S_IP_MODE& mode, const KEZT_BPD_S_OUTPARAM* result);

// The dispatcher's log steps: while ProcLog is on, each writes its block or
// line to KEZTCTL.log in the log folder.
void OutputResultLog(int result);
void OutputCropLog(const KEZT_S_IP_MODE& mode, const KEZT_S_IMAGEINFO_EX* in, const void* param);
void OutputCropOutParamLog(const KEZT_S_IP_MODE& mode, const KEZT_S_IMAGEINFO_EX* out,
                           const KEZT_CRP_S_DUAL_LAYOUT* layout);
void OutputBPDLog(const KEZT_S_IMAGEINFO_EX* in, const KEZT_BPD_S_INPARAM* param);
void OutputBPDResultLog(const KEZT_S_IP_MODE& mode, const KEZT_BPD_S_OUTPARAM* result);
void OutputUserParamLog(const void* user);

}  // namespace keztctl
