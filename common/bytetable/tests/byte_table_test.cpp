#include "bytetable/byte_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "testkit/simd_levels.h"

namespace {

using rowcode::SimdLevel;

class ByteTable : public testkit::AtSimdLevel {};

// Each level's loop gives the plain byte loop's result for every length
// (tails of 0 to 63 bytes, buffers not aligned), tables whose halves and
// quarters differ, in place and into another buffer, touching nothing around.
TEST_P(ByteTable, GivesThePlainLoopsResult) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>((i * 151 + 17) ^ (i >> 3));
  std::vector<uint8_t> page(64 * 9 + 63);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 97 + (i >> 8));
  for (bool inPlace : {true, false})
    for (size_t start : {size_t(0), size_t(1), size_t(5)})
      for (size_t count : {size_t(0), size_t(1), size_t(15), size_t(31), size_t(32), size_t(33), size_t(63),
                           size_t(64), size_t(65), size_t(64 * 8 + 17)}) {
        const auto map = [&] {
          std::vector<uint8_t> buffer = page, out(page.size(), 0xA5);
          bytetable::MapBytes(buffer.data() + start, (inPlace ? buffer : out).data() + start, count, table);
          if (!inPlace) {
            EXPECT_EQ(buffer, page) << "the source stays";
          }
          return inPlace ? buffer : out;
        };
        const std::vector<uint8_t> plain = testkit::AtPlainLevel(map);
        ASSERT_EQ(map(), plain) << "start " << start << " count " << count;
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(plain[start + i], table[page[start + i]]);
        for (size_t i = 0; i < start; ++i) ASSERT_EQ(plain[i], inPlace ? page[i] : 0xA5) << "nothing before";
        for (size_t i = start + count; i < plain.size(); ++i)
          ASSERT_EQ(plain[i], inPlace ? page[i] : 0xA5) << "nothing after";
      }
}

// The page from each start to its end, in place and into another buffer,
// maps through the table byte for byte and as the plain loop maps it.
void ExpectMapsByteForByte(const std::vector<uint8_t>& page, const uint8_t* table,
                           std::initializer_list<size_t> starts) {
  for (bool inPlace : {true, false})
    for (size_t start : starts) {
      const size_t count = page.size() - start;
      const auto map = [&] {
        std::vector<uint8_t> buffer = page, out(page.size(), 0xA5);
        bytetable::MapBytes(buffer.data() + start, (inPlace ? buffer : out).data() + start, count, table);
        return inPlace ? buffer : out;
      };
      const std::vector<uint8_t> mapped = map();
      for (size_t i = 0; i < count; ++i)
        ASSERT_EQ(mapped[start + i], table[page[start + i]]) << "byte " << start + i << " start " << start;
      ASSERT_EQ(testkit::AtPlainLevel(map), mapped);
    }
}

// A page of paper is runs of one colour: chunks that repeat the chunk
// before them take its result. Runs of several lengths and colours, runs
// broken by one byte at either end of a chunk or inside it, and a run that
// ends in the tail must all map byte for byte.
TEST_P(ByteTable, RunsOfOneColourMapByteForByte) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>((i * 151 + 17) ^ (i >> 3));
  std::vector<uint8_t> page;
  const auto run = [&page](size_t pixels, uint8_t r, uint8_t g, uint8_t b) {
    for (size_t i = 0; i < pixels; ++i) page.insert(page.end(), {r, g, b});
  };
  run(100, 250, 251, 252);
  run(64, 0, 128, 255);
  run(200, 250, 251, 252);
  for (size_t at : {size_t(0), size_t(47), size_t(48), size_t(95), size_t(96), size_t(191), size_t(300)})
    page[100 * 3 + 64 * 3 + at] ^= 0x40;  // one byte off in the long run
  run(33, 7, 7, 7);
  run(32, 7, 7, 7);
  page.push_back(9);  // a run that does not end on a pixel
  ExpectMapsByteForByte(page, table, {0, 1, 3, 50});
}

// Paper is noise of a few levels about one level, mostly within one
// sixteenth of the table: such stretches, at every sixteenth, broken by one
// byte of a neighbouring or a far sixteenth at each place a 32-byte register
// can start or end, map byte for byte.
TEST_P(ByteTable, NoisyPaperWithinOneRowMapsByteForByte) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>((i * 151 + 17) ^ (i >> 3));
  std::vector<uint8_t> page;
  uint32_t noise = 12345;
  for (int row = 0; row < 16; ++row)
    for (int i = 0; i < 200; ++i) {
      noise = noise * 1103515245 + 12345;
      page.push_back(static_cast<uint8_t>(row * 16 + (noise >> 16) % 16));
    }
  for (size_t at : {size_t(0), size_t(31), size_t(32), size_t(63), size_t(96), size_t(127), size_t(250),
                    size_t(1000), size_t(2100), size_t(3199)})
    page[at] ^= (at % 2) ? 0x10 : 0x80;
  ExpectMapsByteForByte(page, table, {0, 1, 17});
}

INSTANTIATE_TEST_SUITE_P(Levels, ByteTable, testkit::SimdLevels({SimdLevel::kAvx2, SimdLevel::kAvx512}),
                         testkit::SimdLevelName);

}  // namespace
