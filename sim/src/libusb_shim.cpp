// The libusb-1.0 API over the simulated scanners. Loaded with LD_PRELOAD it
// takes the place of the real library in any process; linked into a test it
// serves the test's own calls.
#include <libusb.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dravosim/simulator.h"

// C linkage and default visibility let the dynamic linker bind a program's libusb calls to these
// functions by their plain names.
#define DRAVOSIM_EXPORT extern "C" __attribute__((visibility("default")))

// Contexts carry no state here. libusb_init and libusb_exit create and destroy them, and the other
// calls ignore the one they are given.
struct libusb_context {
  int unused = 0;
};

struct libusb_device {
  // Atomic because libusb_ref_device and libusb_unref_device change it without taking g_mutex.
  // Reaching zero frees nothing.
  std::atomic<int> refs{1};
  dravosim::ScannerConfig config;        // kept for descriptors after the scanner is gone
  // Not owned. Compare generation with the simulator's before following this pointer, as Live
  // does.
  dravosim::DeviceModel* model = nullptr;
  unsigned generation = 0;               // the simulator generation the model belongs to
};

struct libusb_device_handle {
  libusb_device* device = nullptr;
  int configuration = 1;
  // The handle owns this descriptor, and -1 means there is none. Closing it gives up the lock.
  int claim_lock = -1;  // the shared claim's lock file while the interface is claimed
};

