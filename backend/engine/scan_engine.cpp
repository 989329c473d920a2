// The scan engine of the controller root: Start, the page loop, the scan
// thread and the worker task. Placeholder until the engine lands.
#include "qor_devctl.h"

#include "qx_result_codes.h"

uint32_t QorDevCtl::Start() { return QX_ERR_CTL_NOT_SUPPORT; }

uint32_t QorDevCtl::ScanPapers(QorDevCtl*) { return QX_ERR_CTL_NOT_SUPPORT; }

void QorDevCtl::DoScanThreadFunc(QorDevCtl* ctl) {
    if (ctl) ctl->m_bThreadEnded = true;
}

uint32_t QorDevCtl::ThreadCallBackFunc(void*) { return QX_ERR_CTL_NOT_SUPPORT; }
