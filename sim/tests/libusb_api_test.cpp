// The libusb-1.0 API as the project's USB code uses it: enumeration,
// descriptors, bus and address, open, claim, transfers and error names.
#include "sim_fixture.h"

namespace dravosim::testing {
namespace {

// The scenario holds two scanners that differ in product, bus, address, port and interface class,
// so a mix-up between them shows. It is loaded before libusb_init, and libusb_exit runs before the
// base class tears down. The tests pass a null context throughout, which in libusb means the
// default one.
class LibusbApiTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    Load(Scanner() +
         "[scanner]\nname = second\nvendor = 0x3f1a\nproduct = 0x0202\nbus = 3\naddress = 12\nport = 4\n"
         "class = 6\ninquiry_product = NV94\n");
    ASSERT_EQ(libusb_init(nullptr), 0);
  }
  void TearDown() override {
    libusb_exit(nullptr);
    SimTest::TearDown();
  }
};

TEST_F(LibusbApiTest, EnumerationGivesDescriptorsBusAndAddressOfEachScanner) {
  libusb_device** list = nullptr;
  ASSERT_EQ(libusb_get_device_list(nullptr, &list), 2);
  // The count leaves out the null pointer that ends the list.
  EXPECT_EQ(list[2], nullptr);
  struct Expected {
    uint16_t product;
    uint8_t bus, address, port, interface_class;
  } expected[] = {{0x0101, 2, 7, 1, 0xFF}, {0x0202, 3, 12, 4, 6}};
  // The devices are expected in the order of their sections in the scenario.
  for (int i = 0; i < 2; ++i) {
    libusb_device_descriptor d;
    ASSERT_EQ(libusb_get_device_descriptor(list[i], &d), 0);
    EXPECT_EQ(d.idVendor, 0x3f1a);
    EXPECT_EQ(d.idProduct, expected[i].product);
    EXPECT_EQ(d.bNumConfigurations, 1);
    EXPECT_EQ(libusb_get_bus_number(list[i]), expected[i].bus);
    EXPECT_EQ(libusb_get_device_address(list[i]), expected[i].address);
    EXPECT_EQ(libusb_get_port_number(list[i]), expected[i].port);

    libusb_config_descriptor* c = nullptr;
    ASSERT_EQ(libusb_get_config_descriptor(list[i], 0, &c), 0);
    ASSERT_EQ(c->bNumInterfaces, 1);
    ASSERT_EQ(c->interface[0].num_altsetting, 1);
    const libusb_interface_descriptor& a = c->interface[0].altsetting[0];
    EXPECT_EQ(a.bInterfaceClass, expected[i].interface_class);
    ASSERT_EQ(a.bNumEndpoints, 3);
    EXPECT_EQ(a.endpoint[0].bEndpointAddress, 0x02);
    EXPECT_EQ(a.endpoint[1].bEndpointAddress, 0x81);
    // The low two bits of bmAttributes hold the transfer type; the mask drops the rest.
    EXPECT_EQ(a.endpoint[0].bmAttributes & 3, LIBUSB_TRANSFER_TYPE_BULK);
    EXPECT_EQ(a.endpoint[2].bEndpointAddress, 0x83) << "the button reports";
    EXPECT_EQ(a.endpoint[2].bmAttributes & 3, LIBUSB_TRANSFER_TYPE_INTERRUPT);
    libusb_free_config_descriptor(c);
    libusb_config_descriptor* none = nullptr;
    // Configurations are looked up by index from 0, so index 1 is already past the single one.
    EXPECT_EQ(libusb_get_config_descriptor(list[i], 1, &none), LIBUSB_ERROR_NOT_FOUND);
  }
  // The 1 also drops the list's references, so a device needed afterwards must be held by a
  // reference or an open handle.
  libusb_free_device_list(list, 1);
}

TEST_F(LibusbApiTest, DeviceObjectsStayTheSameAcrossEnumerations) {
  libusb_device** first = nullptr;
  libusb_device** second = nullptr;
  ASSERT_EQ(libusb_get_device_list(nullptr, &first), 2);
  libusb_device* kept = first[1];
  libusb_free_device_list(first, 1);
  ASSERT_EQ(libusb_get_device_list(nullptr, &second), 2);
  // Callers may compare pointers to recognise a scanner, so a second enumeration must hand out the
  // same object and not an equal copy.
  EXPECT_EQ(second[1], kept);
  EXPECT_EQ(libusb_get_device_address(kept), 12);
  libusb_free_device_list(second, 1);
}