namespace {

using dravosim::DeviceModel;
using dravosim::Simulator;

// Guards the default context count, the generation and both device containers below. Callers of
// DeviceFor must already hold it.
std::mutex g_mutex;
int g_default_context_users = 0;
libusb_context g_default_context;

// One libusb device object per simulated scanner, as libusb keeps one per
// attached device: callers that hold a device across enumerations keep a
// valid pointer. Objects are never freed while the process runs; after the
// simulator is rebuilt the old ones answer as unplugged devices.
unsigned g_generation = ~0u;
// Finds the device object for a model of the current generation; it doesn't own the object.
std::map<DeviceModel*, libusb_device*> g_devices;
// Owns every device object, including those of earlier generations, so pointers held by callers
// outlive a cleared g_devices.
std::vector<std::unique_ptr<libusb_device>> g_all_devices;

// Returns the one device object for a model, creating it on first sight. It adds no reference, so
// callers that hand the pointer out must count their own.
libusb_device* DeviceFor(DeviceModel* model) {
  unsigned generation = Simulator::Generation();
  if (generation != g_generation) {
    // A rebuilt simulator could place a new model at an old address. Without this clear, that
    // model would be given the old device object, which Live treats as unplugged.
    g_devices.clear();
    g_generation = generation;
  }
  // The reference points into the map, where a new key starts as null, so assigning to slot below
  // also stores the new object.
  libusb_device*& slot = g_devices[model];
  if (!slot) {
    g_all_devices.push_back(std::make_unique<libusb_device>());
    slot = g_all_devices.back().get();
    slot->config = model->config();
    slot->model = model;
    slot->generation = generation;
  }
  return slot;
}

// The device's model while it is still on the bus; null once it vanished
// or the simulator was rebuilt.
DeviceModel* Live(libusb_device* device) {
  // The order matters: the model is dereferenced only after the generation matches, because a
  // model from an earlier generation may no longer exist.
  if (!device || device->generation != Simulator::Generation() || device->model->vanished()) return nullptr;
  return device->model;
}

// Puts a configuration and everything it points to in one block, so one free releases it all. The
// config member must stay first, because callers hold its address and
// libusb_free_config_descriptor frees that same address.
struct ConfigHolder {
  libusb_config_descriptor config;
  libusb_interface interface;
  libusb_interface_descriptor alt;
  libusb_endpoint_descriptor endpoints[3];
};

libusb_config_descriptor* NewConfig(const dravosim::ScannerConfig& config) {
  // Zeroed memory leaves the fields not set below, such as the extra pointers and their lengths,
  // null or zero.
  auto* h = static_cast<ConfigHolder*>(std::calloc(1, sizeof(ConfigHolder)));
  if (!h) return nullptr;
  // Bulk OUT and IN for the command wrapper, interrupt IN for button reports.
  const uint8_t addresses[3] = {dravosim::kEndpointOut, dravosim::kEndpointIn, dravosim::kEndpointInterrupt};
  for (int i = 0; i < 3; ++i) {
    libusb_endpoint_descriptor& e = h->endpoints[i];
    e.bLength = LIBUSB_DT_ENDPOINT_SIZE;
    e.bDescriptorType = LIBUSB_DT_ENDPOINT;
    e.bEndpointAddress = addresses[i];
    e.bmAttributes = i < 2 ? LIBUSB_TRANSFER_TYPE_BULK : LIBUSB_TRANSFER_TYPE_INTERRUPT;
    // USB 2.0 fixes the bulk packet size at 512 bytes for high speed, the speed that
    // libusb_get_device_speed reports.
    e.wMaxPacketSize = i < 2 ? 512 : dravosim::kButtonReportLength;
    e.bInterval = i < 2 ? 0 : 10;
  }
  libusb_interface_descriptor& a = h->alt;
  a.bLength = LIBUSB_DT_INTERFACE_SIZE;
  a.bDescriptorType = LIBUSB_DT_INTERFACE;
  a.bNumEndpoints = 3;
  a.bInterfaceClass = config.interface_class;
  a.bInterfaceSubClass = config.interface_class;
  a.bInterfaceProtocol = config.interface_class;
  a.endpoint = h->endpoints;
  h->interface.altsetting = &h->alt;
  h->interface.num_altsetting = 1;
  libusb_config_descriptor& c = h->config;
  c.bLength = LIBUSB_DT_CONFIG_SIZE;
  c.bDescriptorType = LIBUSB_DT_CONFIG;
  // This comes to 9 + 9 + 3 * 7 = 39 bytes, the size of the descriptors in USB wire form rather
  // than of the C structs.
  c.wTotalLength = LIBUSB_DT_CONFIG_SIZE + LIBUSB_DT_INTERFACE_SIZE + 3 * LIBUSB_DT_ENDPOINT_SIZE;
  c.bNumInterfaces = 1;
  c.bConfigurationValue = 1;
  // In the USB standard, bit 7 is reserved and must be set, and bit 6 marks a self-powered device.
  c.bmAttributes = 0xC0;
  c.MaxPower = 1;
  c.interface = &h->interface;
  return &h->config;
}

libusb_device_descriptor DeviceDescriptor(const dravosim::ScannerConfig& config) {
  libusb_device_descriptor d{};
  d.bLength = LIBUSB_DT_DEVICE_SIZE;
  d.bDescriptorType = LIBUSB_DT_DEVICE;
  // Versions are binary-coded decimal: 0x0200 means USB 2.0, and 0x0100 below means device release
  // 1.00.
  d.bcdUSB = 0x0200;
  d.bMaxPacketSize0 = 64;
  d.idVendor = config.vendor_id;
  d.idProduct = config.product_id;
  d.bcdDevice = 0x0100;
  // These three indexes are the cases StringDescriptor answers, so change both together. The raw
  // device descriptor in Standard repeats them as literal bytes.
  d.iManufacturer = 1;
  d.iProduct = 2;
  d.iSerialNumber = 3;
  d.bNumConfigurations = 1;
  return d;
}

std::string StringDescriptor(const dravosim::ScannerConfig& config, uint8_t index) {
  switch (index) {
    case 1: return config.inquiry_vendor;
    case 2: return config.inquiry_product;
    case 3: return config.serial;
    default: return "";
  }
}

// LIBUSB_SUCCESS when the handle's scanner is still there, else the error to return.
int Check(libusb_device_handle* h) {
  if (!h || !h->device) return LIBUSB_ERROR_INVALID_PARAM;
  return Live(h->device) ? LIBUSB_SUCCESS : LIBUSB_ERROR_NO_DEVICE;
}

// Answers standard control requests from the device's saved configuration, without asking the
// model. The result is the number of bytes copied or a negative libusb error.
int Standard(libusb_device_handle* h, uint8_t request, uint16_t value, unsigned char* data, uint16_t length) {
  const dravosim::ScannerConfig& model = h->device->config;
  std::vector<uint8_t> reply;
  if (request == LIBUSB_REQUEST_GET_STATUS) {
    reply = {0, 0};
  } else if (request == LIBUSB_REQUEST_GET_DESCRIPTOR) {
    // The value holds the descriptor type in its high byte and the index in its low byte: 0x0302
    // asks for string 2, the product name.
    uint8_t type = uint8_t(value >> 8), index = uint8_t(value);
    if (type == LIBUSB_DT_DEVICE) {
      libusb_device_descriptor d = DeviceDescriptor(model);
      // Written out byte by byte because USB sends 16-bit fields low byte first: a vendor id of
      // 0x1234 goes out as 34 12.
      reply = {d.bLength, d.bDescriptorType, 0x00, 0x02, 0, 0, 0, d.bMaxPacketSize0,
               uint8_t(d.idVendor), uint8_t(d.idVendor >> 8), uint8_t(d.idProduct), uint8_t(d.idProduct >> 8),
               0x00, 0x01, 1, 2, 3, 1};
    } else if (type == LIBUSB_DT_CONFIG && index == 0) {
      uint8_t cls = model.interface_class;
      reply = {9, 2, 32, 0, 1, 1, 0, 0xC0, 1,
               9, 4, 0, 0, 2, cls, cls, cls, 0,
               7, 5, dravosim::kEndpointOut, 2, 0x00, 0x02, 0,
               7, 5, dravosim::kEndpointIn, 2, 0x00, 0x02, 0};
    } else if (type == LIBUSB_DT_STRING) {
      if (index == 0) {
        // String index 0 returns the list of supported languages, here just 0x0409, US English.
        reply = {4, 3, 0x09, 0x04};
      } else {
        std::string text = StringDescriptor(model, index);
        // An empty string is refused with a pipe error, the way a device stalls a request it can't
        // answer.
        if (text.empty()) return LIBUSB_ERROR_PIPE;
        // String descriptors carry UTF-16LE after a two-byte header, so "AB" gives a length of 6
        // and the bytes 41 00 42 00.
        reply = {uint8_t(2 + 2 * text.size()), 3};
        for (char c : text) {
          reply.push_back(uint8_t(c));
          reply.push_back(0);
        }
      }
    } else {
      return LIBUSB_ERROR_PIPE;
    }
  } else if (request == LIBUSB_REQUEST_SET_CONFIGURATION || request == LIBUSB_REQUEST_SET_INTERFACE ||
             request == LIBUSB_REQUEST_CLEAR_FEATURE) {
    // Accepted without effect. The handle's configuration field changes only through
    // libusb_set_configuration, not through this raw request.
    return 0;
  } else {
    return LIBUSB_ERROR_PIPE;
  }
  // A reply longer than the caller's buffer is cut without an error, so a host can read just the
  // header first to learn the full length.
  std::size_t n = std::min<std::size_t>(reply.size(), length);
  if (n && data) std::memcpy(data, reply.data(), n);
  return int(n);
}

}  // namespace

