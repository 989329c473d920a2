/*
 * Computes the byte-indexed tables of the 1-bit code at compile time and publishes them with the
 * pixel masks. The builders fill internal constants, from which the shared tables are initialised,
 * so no start-up code has to run before they are read. The headers must stay included: their
 * extern declarations give the namespace-level const tables external linkage.
 */
#include "bitmap/abitmap.h"
#include "bitmap/bit_tables.h"

#include <array>

namespace abmp {
namespace {

using Table = std::array<uint8_t, 256>;

constexpr Table makeCountTable()
{
    Table t{};
    for (int v = 0; v < 256; ++v) {
        int n = 0;
        for (int b = 0; b < 8; ++b)
            n += (v >> b) & 1;
        t[v] = static_cast<uint8_t>(n);
    }
    return t;
}

// Bit b moves to bit 7 - b, so 0x13 becomes 0xC8.
constexpr Table makeReverseTable()
{
    Table t{};
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (v & (1 << b))
                r |= 0x80 >> b;
        t[v] = static_cast<uint8_t>(r);
    }
    return t;
}

// Groups of `span` pixels from the most significant bit, one result bit per
// group, the first group in the highest result bit.
constexpr Table makeReduceTable(int span, bool all)
{
    Table t{};
    const int groups = 8 / span;
    const int full = (1 << span) - 1;
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int g = 0; g < groups; ++g) {
            // For 0xB4 with span 2 the groups are 10, 11, 01, 00: the "any" table gives 1110 and
            // the "all" table 0100.
            int bits = (v >> (8 - span * (g + 1))) & full;
            bool black = all ? bits == full : bits != 0;
            if (black)
                r |= 1 << (groups - 1 - g);
        }
        t[v] = static_cast<uint8_t>(r);
    }
    return t;
}

constexpr Table kCount = makeCountTable();
constexpr Table kReverse = makeReverseTable();
constexpr Table kOr2 = makeReduceTable(2, false);
constexpr Table kAnd2 = makeReduceTable(2, true);
constexpr Table kOr4 = makeReduceTable(4, false);
constexpr Table kAnd4 = makeReduceTable(4, true);

}  // namespace

const uint8_t CABitmap::m_on_mask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
const uint8_t CABitmap::m_off_mask[8] = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};

const std::array<uint8_t, 256> CABitmap::m_cbit = kCount;
const std::array<uint8_t, 256> CABitmap::m_rbit = kReverse;
const std::array<uint8_t, 256> or_table2 = kOr2;
const std::array<uint8_t, 256> and_table2 = kAnd2;
const std::array<uint8_t, 256> or_table4 = kOr4;
const std::array<uint8_t, 256> and_table4 = kAnd4;

// The ninth entry lets the complement of entry k + 1 work for k = 7, where it gives 0xFF.
const uint8_t l_mask0[9] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01, 0x00};
const uint8_t r_mask0[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

}  // namespace abmp
