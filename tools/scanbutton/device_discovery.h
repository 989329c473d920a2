// The daemon's discovery: the attached USB devices that dravo.conf lists and
// the device table knows become g_taActiveDevList, in a stable order.
#pragma once

#include <libusb.h>

#include <cstdio>
#include <string>
#include <vector>

// One configured id pair of dravo.conf.
struct qor_cfg_info {
    int vendor;
    int product;
};

// Removes leading and trailing white space in place; null stays null.
char* StrTrim(char* text);
// One trimmed line of the file (at most size - 1 characters), or null at its
// end. `kind` becomes 2 for a "usb" line, whose ids then start the buffer.
char* ReadConfigFile(int size, FILE* file, char* line, int* kind);
// The two ids of a "usb" line; 1 when both are exactly six characters.
int GetUsbID(std::string* vendor, std::string* product, const char* text);
// Every valid "usb" line of the first dravo.conf found, appended to `pairs`;
// 1 when a file was read to its end, 0 when none was found.
int SaveConfigFile(std::vector<qor_cfg_info>* pairs);

struct ACTIVE_DEVICE_INFO {
    std::string name;  // "%s:%03u:%03u"; empty for an unused entry
    const char* pszType = nullptr;
    int iVendorId = 0;
    int iProductId = 0;
    const char* pszManufacturer = nullptr;
    const char* pszModel = nullptr;
    int iBulkOut = 0x02;
    int iBulkIn = 0x81;
    int iInterruptIn = 0x83;
    libusb_device* device = nullptr;
    libusb_device_handle* handle = nullptr;
    int iConfigIndex = 0;
    int iInterfaceIndex = 0;
    int iDevType = 0;
};

constexpr int kMaxActiveDevices = 100;
constexpr std::size_t kModelNameInDeviceName = 32;
extern ACTIVE_DEVICE_INFO g_taActiveDevList[kMaxActiveDevices];
extern int g_iDeviceNum;
extern libusb_device** g_tpUsbDeviceList;

// Rediscovers the devices: 1 when at least one is listed, else 0.
int GetDeviceList(int* count);
// How many devices a discovery would list now, without touching the list:
// the reader's answer (1 when dravo.conf was read).
int GetDeviceNumber(int* count);
// Frees the kept USB device list and ends the USB library (the daemon's
// clean-up).
void EndDeviceDiscovery();