DRAVOSIM_EXPORT int libusb_init(libusb_context** context) {
  Simulator::Instance();
  std::lock_guard<std::mutex> lock(g_mutex);
  if (context) {
    *context = new (std::nothrow) libusb_context;
    return *context ? LIBUSB_SUCCESS : LIBUSB_ERROR_NO_MEM;
  }
  // A null context pointer selects the shared default context, which is only counted and needs no
  // allocation.
  ++g_default_context_users;
  return LIBUSB_SUCCESS;
}

DRAVOSIM_EXPORT void libusb_exit(libusb_context* context) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Only contexts allocated by libusb_init are deleted. Null or the default context lowers the
  // user count instead, and surplus calls can't take it below zero.
  if (context && context != &g_default_context)
    delete context;
  else if (g_default_context_users > 0)
    --g_default_context_users;
}

DRAVOSIM_EXPORT void libusb_set_debug(libusb_context*, int) {}

DRAVOSIM_EXPORT int libusb_set_option(libusb_context*, enum libusb_option, ...) { return LIBUSB_SUCCESS; }

// Gives the caller an array of attached scanners, with one reference taken on each entry. Both are
// returned through libusb_free_device_list, and an empty bus still yields an array to free.
DRAVOSIM_EXPORT ssize_t libusb_get_device_list(libusb_context*, libusb_device*** list) {
  if (!list) return LIBUSB_ERROR_INVALID_PARAM;
  std::vector<DeviceModel*> attached = Simulator::Instance().Attached();
  std::lock_guard<std::mutex> lock(g_mutex);
  // The extra zeroed slot is the null terminator at which libusb_free_device_list stops.
  auto** out = static_cast<libusb_device**>(std::calloc(attached.size() + 1, sizeof(libusb_device*)));
  if (!out) return LIBUSB_ERROR_NO_MEM;
  for (std::size_t i = 0; i < attached.size(); ++i) {
    out[i] = DeviceFor(attached[i]);
    ++out[i]->refs;
  }
  *list = out;
  return ssize_t(attached.size());
}

DRAVOSIM_EXPORT void libusb_unref_device(libusb_device* device) {
  // The object stays while the simulator lives (see DeviceFor); only the count moves.
  if (device && device->refs > 0) --device->refs;
}

