// The scenario file: what it sets, its defaults, and its error messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dravosim/scenario.h"

namespace dravosim {
namespace {

// The raw string begins with a newline, so its first line is empty and parsing still succeeds. Two
// scanners are used to separate values that were set (scanner1) from defaults (other), and to show
// which scanner a section without a scanner key belongs to.
TEST(ScenarioTest, ParsesScannersSheetsAndFaults) {
  Scenario s = ParseScenario(R"(
# two scanners
[scanner]
vendor = 0x3f1a
product = 0x0101
bus = 2
address = 7
inquiry_product = qx-3706wu
vpd_f0 = 0x01 02 ff
eeprom = state/eeprom.bin
transfer = jpeg
back_not_ready = 3
backing_shadow = 2.5 200 outline

[scanner]
name = other
product = 0x0202

[sheet]
front = a.png
back = generated: width_mm=100 seed=2
dpi = 200

[sheet]
scanner = other
front = /abs/b.pnm

[fault]
scanner = other
kind = check
command = 28 00 80
occurrence = 2
sheet = 1
times = 3
sense = 03 80 0C
)", "/base");
  ASSERT_EQ(s.scanners.size(), 2u);
  const ScannerConfig& a = s.scanners[0];
  EXPECT_EQ(a.name, "scanner1");
  EXPECT_EQ(a.vendor_id, 0x3f1a);
  EXPECT_EQ(a.product_id, 0x0101);
  EXPECT_EQ(a.bus, 2);
  EXPECT_EQ(a.address, 7);
  EXPECT_EQ(a.inquiry_vendor, "DRAVO");
  EXPECT_EQ(a.inquiry_product, "qx-3706wu");
  // Hex bytes may be written with or without the 0x prefix, and in either case: "0x01 02 ff" gives
  // 1, 2, 255.
  EXPECT_EQ(a.vpd_f0, (std::vector<uint8_t>{1, 2, 0xFF}));
  EXPECT_EQ(a.eeprom_path, "/base/state/eeprom.bin");
  EXPECT_EQ(a.transfer, TransferForm::kJpeg);
  EXPECT_EQ(a.back_not_ready, 3);
  EXPECT_DOUBLE_EQ(a.backing_shadow.width_mm, 2.5);
  EXPECT_EQ(a.backing_shadow.level, 200);
  EXPECT_TRUE(a.backing_shadow.outline);
  // The first [sheet] follows the second [scanner] yet lands here, so a sheet with no scanner key
  // goes to the first scanner, not to the latest section.
  ASSERT_EQ(a.sheets.size(), 1u);
  EXPECT_EQ(a.sheets[0].front.kind, SideSource::Kind::kFile);
  // A relative path is joined to the base folder given to ParseScenario, while an absolute one
  // such as /abs/b.pnm below stays as written.
  EXPECT_EQ(a.sheets[0].front.path, "/base/a.png");
  EXPECT_EQ(a.sheets[0].back.kind, SideSource::Kind::kGenerated);
  // Only the "generated:" prefix and the blank after it are removed; the parameters are kept here
  // as unparsed text.
  EXPECT_EQ(a.sheets[0].back.parameters, "width_mm=100 seed=2");
  EXPECT_EQ(a.sheets[0].dpi, 200);

  const ScannerConfig& b = s.scanners[1];
  EXPECT_EQ(b.vpd_f0, NoImprinterVpdF0()) << "a scanner answers the imprinter page unless told otherwise";
  EXPECT_EQ(b.bus, 1);
  EXPECT_EQ(b.address, 2) << "the default address is the scanner's place";
  EXPECT_EQ(b.transfer, TransferForm::kAuto);
  EXPECT_DOUBLE_EQ(b.backing_shadow.width_mm, 0.3) << "the lamp's shadow along the leading edge";
  EXPECT_EQ(b.backing_shadow.level, 220);
  EXPECT_FALSE(b.backing_shadow.outline);
  ASSERT_EQ(b.sheets.size(), 1u);
  EXPECT_EQ(b.sheets[0].front.path, "/abs/b.pnm");
  EXPECT_EQ(b.sheets[0].back.kind, SideSource::Kind::kNone);
  EXPECT_EQ(b.sheets[0].dpi, 300);
  ASSERT_EQ(b.faults.size(), 1u);
  const Fault& f = b.faults[0];
  EXPECT_EQ(f.kind, FaultKind::kCheckCondition);
  EXPECT_EQ(f.command, (std::vector<uint8_t>{0x28, 0x00, 0x80}));
  EXPECT_EQ(f.occurrence, 2);
  EXPECT_EQ(f.sheet, 1);
  EXPECT_EQ(f.times, 3);
  // The three sense bytes are split in order into key, ASC and ASCQ.
  EXPECT_EQ(f.sense_key, 3);
  EXPECT_EQ(f.asc, 0x80);
  EXPECT_EQ(f.ascq, 0x0C);
}

TEST(ScenarioTest, EmptyTextMeansNoScanners) {
  EXPECT_TRUE(ParseScenario("", "").scanners.empty());
  EXPECT_TRUE(ParseScenario("# nothing attached\n\n", "").scanners.empty());
}

TEST(ScenarioTest, TheImprinterPageSaysNoImprinterUnlessGivenOrRefused) {
  const std::vector<uint8_t> page = NoImprinterVpdF0();
  // Byte 4 counts the bytes that follow it: 0x8B is 139, and 5 + 139 gives the 144 of the whole
  // page.
  ASSERT_EQ(page.size(), 144u);
  EXPECT_EQ(std::vector<uint8_t>(page.begin(), page.begin() + 5), (std::vector<uint8_t>{0x06, 0xF0, 0x02, 0x00, 0x8B}));
  // The OR is zero only if all three bytes are zero, so one check covers them.
  EXPECT_EQ(page[92] | page[93] | page[99], 0) << "no imprinter fitted";
  // An empty vector is how "none" is stored, and the word is matched without regard to case.
  EXPECT_TRUE(ParseScenario("[scanner]\nvpd_f0 = none\n", "").scanners[0].vpd_f0.empty());
  EXPECT_TRUE(ParseScenario("[scanner]\nvpd_f0 = None\n", "").scanners[0].vpd_f0.empty());
}

TEST(ScenarioTest, MistakesNameTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[scanner]\nvendor = 0x1ffff\n", "line 2: bad number"},
      {"[scanner]\ncolour = red\n", "line 2: unknown scanner key"},
      {"[printer]\n", "line 1: unknown section"},
      {"vendor = 1\n", "line 1: key outside a section"},
      {"[scanner]\n[sheet]\nback = a.png\n", "line 2: a sheet needs a front"},
      {"[sheet]\nfront = a.png\n", "line 1: no [scanner] section"},
      {"[scanner]\n[fault]\nkind = smoke\n", "line 3: unknown fault kind"},
      {"[scanner]\n[fault]\nscanner = nobody\n", "line 2: no scanner named"},
      {"[scanner]\n[fault]\nsense = 03 80\n", "line 3: sense is three hex bytes"},
      {"[scanner]\naddress = 0\n", "line 2: bad number"},
      {"[scanner]\nvpd_f0 =\n", "line 2: vpd_f0 is hex bytes or none"},
      {"[scanner]\ntransfer = zip\n", "line 2: transfer is auto, raw or jpeg"},
      {"[scanner]\n[fault]\ncommand = \n", "line 3: command is 1 to 12 hex bytes"},
      {"[scanner]\n[fault]\ncommand = 1BB\n", "line 3: bad hex byte"},
      {"[scanner]\nbacking_shadow = 3 200\n", "line 2: backing_shadow is <mm> <level> leading|outline"},
      {"[scanner]\nbacking_shadow = 11 200 outline\n", "line 2: bad shadow width"},
      {"[scanner]\nbacking_shadow = 3 300 outline\n", "line 2: bad number"},
      {"[scanner]\nbacking_shadow = 3 200 sideways\n", "line 2: the shadow lies along the leading edge or all round"},
  };
  for (const Case& c : cases) {
    try {
      ParseScenario(c.text, "");
      // Reached only when the text was accepted. The failure is recorded and the loop goes on, so
      // one run shows every entry that went wrong.
      ADD_FAILURE() << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message)) << c.text;
    }
  }
}

}  // namespace
}  // namespace dravosim
