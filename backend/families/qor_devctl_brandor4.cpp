#include "qor_devctl_brandor4.h"

#include "device_group.h"
#include "family_mode_pages.h"

uint32_t QorDevCtlBrandor4::DoBatch(bool bBatch) {
    return ExchangeBatch(*this, *m_port, bBatch, WendlDeviceGroup().IsBrandor4(m_iDevType),
                         "QorDevCtlBrandor4::DoBatch");
}

uint32_t QorDevCtlBrandor4::DoDeviceReserving(bool bReserve) {
    return ReserveDevice(*this, bReserve, "QorDevCtlBrandor4::DoDeviceReserving");
}