DRAVOSIM_EXPORT libusb_device* libusb_ref_device(libusb_device* device) {
  if (device) ++device->refs;
  return device;
}

// With unref_devices zero only the array goes away; the caller keeps the reference on each device
// and must drop it later.
DRAVOSIM_EXPORT void libusb_free_device_list(libusb_device** list, int unref_devices) {
  if (!list) return;
  if (unref_devices)
    for (libusb_device** d = list; *d; ++d) libusb_unref_device(*d);
  std::free(list);
}

// Reads the saved configuration instead of the model, so it still answers for a scanner that has
// vanished, as libusb does for a device the caller holds.
DRAVOSIM_EXPORT int libusb_get_device_descriptor(libusb_device* device, struct libusb_device_descriptor* desc) {
  if (!device || !desc) return LIBUSB_ERROR_INVALID_PARAM;
  *desc = DeviceDescriptor(device->config);
  return LIBUSB_SUCCESS;
}

DRAVOSIM_EXPORT int libusb_get_config_descriptor(libusb_device* device, uint8_t index,
                                                 struct libusb_config_descriptor** config) {
  if (!device || !config) return LIBUSB_ERROR_INVALID_PARAM;
  // The index counts from zero, unlike the configuration value, which is 1 for this same
  // configuration.
  if (index != 0) return LIBUSB_ERROR_NOT_FOUND;
  *config = NewConfig(device->config);
  return *config ? LIBUSB_SUCCESS : LIBUSB_ERROR_NO_MEM;
}

DRAVOSIM_EXPORT int libusb_get_active_config_descriptor(libusb_device* device,
                                                        struct libusb_config_descriptor** config) {
  return libusb_get_config_descriptor(device, 0, config);
}

DRAVOSIM_EXPORT int libusb_get_config_descriptor_by_value(libusb_device* device, uint8_t value,
                                                          struct libusb_config_descriptor** config) {
  // Matches the bConfigurationValue that NewConfig fills in; the two must change together.
  if (value != 1) return LIBUSB_ERROR_NOT_FOUND;
  return libusb_get_config_descriptor(device, 0, config);
}

DRAVOSIM_EXPORT void libusb_free_config_descriptor(struct libusb_config_descriptor* config) {
  std::free(config);  // the start of its ConfigHolder
}

// The bus, address and port getters use the saved configuration too, so they keep answering after
// an unplug. A null device gives 0.
DRAVOSIM_EXPORT uint8_t libusb_get_bus_number(libusb_device* device) {
  return device ? device->config.bus : 0;
}

DRAVOSIM_EXPORT uint8_t libusb_get_device_address(libusb_device* device) {
  return device ? device->config.address : 0;
}

DRAVOSIM_EXPORT uint8_t libusb_get_port_number(libusb_device* device) {
  return device ? device->config.port : 0;
}

// The path has a single entry, so the scanner appears to sit directly on a root port with no hub
// between.
DRAVOSIM_EXPORT int libusb_get_port_numbers(libusb_device* device, uint8_t* ports, int length) {
  if (!device || !ports || length < 1) return LIBUSB_ERROR_INVALID_PARAM;
  ports[0] = device->config.port;
  return 1;
}

DRAVOSIM_EXPORT int libusb_get_device_speed(libusb_device*) { return LIBUSB_SPEED_HIGH; }

DRAVOSIM_EXPORT int libusb_get_max_packet_size(libusb_device*, unsigned char endpoint) {
  return (endpoint == dravosim::kEndpointOut || endpoint == dravosim::kEndpointIn) ? 512 : LIBUSB_ERROR_NOT_FOUND;
}

// Opens only a scanner that is still on the bus. The handle takes its own device reference, which
// libusb_close drops, so the caller may free the device list straight after opening.
DRAVOSIM_EXPORT int libusb_open(libusb_device* device, libusb_device_handle** handle) {
  if (!device || !handle) return LIBUSB_ERROR_INVALID_PARAM;
  DeviceModel* model = Live(device);
  if (!model) return LIBUSB_ERROR_NO_DEVICE;
  auto* h = new (std::nothrow) libusb_device_handle;
  if (!h) return LIBUSB_ERROR_NO_MEM;
  h->device = libusb_ref_device(device);
  const auto& c = device->config;
  char note[64];
  std::snprintf(note, sizeof note, "open %03u:%03u %04x:%04x", c.bus, c.address, c.vendor_id, c.product_id);
  Simulator::Instance().trace().Note(note);
  model->Opened();
  *handle = h;
  return LIBUSB_SUCCESS;
}

