// libdravosim.so preloaded into programs built against the real libusb:
// scanimage and a plain libusb program see the scenario's scanners.
#include "sim_fixture.h"
#include "loader/sanitizer_runtime.h"

namespace dravosim::testing {
namespace {

// These tests run outside programs with the library put in front of the real libusb by the dynamic
// loader. Load writes the scenario, Environment() points the child at it, and RunProgram returns
// the child's output and exit status.
class PreloadTest : public SimTest {
 protected:
  void SetUp() override {
    if (dravo::SanitizerRuntimeLoaded()) {
        // GTEST_SKIP returns from SetUp, so the base set-up does not run and neither does the test
        // body.
        GTEST_SKIP() << "a sanitizer-built library cannot be preloaded ahead of the sanitizer runtime";
    }
    SimTest::SetUp();
  }
  std::vector<std::pair<std::string, std::string>> Environment() {
    // These variables are meant for the child program; this test process uses the simulator
    // directly.
    return {{"LD_PRELOAD", DRAVOSIM_LIBRARY}, {"DRAVO_SIM_CONFIG", Path("scenario.ini")}};
  }
};

TEST_F(PreloadTest, ScanimageListsNothingWithAnEmptyScenarioAndExitsCleanly) {
  const char* scanimage = "/usr/bin/scanimage";
  if (access(scanimage, X_OK) != 0) GTEST_SKIP() << "scanimage is not installed (Debian package sane-utils)";
  Load("");
  // A private SANE configuration whose dll.conf lists only this project's
  // backend, so that no other backend touches the stand-in library.
  std::filesystem::create_directories(Path("sane.d"));
  WriteFile("sane.d/dll.conf", "dravo\n");
  auto environment = Environment();
  environment.push_back({"SANE_CONFIG_DIR", Path("sane.d")});
  int status = -1;
  std::string out = RunProgram({scanimage, "-L"}, environment, &status);
  EXPECT_EQ(status, 0) << out;
  // scanimage starts each entry with this text, so its absence means no scanner was listed,
  // whatever else was printed.
  EXPECT_EQ(out.find("device `"), std::string::npos) << out;
}

TEST_F(PreloadTest, PlainLibusbProgramSeesTheScenario) {
  Load(Scanner() + "[scanner]\nvendor = 0x3f1a\nproduct = 0x0202\nbus = 3\naddress = 12\n");
  int status = -1;
  std::string out = RunProgram({DRAVOSIM_PROBE_REAL, "list"}, Environment(), &status);
  EXPECT_EQ(status, 0);
  // The second section sets no class here, so both scanners show ff.
  EXPECT_EQ(out, "3f1a:0101 002:007 class=ff ep=02,81\n3f1a:0202 003:012 class=ff ep=02,81\n");
}

TEST_F(PreloadTest, EepromCommittedHereIsReadThere) {
  Load(Scanner("eeprom = eeprom.bin"));
  Host host = Open();
  ASSERT_TRUE(host.ok());
  // 0x3C is 60, the offset the probe is asked for below, and 07 is the value it must print.
  EXPECT_EQ(host.Diagnostic("DEBUG,E2T,WRT  W", {0x00, 0x3C, 0x00, 0x01, 0x07}).status_byte(), 0);
  EXPECT_EQ(host.Diagnostic("DEBUG,E2P,WRT   ").status_byte(), 0);
  int status = -1;
  std::string out = RunProgram({DRAVOSIM_PROBE_REAL, "eeprom", "60", "1"}, Environment(), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "07\n");
}

TEST_F(PreloadTest, TraceOfAnotherProcessIsWritten) {
  Load(Scanner("eeprom = eeprom.bin"));
  auto environment = Environment();
  // The child gets a trace file of its own, so its first line is the probe's own open.
  environment.push_back({"DRAVO_SIM_TRACE", Path("other-trace.txt")});
  int status = -1;
  RunProgram({DRAVOSIM_PROBE_REAL, "eeprom", "0", "1"}, environment, &status);
  EXPECT_EQ(status, 0);
  std::ifstream in(Path("other-trace.txt"));
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  // Three lines are the least that can be checked: the open, the command block and the data sent
  // after it.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "# open 002:007 3f1a:0101");
  // The compared part is "OUT ", 19 wrapper bytes of three characters each, and six command bytes
  // without a last space: 4 + 57 + 17 = 78 characters. The rest of the block is left unchecked.
  EXPECT_EQ(lines[1].substr(0, 4 + 19 * 3 + 17), "OUT 43 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 1D 00 00 00 10 00");
  // These bytes are the ASCII text "DEBUG,E2T,RED  W" that the probe sends.
  EXPECT_EQ(lines[2], "OUT 44 45 42 55 47 2C 45 32 54 2C 52 45 44 20 20 57");
}

}  // namespace
}  // namespace dravosim::testing
