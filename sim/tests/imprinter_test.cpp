// The imprinter's device side: the pattern and the descriptors are checked
// against their layouts and kept as they arrived.
#include "sim_fixture.h"

namespace dravosim::testing {
namespace {

// Each test runs against one scanner, device 0, with a host opened in SetUp. SendPattern and
// SendDescriptor send the two imprinter commands through that host and return the exchange with
// its status, while Imprinter() reads what the device stored straight from the simulator. A test
// can therefore compare what the host was told with what the device kept.
class ImprinterTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    Load(Scanner(""));
    host_ = Open();
    ASSERT_TRUE(host_.ok());
  }
  void TearDown() override {
    // The open host is dropped before the base class tears down, the reverse of the order in
    // SetUp.
    host_ = Host();
    SimTest::TearDown();
  }
  // The model is returned by value, so a test that sends another command calls this again.
  ImprinterModel Imprinter() { return Simulator::Instance().device(0)->imprinter(); }

  Exchange SendPattern(const Bytes& pattern, uint8_t qualifier = 0) {
    const std::size_t n = pattern.size();
    // The length goes into bytes 7 and 8, high byte first, so it must fit 16 bits.
    return host_.Command({0x2A, 0, 0x90, 0, 0, qualifier, 0, uint8_t(n >> 8), uint8_t(n), 0}, pattern);
  }
  Exchange SendDescriptor(const Bytes& descriptor) {
    // A single byte carries the length here, so a descriptor may have at most 255 bytes.
    return host_.Command({0xC1, 0, 0, 0, 0, 0, 0, 0, uint8_t(descriptor.size()), 0}, descriptor);
  }

  Host host_;
};

Bytes Pattern(const std::string& text) {
  // The head is 18 bytes, with the four-byte offset at 6 to 9 and the text length last, at 17.
  // That length leaves out the closing zero: "ABC" gives length 3 and 18 + 3 + 1 = 22 bytes.
  Bytes p = {0x80, 0x30, 0, 0, 0, 0, 0x00, 0x01, 0x02, 0x03, 0x10, 0, 0x07, 0, 0, 0, 0, uint8_t(text.size())};
  for (char c : text) p.push_back(uint8_t(c));
  p.push_back(0);
  return p;
}

TEST_F(ImprinterTest, PatternIsKeptWithItsFields) {
  const Bytes pattern = Pattern("No.%05ud 5%%");
  EXPECT_EQ(SendPattern(pattern, 3).status_byte(), kStatusGood);
  const ImprinterModel imprinter = Imprinter();
  ASSERT_EQ(imprinter.patterns().size(), 1u);
  const ImprinterPattern& p = imprinter.patterns()[0];
  EXPECT_EQ(p.bytes, pattern);
  EXPECT_EQ(p.qualifier, 3);
  EXPECT_EQ(p.side, 0x80);
  EXPECT_EQ(p.flags, 0x30);
  EXPECT_EQ(p.offset, 0x00010203u);
  EXPECT_EQ(p.style, 0x10);
  EXPECT_EQ(p.mode, 0x07);
  EXPECT_TRUE(p.has_text);
  EXPECT_EQ(p.text, "No.%05ud 5%%");
}

TEST_F(ImprinterTest, ShortPatternHasNoString) {
  Bytes head = Pattern("");
  // Pattern("") is 19 bytes long; cutting it to 18 removes the terminator too and leaves a bare
  // head, which is accepted.
  head.resize(18);
  EXPECT_EQ(SendPattern(head).status_byte(), kStatusGood);
  ASSERT_EQ(Imprinter().patterns().size(), 1u);
  EXPECT_FALSE(Imprinter().patterns()[0].has_text);
}

TEST_F(ImprinterTest, MalformedPatternsAreRefused) {
  // The first case announces four characters but carries three, so the total length is wrong. The
  // second keeps the right total and spoils the final zero, so the fault lies in a field and the
  // sense differs.
  struct Case {
    const char* name;
    Bytes pattern;
    SenseData sense;
  } cases[] = {
      {"length byte too large", [] { Bytes p = Pattern("ABC"); p[17] = 4; return p; }(),
       sense::kParameterListLength},
      {"no terminator", [] { Bytes p = Pattern("ABC"); p.back() = 'D'; return p; }(), sense::kInvalidParameterField},
      {"control character", Pattern("A\tB"), sense::kInvalidParameterField},
      {"shorter than the head", Bytes(10, 0), sense::kParameterListLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SendPattern(c.pattern).status_byte(), kStatusCheckCondition);
    const SenseData s = host_.Sense();
    EXPECT_EQ(s.key, c.sense.key);
    EXPECT_EQ(s.asc, c.sense.asc);
  }
  EXPECT_TRUE(Imprinter().patterns().empty());
}

TEST_F(ImprinterTest, DescriptorsAreKeptInOrder) {
  EXPECT_EQ(SendDescriptor({0x00, 0x40, 0x12, 0x34}).status_byte(), kStatusGood);
  // This is the six-byte form: the counter takes four bytes, high byte first, and 0x000186A0 is
  // 100000.
  EXPECT_EQ(SendDescriptor({0x80, 0xE0, 0x00, 0x01, 0x86, 0xA0}).status_byte(), kStatusGood);
  const ImprinterModel imprinter = Imprinter();
  ASSERT_EQ(imprinter.descriptors().size(), 2u);
  EXPECT_EQ(imprinter.descriptors()[0].bytes, (Bytes{0x00, 0x40, 0x12, 0x34}));
  EXPECT_FALSE(imprinter.descriptors()[0].wide);
  EXPECT_EQ(imprinter.descriptors()[0].counter, 0x1234u);
  EXPECT_EQ(imprinter.descriptors()[1].side, 0x80);
  EXPECT_TRUE(imprinter.descriptors()[1].wide);
  EXPECT_EQ(imprinter.descriptors()[1].counter, 100000u);
}

// The 0x20 bit of the second byte and the length must agree: 0x40 goes with four bytes, 0x60 with
// six. Five bytes fit neither form, so the length itself is refused.
TEST_F(ImprinterTest, DescriptorFormMustMatchItsLength) {
  EXPECT_EQ(SendDescriptor({0x00, 0x40, 0x00, 0x01, 0x86, 0xA0}).status_byte(), kStatusCheckCondition);
  EXPECT_EQ(host_.Sense().asc, sense::kInvalidParameterField.asc);
  EXPECT_EQ(SendDescriptor({0x00, 0x60, 0x12, 0x34}).status_byte(), kStatusCheckCondition);
  EXPECT_EQ(SendDescriptor({0x00, 0x40, 0x12, 0x34, 0x00}).status_byte(), kStatusCheckCondition);
  EXPECT_EQ(host_.Sense().asc, sense::kParameterListLength.asc);
  EXPECT_TRUE(Imprinter().descriptors().empty());
}

TEST_F(ImprinterTest, PrintedLineUsesTheLastCounter) {
  EXPECT_TRUE(Imprinter().PrintedLine().empty());
  SendPattern(Pattern("INV-%05ud 100%%"));
  SendDescriptor({0x00, 0x60, 0x00, 0x01, 0x86, 0xC9});  // 100041
  // The counter 100041 has six digits but the field is five wide, so the leading 1 is dropped. The
  // doubled percent sign prints once.
  EXPECT_EQ(Imprinter().PrintedLine(), "INV-00041 100%");
  SendDescriptor({0x00, 0x40, 0x00, 0x07});
  EXPECT_EQ(Imprinter().PrintedLine(), "INV-00007 100%");
}

}  // namespace
}  // namespace dravosim::testing