// A scanner that has vanished gets no trace note, but its lock, reference and handle are still
// released.
DRAVOSIM_EXPORT void libusb_close(libusb_device_handle* handle) {
  if (!handle) return;
  if (Live(handle->device)) {
    const auto& c = handle->device->config;
    char note[32];
    std::snprintf(note, sizeof note, "close %03u:%03u", c.bus, c.address);
    Simulator::Instance().trace().Note(note);
  }
  // Covers a handle closed without a call to libusb_release_interface, which would otherwise keep
  // other processes from claiming the scanner.
  if (handle->claim_lock >= 0) ::close(handle->claim_lock);
  libusb_unref_device(handle->device);
  delete handle;
}

DRAVOSIM_EXPORT libusb_device* libusb_get_device(libusb_device_handle* handle) {
  return handle ? handle->device : nullptr;
}

// Tries only the first scanner with matching ids. If that one can't be opened the result is null,
// even when another one matches.
DRAVOSIM_EXPORT libusb_device_handle* libusb_open_device_with_vid_pid(libusb_context*, uint16_t vendor,
                                                                      uint16_t product) {
  for (DeviceModel* model : Simulator::Instance().Attached()) {
    if (model->config().vendor_id != vendor || model->config().product_id != product) continue;
    libusb_device* device;
    {
      // DeviceFor needs the lock and libusb_open doesn't, so it covers just this lookup.
      std::lock_guard<std::mutex> lock(g_mutex);
      device = DeviceFor(model);
    }
    libusb_device_handle* handle = nullptr;
    return libusb_open(device, &handle) == LIBUSB_SUCCESS ? handle : nullptr;
  }
  return nullptr;
}

DRAVOSIM_EXPORT int libusb_set_configuration(libusb_device_handle* handle, int configuration) {
  if (int rc = Check(handle)) return rc;
  if (configuration != 1 && configuration != -1 && configuration != 0) return LIBUSB_ERROR_NOT_FOUND;
  // In libusb -1 asks for the unconfigured state, which libusb_get_configuration then reports as
  // 0.
  handle->configuration = configuration == -1 ? 0 : configuration;
  return LIBUSB_SUCCESS;
}

DRAVOSIM_EXPORT int libusb_get_configuration(libusb_device_handle* handle, int* configuration) {
  if (!configuration) return LIBUSB_ERROR_INVALID_PARAM;
  if (int rc = Check(handle)) return rc;
  *configuration = handle->configuration;
  return LIBUSB_SUCCESS;
}

