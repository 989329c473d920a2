// The EEPROM layouts of the device families, as data. A field-flag set holds
// one flag member per field of its layout; a raised member means that the
// write-back copies that field from the working image into the image freshly
// read from the device. Each layout also names bytes it always copies.
#pragma once

#include <stdint.h>

#include <cstddef>

namespace korb {

// The 512-byte EEPROM image; byte n is EEPROM byte n.
struct EEPROM_IMAGE {
    unsigned char byte[512];
};
using RTOS_EEPROM_MAP = EEPROM_IMAGE;
using QX3794_EEPROM_MAP = EEPROM_IMAGE;
using QX3244_EEPROM_MAP = EEPROM_IMAGE;

// One flag member: bits of a flag byte (or, for 32-bit members, any bit of
// four flag bytes) guarding bits of a run of EEPROM bytes.
struct FieldFlag {
    uint8_t flagByte;
    uint8_t flagBits;
    uint8_t flagBytes;     // 1, or 4 for a 32-bit member
    uint16_t firstByte;    // EEPROM bytes of the field
    uint16_t lastByte;
    uint8_t fieldMask;     // bits of each of those bytes; 0: the member guards no field
};

// A run of EEPROM bytes the merge takes from the working image whatever the
// flags say (only the bits of the mask).
struct CopiedBytes {
    uint16_t firstByte;
    uint16_t lastByte;
    uint8_t mask;
};

struct FieldTable {
    const FieldFlag* rows;
    std::size_t count;
};

struct FamilyLayout {
    std::size_t flagSize;
    FieldTable fields[2];  // a layout may share its first members with another
    const CopiedBytes* copied;
    std::size_t copiedCount;
};

extern const FamilyLayout kRtosLayout;
extern const FamilyLayout kQx3794Layout;
extern const FamilyLayout kQx3244Layout;
extern const FamilyLayout kTolvekMe2Layout;
extern const FamilyLayout kHestralLayout;

constexpr std::size_t kMaxFlagSize = 68;

// A field-flag set over one layout.
class ModFlags {
public:
    constexpr explicit ModFlags(const FamilyLayout& layout) : m_layout(&layout) {}

    // Sets bits of flag byte k.
    void Raise(int k, uint8_t bits) { m_bytes[k] |= bits; }
    // Clears bits of flag byte k.
    void Lower(int k, uint8_t bits) { m_bytes[k] &= static_cast<uint8_t>(~bits); }
    // Sets a 32-bit member (flag bytes k to k+3) to a value.
    void SetWord(int k, uint32_t value);
    uint8_t operator[](int k) const { return m_bytes[k]; }
    std::size_t size() const { return m_layout->flagSize; }
    const FamilyLayout& Layout() const { return *m_layout; }

    // Copies every field whose member is raised from the working image into
    // the fresh one.
    void MergeFields(EEPROM_IMAGE& fresh, const EEPROM_IMAGE& working) const;
    // The fields of the raised members, then the layout's always-copied bytes.
    void copy(EEPROM_IMAGE& fresh, const EEPROM_IMAGE& working) const;
    // Lowers every member; bits that are no member keep their value.
    void Clear();

private:
    bool IsRaised(const FieldFlag& field) const;

    const FamilyLayout* m_layout;
    uint8_t m_bytes[kMaxFlagSize] = {};
};

// Copies the always-copied bytes of a layout.
void CopyAlwaysCopiedBytes(const FamilyLayout& layout, EEPROM_IMAGE& fresh, const EEPROM_IMAGE& working);

using RTOS_MOD_FLAGS = ModFlags;
using QX3794_MOD_FLAGS = ModFlags;
using QX3244_MOD_FLAGS = ModFlags;

extern RTOS_MOD_FLAGS g_RTOSmodFlags;
extern QX3794_MOD_FLAGS g_qx3794modFlags;
extern QX3244_MOD_FLAGS g_qx3244modFlags;
extern ModFlags g_qx3884modFlags;  // TolvekMe2
extern ModFlags g_qx6544modFlags;  // Hestral, two sets over one layout
extern ModFlags g_qx6564modFlags;

// Raises bits in the three sets of the layout shared by the QX3244 and the
// Hestral families.
void RaiseInSharedSets(int k, uint8_t bits);

}  // namespace korb
