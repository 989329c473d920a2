// The per-device hardware-status file: the last good hardware status and
// sense of a device, 8 bytes, rewritten whole after each good Get Hardware
// Status or Request Sense and read back by other processes of the same user.
#pragma once

#include "qx_records.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

constexpr std::size_t kQxStatusFilePathSize = 255;

// The process's last status record; each half is replaced only by the
// command that owns it.
// g_tSCInfo, the process-wide last status, lives with the option model.
#include "options/option_device.h"
// Clears the record, as at start-up. The first write after it to a file
// starts from what the file keeps (this user's own file only).
void ResetHardwareStatusRecord();

// "<folder>/<device>-<uid>-shm". False, with `path` emptied, when the device
// name could escape the folder ('/' or "..") or the path does not fit.
bool BuildHardwareStatusPath(char (&path)[kQxStatusFilePathSize], const char* folder,
                             const char* deviceName, uid_t uid);

// Updates g_tSCInfo from the non-null records and rewrites the file at
// `path`. Always 0: a file that cannot be written (or that is not this
// user's own regular file) is logged and left alone.
uint32_t WriteHardWareInfo(const char* path, const QX_HARDWARE_STATUS* status, const QX_SENSE* sense);

// Reads the file into `info`; a missing or short file, or one that is not a
// regular file of this user with mode 0600, is not an error and leaves
// `info` as it was.
uint32_t ReadHardWareInfo(const char* path, SCInfo* info);