// Common gate for the interface calls: a bad handle or missing scanner is reported first, then any
// interface number but 0, the only one there is.
static int InterfaceCall(libusb_device_handle* handle, int interface_number) {
  if (int rc = Check(handle)) return rc;
  return interface_number == 0 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

// Checks run in a fixed order: the handle and interface number, then the configured busy state,
// then the lock shared between processes. An empty exclusive_claim_path skips the last step.
DRAVOSIM_EXPORT int libusb_claim_interface(libusb_device_handle* handle, int interface_number) {
  int result = InterfaceCall(handle, interface_number);
  if (result == LIBUSB_SUCCESS && handle->device->config.claim_busy) {
    Simulator::Instance().trace().Note("claim refused: interface busy");
    errno = EBUSY;  // as the kernel reports an interface another driver holds
    return LIBUSB_ERROR_BUSY;
  }
  const std::string& shared = handle->device->config.exclusive_claim_path;
  // Claiming again on a handle that already has the lock just succeeds. Opening the file anew
  // would make flock see a second holder and refuse the handle its own claim.
  if (result == LIBUSB_SUCCESS && !shared.empty() && handle->claim_lock < 0) {
    const int fd = ::open(shared.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // LOCK_NB makes a held lock fail at once instead of blocking. A file that can't be opened is
    // reported as busy too. The kernel drops the lock when its process ends, so a crash leaves no
    // stale claim behind.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (fd >= 0) ::close(fd);
      Simulator::Instance().trace().Note("claim refused: another process holds the interface");
      // Set after the trace note, so that file output there can't overwrite the value the caller
      // reads.
      errno = EBUSY;
      return LIBUSB_ERROR_BUSY;
    }
    handle->claim_lock = fd;
  }
  return result;
}

// Releasing an interface that was never claimed also succeeds; there is simply no lock to close.
DRAVOSIM_EXPORT int libusb_release_interface(libusb_device_handle* handle, int interface_number) {
  const int result = InterfaceCall(handle, interface_number);
  if (result == LIBUSB_SUCCESS && handle->claim_lock >= 0) {
    ::close(handle->claim_lock);
    // Without this reset libusb_close would close the same number again, and by then it could
    // belong to another open file.
    handle->claim_lock = -1;
  }
  return result;
}

// Only alternate setting 0 exists, as in the descriptor built by NewConfig.
DRAVOSIM_EXPORT int libusb_set_interface_alt_setting(libusb_device_handle* handle, int interface_number,
                                                     int alternate) {
  int result = InterfaceCall(handle, interface_number);
  return (result == LIBUSB_SUCCESS && alternate != 0) ? LIBUSB_ERROR_NOT_FOUND : result;
}

DRAVOSIM_EXPORT int libusb_kernel_driver_active(libusb_device_handle* handle, int interface_number) {
  int result = InterfaceCall(handle, interface_number);
  return result == LIBUSB_SUCCESS ? 0 : result;
}

DRAVOSIM_EXPORT int libusb_detach_kernel_driver(libusb_device_handle* handle, int interface_number) {
  int result = InterfaceCall(handle, interface_number);
  return result == LIBUSB_SUCCESS ? LIBUSB_ERROR_NOT_FOUND : result;  // no driver is bound
}

DRAVOSIM_EXPORT int libusb_attach_kernel_driver(libusb_device_handle* handle, int interface_number) {
  int result = InterfaceCall(handle, interface_number);
  return result == LIBUSB_SUCCESS ? LIBUSB_ERROR_NOT_FOUND : result;
}

DRAVOSIM_EXPORT int libusb_set_auto_detach_kernel_driver(libusb_device_handle* handle, int) {
  return Check(handle);
}

// Only checks that the scanner is present. The claim, the chosen configuration and the model's
// state stay as they were.
DRAVOSIM_EXPORT int libusb_reset_device(libusb_device_handle* handle) {
  return Check(handle);
}

DRAVOSIM_EXPORT int libusb_clear_halt(libusb_device_handle* handle, unsigned char endpoint) {
  if (int rc = Check(handle)) return rc;
  return (endpoint == dravosim::kEndpointOut || endpoint == dravosim::kEndpointIn) ? LIBUSB_SUCCESS
                                                                                     : LIBUSB_ERROR_NOT_FOUND;
}

DRAVOSIM_EXPORT int libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                                         int length, int* transferred, unsigned int timeout) {
  if (transferred) *transferred = 0;
  if (!handle || !handle->device) return LIBUSB_ERROR_INVALID_PARAM;
  // A local count is needed because transferred may be null. It is copied out after errors as
  // well, so the caller sees how much a failed transfer moved.
  int moved = 0;
  // The model itself answers (and traces) when its scanner has vanished.
  if (handle->device->generation != Simulator::Generation()) return LIBUSB_ERROR_NO_DEVICE;
  DeviceModel* model = handle->device->model;
  // Bit 7 of the endpoint address gives the direction. Only reads pass the time-out on.
  int result = (endpoint & LIBUSB_ENDPOINT_IN) ? model->BulkIn(endpoint, data, length, &moved, timeout)
                                                : model->BulkOut(endpoint, data, length, &moved);
  if (transferred) *transferred = moved;
  return result;
}

DRAVOSIM_EXPORT int libusb_interrupt_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                              unsigned char* data, int length, int* transferred,
                                              unsigned int timeout) {
  if (transferred) *transferred = 0;
  if (int rc = Check(handle)) return rc;
  if (endpoint != dravosim::kEndpointInterrupt) return LIBUSB_ERROR_PIPE;
  // A button press puts one report on the endpoint; an idle read waits for
  // the caller's time-out (a minute at most for "no time-out").
  const unsigned int limit_ms = timeout == 0 ? 60000 : timeout;
  // Polls every 10 ms and looks for a report before testing the limit, so even a very short
  // time-out gets one look. With a limit of 25 ms it looks at 0, 10, 20 and 30 ms, then times out.
  for (unsigned int waited = 0;; waited += 10) {
    // Tested again on each pass, because the scanner can vanish or the simulator be rebuilt while
    // this call sleeps.
    DeviceModel* model = handle->device->generation == Simulator::Generation() ? handle->device->model : nullptr;
    if (!model || model->vanished()) return LIBUSB_ERROR_NO_DEVICE;
    uint8_t report[dravosim::kButtonReportLength];
    if (model->TakeButtonReport(report)) {
      // A buffer shorter than the report receives the leading bytes, and the call then returns an
      // overflow error with that count.
      const int moved = length < dravosim::kButtonReportLength ? length : dravosim::kButtonReportLength;
      std::memcpy(data, report, static_cast<std::size_t>(moved));
      if (transferred) *transferred = moved;
      char note[64];
      std::snprintf(note, sizeof note, "INT %02X %02X %02X %02X %02X %02X %02X %02X", report[0], report[1], report[2],
                    report[3], report[4], report[5], report[6], report[7]);
      Simulator::Instance().trace().Note(note);
      return moved < dravosim::kButtonReportLength ? LIBUSB_ERROR_OVERFLOW : LIBUSB_SUCCESS;
    }
    if (waited >= limit_ms) return LIBUSB_ERROR_TIMEOUT;
    ::usleep(10 * 1000);
  }
}