TEST_F(LibusbApiTest, OpenClaimAndTheHousekeepingCalls) {
  libusb_device** list = nullptr;
  ASSERT_EQ(libusb_get_device_list(nullptr, &list), 2);
  libusb_device_handle* h = nullptr;
  ASSERT_EQ(libusb_open(list[1], &h), 0);
  EXPECT_EQ(libusb_get_device(h), list[1]);
  // The list can go at once because an open handle holds its own reference to the device.
  libusb_free_device_list(list, 1);

  EXPECT_EQ(libusb_set_configuration(h, 1), 0);
  int configuration = 0;
  EXPECT_EQ(libusb_get_configuration(h, &configuration), 0);
  EXPECT_EQ(configuration, 1);
  EXPECT_EQ(libusb_kernel_driver_active(h, 0), 0);
  EXPECT_EQ(libusb_claim_interface(h, 0), 0);
  EXPECT_EQ(libusb_claim_interface(h, 1), LIBUSB_ERROR_NOT_FOUND);
  EXPECT_EQ(libusb_clear_halt(h, 0x81), 0);
  EXPECT_EQ(libusb_clear_halt(h, 0x83), LIBUSB_ERROR_NOT_FOUND);
  EXPECT_EQ(libusb_reset_device(h), 0);
  unsigned char text[32];
  // The result counts the characters without the terminator, yet the buffer must still be
  // terminated for the string comparison below.
  EXPECT_EQ(libusb_get_string_descriptor_ascii(h, 2, text, sizeof text), 4);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "NV94");
  unsigned char descriptor[18];
  // This asks for the device descriptor by a raw control request: 0x0100 is descriptor type 1,
  // index 0, and 18 is its full length. Bytes 10 and 11 are the product id, 0x0202.
  EXPECT_EQ(libusb_control_transfer(h, 0x80, LIBUSB_REQUEST_GET_DESCRIPTOR, 0x0100, 0, descriptor, 18, 1000), 18);
  EXPECT_EQ(descriptor[10], 0x02);
  EXPECT_EQ(descriptor[11], 0x02);
  int moved = -1;
  unsigned char buffer[8];
  // No button report is waiting, so the 1 ms limit runs out. Starting moved at -1 shows that the
  // call really sets it to 0.
  EXPECT_EQ(libusb_interrupt_transfer(h, 0x83, buffer, 8, &moved, 1), LIBUSB_ERROR_TIMEOUT);
  EXPECT_EQ(moved, 0);
  // Endpoint 0x03 is not among the three in the descriptors, so the call fails as a bad parameter
  // and not as a stall.
  EXPECT_EQ(libusb_bulk_transfer(h, 0x03, buffer, 8, &moved, 1000), LIBUSB_ERROR_INVALID_PARAM);
  EXPECT_EQ(libusb_release_interface(h, 0), 0);
  libusb_close(h);

  libusb_device_handle* by_ids = libusb_open_device_with_vid_pid(nullptr, 0x3f1a, 0x0202);
  ASSERT_NE(by_ids, nullptr);
  libusb_close(by_ids);
  EXPECT_EQ(libusb_open_device_with_vid_pid(nullptr, 0x3f1a, 0x0303), nullptr);
}

TEST_F(LibusbApiTest, RebuildingTheSimulatorUnplugsTheOldDevices) {
  libusb_device** list = nullptr;
  ASSERT_EQ(libusb_get_device_list(nullptr, &list), 2);
  // This extra reference keeps the old device object valid after the list is freed and the
  // simulator rebuilt; the unref further down balances it.
  libusb_device* old = libusb_ref_device(list[0]);
  libusb_free_device_list(list, 1);
  libusb_device_handle* h = nullptr;
  ASSERT_EQ(libusb_open(old, &h), 0);

  // Loading again replaces the scanners while h is still open. Transfers, claims and new opens on
  // the old device must then report that it is gone, although the new scenario has a scanner with
  // the same settings.
  Load(Scanner());
  Bytes block = Host::Block({0, 0, 0, 0, 0, 0});
  int moved = -1;
  EXPECT_EQ(libusb_bulk_transfer(h, 0x02, block.data(), 31, &moved, 1000), LIBUSB_ERROR_NO_DEVICE);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(libusb_claim_interface(h, 0), LIBUSB_ERROR_NO_DEVICE);
  EXPECT_EQ(libusb_get_device_address(old), 7) << "descriptors stay readable";
  libusb_device_handle* again = nullptr;
  EXPECT_EQ(libusb_open(old, &again), LIBUSB_ERROR_NO_DEVICE);
  libusb_close(h);
  libusb_unref_device(old);

  ASSERT_EQ(libusb_get_device_list(nullptr, &list), 1);
  EXPECT_NE(list[0], old);
  libusb_free_device_list(list, 1);
}

