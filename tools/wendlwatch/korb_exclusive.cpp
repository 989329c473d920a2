// The controller's exclusive access: the tool policy of the shared table.
#include "korb_scanner_ctrl.h"
#include "tool_exclusive.h"

namespace wendlwatch {

int CKorbScannerCtrl::StartExcusive(const char* name) {
    const std::string slot = SlotName(name ? name : GetCurrentDeviceName());
    return m_exclusive.StartExcusive(slot.c_str()) == exclusive::kGranted ? 1 : 0;
}

int CKorbScannerCtrl::EndExcusive() { return m_exclusive.EndExcusive(nullptr) ? 1 : 0; }

int CKorbScannerCtrl::InitSystemToolPath() { return FindSystemTools("/usr/bin", "/bin", &m_psPath, &m_grepPath); }

}  // namespace wendlwatch
