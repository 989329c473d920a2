// Text blocks of KEZTCTL.log: the record dumps around a dispatch. Each
// function returns the block; the dispatcher appends it while ProcLog is on.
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

// The blocks, each opened by the time-stamp line.
std::string KeztResultBlock(const LogTime& t, int result);
std::string CropInBlock(const LogTime& t, const KEZT_S_IP_MODE& mode, const KEZT_S_IMAGEINFO_EX* in,
                        const void* param);
std::string CropOutBlock(const LogTime& t, const KEZT_S_IP_MODE& mode, const KEZT_S_IMAGEINFO_EX* out,
                         const KEZT_CRP_S_DUAL_LAYOUT* layout);
std::string BpdInBlock(const LogTime& t, const KEZT_S_IMAGEINFO_EX* in, const KEZT_BPD_S_INPARAM* param);
std::string BpdOutBlock(const LogTime& t, const KEZT_S_IP_MODE& mode, const KEZT_BPD_S_OUTPARAM* result);
std::string UserParamLine(const void* user);

}  // namespace keztctl