DRAVOSIM_EXPORT int libusb_control_transfer(libusb_device_handle* handle, uint8_t request_type, uint8_t request,
                                            uint16_t value, uint16_t index, unsigned char* data, uint16_t length,
                                            unsigned int) {
  // Unlike a bulk transfer, a control request to a vanished scanner stops here and leaves no trace
  // entry.
  if (int rc = Check(handle)) return rc;
  // Rebuilds the eight-byte setup packet as it would cross the bus, with 16-bit fields low byte
  // first: a value of 0x0302 becomes 02 03.
  std::vector<uint8_t> setup = {request_type, request, uint8_t(value), uint8_t(value >> 8),
                                uint8_t(index), uint8_t(index >> 8), uint8_t(length), uint8_t(length >> 8)};
  // Data going to the device is traced with its setup packet.
  if (!(request_type & LIBUSB_ENDPOINT_IN) && data) setup.insert(setup.end(), data, data + length);
  // Traced before it is handled, so requests that are then refused show up as well.
  Simulator::Instance().trace().Exchange("CTRL", setup.data(), setup.size());
  // Bits 5 and 6 hold the request type. Class requests therefore go to the model along with vendor
  // ones, and only standard requests are answered here.
  if ((request_type & 0x60) != LIBUSB_REQUEST_TYPE_STANDARD)
    return handle->device->model->VendorControl(request_type, request, value, index, data, length);
  return Standard(handle, request, value, data, length);
}

// Takes the text straight from the saved configuration, so unlike a raw descriptor request it adds
// no control transfer to the trace.
DRAVOSIM_EXPORT int libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index,
                                                       unsigned char* data, int length) {
  if (!data || length < 1) return LIBUSB_ERROR_INVALID_PARAM;
  if (int rc = Check(handle)) return rc;
  std::string text = StringDescriptor(handle->device->config, index);
  if (text.empty()) return LIBUSB_ERROR_PIPE;
  // One byte is kept for the NUL, which the result doesn't count: "SCANNER" read into five bytes
  // gives "SCAN" and returns 4.
  std::size_t n = std::min<std::size_t>(text.size(), std::size_t(length - 1));
  std::memcpy(data, text.data(), n);
  data[n] = 0;
  return int(n);
}

DRAVOSIM_EXPORT const char* libusb_error_name(int code) {
  switch (code) {
    // Both names share the value 0, so the code alone can't tell them apart.
    case LIBUSB_SUCCESS: return "LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED";
    case LIBUSB_ERROR_IO: return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM: return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS: return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE: return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND: return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY: return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT: return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_OVERFLOW: return "LIBUSB_ERROR_OVERFLOW";
    case LIBUSB_ERROR_PIPE: return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_INTERRUPTED: return "LIBUSB_ERROR_INTERRUPTED";
    case LIBUSB_ERROR_NO_MEM: return "LIBUSB_ERROR_NO_MEM";
    case LIBUSB_ERROR_NOT_SUPPORTED: return "LIBUSB_ERROR_NOT_SUPPORTED";
    case LIBUSB_ERROR_OTHER: return "LIBUSB_ERROR_OTHER";
    default: return "**UNKNOWN**";
  }
}

