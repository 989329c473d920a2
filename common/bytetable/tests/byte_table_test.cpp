#include "bytetable/byte_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The permute loop gives the byte loop's result for every level, every
// length (tails of 0 to 63 bytes, buffers not aligned), tables whose halves
// differ, in place and into another buffer, touching nothing around.
TEST(ByteTable, PermutesGiveTheByteLoopsResult) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>((i * 151 + 17) ^ (i >> 3));
  std::vector<uint8_t> page(64 * 9 + 63);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 97 + (i >> 8));
  for (bool inPlace : {true, false})
    for (size_t start : {size_t(0), size_t(1), size_t(5)})
      for (size_t count : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(65), size_t(64 * 8 + 17)}) {
        std::vector<uint8_t> wide = page, plain = page;
        std::vector<uint8_t> wideOut(page.size(), 0xA5), plainOut(page.size(), 0xA5);
        uint8_t* wideDst = inPlace ? wide.data() : wideOut.data();
        uint8_t* plainDst = inPlace ? plain.data() : plainOut.data();
        bytetable::MapBytes(wide.data() + start, wideDst + start, count, table);
        bytetable::MapBytes(plain.data() + start, plainDst + start, count, table, true);
        const std::vector<uint8_t>& w = inPlace ? wide : wideOut;
        const std::vector<uint8_t>& p = inPlace ? plain : plainOut;
        ASSERT_EQ(w, p) << "start " << start << " count " << count;
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(p[start + i], table[page[start + i]]);
        const uint8_t around = inPlace ? 0 : 0xA5;
        for (size_t i = 0; i < start; ++i) ASSERT_EQ(p[i], inPlace ? page[i] : around) << "nothing before";
        for (size_t i = start + count; i < p.size(); ++i) ASSERT_EQ(p[i], inPlace ? page[i] : around) << "nothing after";
        if (!inPlace) {
          ASSERT_EQ(plain, page) << "the source stays";
        }
      }
}

}  // namespace
