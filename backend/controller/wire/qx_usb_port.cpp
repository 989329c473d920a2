/*
 * Forwards each call unchanged to the USB manager, whose return codes and lock reach the caller
 * directly. The manager must outlive the port, which holds a plain pointer.
 */
#include "qx_usb_port.h"

#include "qor_manager_usb.h"

void QxManagerUsbPort::SetUsbTimeOut(int milliseconds) { m_manager->SetUsbTimeOut(milliseconds); }

int QxManagerUsbPort::RawWriteData(const unsigned char* buffer, uint32_t length) {
    return m_manager->RawWriteData(buffer, length);
}

int QxManagerUsbPort::RawReadData(unsigned char* buffer, uint32_t length, uint32_t* lengthRead) {
    return m_manager->RawReadData(buffer, length, lengthRead);
}

std::unique_lock<std::recursive_mutex> QxManagerUsbPort::LockExchange() { return m_manager->LockExchange(); }