TEST_F(LibusbApiTest, ErrorNamesAreLibusbs) {
  EXPECT_STREQ(libusb_error_name(LIBUSB_ERROR_TIMEOUT), "LIBUSB_ERROR_TIMEOUT");
  EXPECT_STREQ(libusb_error_name(LIBUSB_ERROR_NO_DEVICE), "LIBUSB_ERROR_NO_DEVICE");
  EXPECT_STREQ(libusb_error_name(LIBUSB_ERROR_PIPE), "LIBUSB_ERROR_PIPE");
  // A number that is no libusb code still yields a printable string and not a null pointer.
  EXPECT_STREQ(libusb_error_name(-1234), "**UNKNOWN**");
  EXPECT_STREQ(libusb_strerror(LIBUSB_ERROR_ACCESS), "Access denied (insufficient permissions)");
}

TEST_F(LibusbApiTest, OpensAreNotedInTheTrace) {
  // Index 1 is the second scanner, so the trace line must show 003:012, in decimal, and its ids in
  // hex.
  Host host = Open(1);
  ASSERT_TRUE(host.ok());
  std::ifstream in(Path("trace.txt"));
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "# open 003:012 3f1a:0202");
}

TEST_F(LibusbApiTest, TheLinkedLibraryServesAnotherProcess) {
  int status = -1;
  // The child process builds its own simulator from the scenario file named in its environment.
  // The probe prints the first two endpoints, which is why 0x83 is absent from the expected lines.
  std::string out = RunProgram({DRAVOSIM_PROBE_LINKED, "list"}, {{"DRAVO_SIM_CONFIG", Path("scenario.ini")}}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "3f1a:0101 002:007 class=ff ep=02,81\n3f1a:0202 003:012 class=06 ep=02,81\n");
}

TEST_F(LibusbApiTest, ProcessesSharingATraceWriteWholeLines) {
  Load(Scanner("eeprom = eeprom.bin"));
  std::vector<pid_t> children;
  // The children run at the same time and write to one trace file, so a line written in pieces
  // could be mixed with another child's.
  for (int i = 0; i < 4; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("DRAVO_SIM_CONFIG", Path("scenario.ini").c_str(), 1);
      setenv("DRAVO_SIM_TRACE", Path("shared-trace.txt").c_str(), 1);
      setenv("DRAVO_SIM_TRACE_LIMIT", "0", 1);
      execl(DRAVOSIM_PROBE_LINKED, DRAVOSIM_PROBE_LINKED, "eeprom", "0", "4", static_cast<char*>(nullptr));
      // This is reached only if execl fails. _exit ends the child without running the test
      // program's exit handlers, and 127 then fails the status check in the parent.
      _exit(127);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int rc = 0;
    // Every child must have ended before the trace is read, or lines could still be on their way.
    ASSERT_EQ(waitpid(pid, &rc, 0), pid);
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
  }
  std::ifstream in(Path("shared-trace.txt"));
  std::string line;
  int reads = 0;
  while (std::getline(in, line)) {
    // A complete image line is "IN " plus 512 bytes at three characters each, less the last space:
    // 3 + 1536 - 1 = 1538 characters.
    if (line.rfind("IN ", 0) == 0 && line.size() == 3 + 512 * 3 - 1) ++reads;  // the whole image, untruncated
    EXPECT_TRUE(line.rfind("# ", 0) == 0 || line.rfind("OUT ", 0) == 0 || line.rfind("IN ", 0) == 0) << line;
  }
  EXPECT_EQ(reads, 4);
}

}  // namespace
}  // namespace dravosim::testing
