// Creates the controller object of an opened device's family.
#pragma once

#include "devctl/qor_devctl.h"

class QorDevCtlQxzavrin;
class QxUsbPort;

#include <cstdint>
#include <memory>

// The controller for `devType`, or null when no controller here drives the
// type (unknown types, the second backend's types) or memory runs out. The
// new controller reads the process's USB manager and g_iDevType, and keeps
// the device's hardware-status file, named after `deviceName` ("model:bus:
// address"), in `statusFolder` (the shared-memory folder when null).
std::unique_ptr<QorDevCtl> CreateDevCtl(int32_t devType, const char* deviceName,
                                        const char* statusFolder = nullptr);

// The controller class of `devType`, talking through `port` (the process's
// USB manager when null); null for no class or no memory.
std::unique_ptr<QorDevCtlQxzavrin> NewDevCtlOfType(int32_t devType, QxUsbPort* port = nullptr);
