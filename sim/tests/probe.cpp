// A small host program for tests across processes: it talks to the first
// scanner through plain libusb calls, whichever library provides them
// (libdravosim linked in, or the real libusb with libdravosim preloaded).
//   probe list                   one line per device: vid:pid bus:address class endpoints
//   probe eeprom OFFSET COUNT    the EEPROM bytes, in hex
#include <libusb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Prints ids in hex but bus and address in decimal, as the tests compare the text exactly. It
// reads the first two endpoints of the first interface, so a device needs at least those two.
int List() {
  libusb_device** list = nullptr;
  ssize_t n = libusb_get_device_list(nullptr, &list);
  if (n < 0) return 1;
  for (ssize_t i = 0; i < n; ++i) {
    libusb_device_descriptor d;
    libusb_config_descriptor* c = nullptr;
    if (libusb_get_device_descriptor(list[i], &d) != 0 || libusb_get_config_descriptor(list[i], 0, &c) != 0) return 1;
    const libusb_interface_descriptor& a = c->interface[0].altsetting[0];
    std::printf("%04x:%04x %03u:%03u class=%02x ep=%02x,%02x\n", d.idVendor, d.idProduct,
                libusb_get_bus_number(list[i]), libusb_get_device_address(list[i]), a.bInterfaceClass,
                a.endpoint[0].bEndpointAddress, a.endpoint[1].bEndpointAddress);
    libusb_free_config_descriptor(c);
  }
  libusb_free_device_list(list, 1);
  return 0;
}

// Bit 0x80 of the endpoint decides whether data is sent or filled. A short transfer counts as
// failure, so callers must size the buffer exactly.
bool Transfer(libusb_device_handle* h, unsigned char endpoint, std::vector<unsigned char>& data) {
  int moved = 0;
  int rc = libusb_bulk_transfer(h, endpoint, data.data(), int(data.size()), &moved, 5000);
  return rc == 0 && moved == int(data.size());
}

// Runs one command in the fixed order of block, optional data and status; a null pointer skips
// that data phase. The command starts at byte 19 of a 31-byte block, so it may have at most 12
// bytes.
bool Command(libusb_device_handle* h, const std::vector<unsigned char>& cdb, std::vector<unsigned char>* out,
             std::vector<unsigned char>* in) {
  std::vector<unsigned char> block(31, 0), status(13, 0);
  block[0] = 0x43;
  std::memcpy(&block[19], cdb.data(), cdb.size());
  if (!Transfer(h, 0x02, block)) return false;
  if (out && !Transfer(h, 0x02, *out)) return false;
  if (in && !Transfer(h, 0x81, *in)) return false;
  return Transfer(h, 0x81, status) && status[0] == 0x53 && status[9] == 0;
}

int Eeprom(int offset, int count) {
  // Offset and count must stay inside the 512-byte image that is indexed below; 2 is also the exit
  // code for wrong arguments.
  if (offset < 0 || count < 0 || offset + count > 512) return 2;
  libusb_device** list = nullptr;
  if (libusb_get_device_list(nullptr, &list) < 1) return 1;
  libusb_device_handle* h = nullptr;
  int rc = libusb_open(list[0], &h);
  libusb_free_device_list(list, 1);
  if (rc != 0 || libusb_claim_interface(h, 0) != 0) return 1;
  std::string name = "DEBUG,E2T,RED  W";
  std::vector<unsigned char> request(name.begin(), name.end()), image(512, 0);
  // The 16 in the first command is the length of the name, and 0x02, 0x00 in the second is 512,
  // the size of the image. The read runs only if the name was accepted. The whole image is fetched
  // even for one byte, and the offset is applied when printing.
  bool ok = Command(h, {0x1D, 0, 0, 0, 16, 0}, &request, nullptr) &&
            Command(h, {0x1C, 0, 0, 0x02, 0x00, 0}, nullptr, &image);
  libusb_release_interface(h, 0);
  libusb_close(h);
  if (!ok) return 1;
  // The space goes before every byte but the first, so a count of 0 prints an empty line.
  for (int i = 0; i < count; ++i) std::printf("%s%02X", i ? " " : "", image[std::size_t(offset + i)]);
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (libusb_init(nullptr) != 0) return 1;
  // This value stays if neither command matches, so wrong arguments exit with 2 and a failed USB
  // call with 1.
  int rc = 2;
  if (argc == 2 && std::string(argv[1]) == "list") rc = List();
  if (argc == 4 && std::string(argv[1]) == "eeprom") rc = Eeprom(std::atoi(argv[2]), std::atoi(argv[3]));
  libusb_exit(nullptr);
  return rc;
}