// Returns string literals, which callers must not free and may keep for as long as the library is
// loaded.
DRAVOSIM_EXPORT const char* libusb_strerror(int code) {
  switch (code) {
    case LIBUSB_SUCCESS: return "Success";
    case LIBUSB_ERROR_IO: return "Input/Output Error";
    case LIBUSB_ERROR_INVALID_PARAM: return "Invalid parameter";
    case LIBUSB_ERROR_ACCESS: return "Access denied (insufficient permissions)";
    case LIBUSB_ERROR_NO_DEVICE: return "No such device (it may have been disconnected)";
    case LIBUSB_ERROR_NOT_FOUND: return "Entity not found";
    case LIBUSB_ERROR_BUSY: return "Resource busy";
    case LIBUSB_ERROR_TIMEOUT: return "Operation timed out";
    case LIBUSB_ERROR_OVERFLOW: return "Overflow";
    case LIBUSB_ERROR_PIPE: return "Pipe error";
    case LIBUSB_ERROR_INTERRUPTED: return "System call interrupted (perhaps due to signal)";
    case LIBUSB_ERROR_NO_MEM: return "Insufficient memory";
    case LIBUSB_ERROR_NOT_SUPPORTED: return "Operation not supported or unimplemented on this platform";
    case LIBUSB_ERROR_OTHER: return "Other error";
    default: return "Unknown error";
  }
}

DRAVOSIM_EXPORT int libusb_has_capability(uint32_t capability) {
  // Only the capability query itself is supported, so programs that ask first learn that hot-plug
  // events are unavailable.
  return capability == LIBUSB_CAP_HAS_CAPABILITY;
}

DRAVOSIM_EXPORT const struct libusb_version* libusb_get_version(void) {
  // Static because callers keep the returned pointer. The fields announce version 1.0.26.
  static const libusb_version kVersion = {1, 0, 26, 0, "", "dravosim"};
  return &kVersion;
}

// Any locale is accepted, but libusb_strerror goes on answering in English.
DRAVOSIM_EXPORT int libusb_setlocale(const char*) { return LIBUSB_SUCCESS; }

// Asynchronous transfers and hot-plug events are not simulated: callers get
// a clean refusal instead of reaching the real library with our objects.
DRAVOSIM_EXPORT int libusb_hotplug_register_callback(libusb_context*, int, int, int, int, int,
                                                     libusb_hotplug_callback_fn, void*,
                                                     libusb_hotplug_callback_handle*) {
  return LIBUSB_ERROR_NOT_SUPPORTED;
}

// Nothing to undo, since registration is refused.
DRAVOSIM_EXPORT void libusb_hotplug_deregister_callback(libusb_context*, libusb_hotplug_callback_handle) {}

DRAVOSIM_EXPORT struct libusb_transfer* libusb_alloc_transfer(int iso_packets) {
  if (iso_packets < 0) return nullptr;
  // The packet descriptors follow the struct in the same zeroed block, as libusb lays them out, so
  // libusb_free_transfer needs a single free. Allocation works even though submitting is refused.
  return static_cast<libusb_transfer*>(
      std::calloc(1, sizeof(libusb_transfer) + sizeof(libusb_iso_packet_descriptor) * std::size_t(iso_packets)));
}

DRAVOSIM_EXPORT void libusb_free_transfer(struct libusb_transfer* transfer) { std::free(transfer); }

// A refused transfer never reaches its callback, so the caller must clean up on this error return.
DRAVOSIM_EXPORT int libusb_submit_transfer(struct libusb_transfer*) { return LIBUSB_ERROR_NOT_SUPPORTED; }

// No transfer can be in flight, so there is none to cancel.
DRAVOSIM_EXPORT int libusb_cancel_transfer(struct libusb_transfer*) { return LIBUSB_ERROR_NOT_FOUND; }

// Stands in for event handling by sleeping, which keeps a caller's event loop from spinning. The
// wait is at most 100 ms: a timeval of 30 ms sleeps 30 ms, one of 2 s sleeps 100 ms, and zero
// returns at once.
static int IdleEvents(struct timeval* tv) {
  long wait_us = 100000;
  if (tv) wait_us = std::min<long>(wait_us, tv->tv_sec * 1000000L + tv->tv_usec);
  if (wait_us > 0) ::usleep(useconds_t(wait_us));
  return LIBUSB_SUCCESS;
}

DRAVOSIM_EXPORT int libusb_handle_events(libusb_context*) { return IdleEvents(nullptr); }
// The completion flag isn't read; the short sleep lets the caller's loop test it again soon.
DRAVOSIM_EXPORT int libusb_handle_events_completed(libusb_context*, int*) { return IdleEvents(nullptr); }
DRAVOSIM_EXPORT int libusb_handle_events_timeout(libusb_context*, struct timeval* tv) { return IdleEvents(tv); }
DRAVOSIM_EXPORT int libusb_handle_events_timeout_completed(libusb_context*, struct timeval* tv, int*) {
  return IdleEvents(tv);
}
