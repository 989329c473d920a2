// Image-position corrections between the working EEPROM image and the offset
// record, and the byte codes they use.
#pragma once

#include <cstdint>

#include "records/qor_dev_info.h"

namespace korb {

void ReadOffsets(OffsetData* data);
// 1 written, 0 refused or failed, 2 the scanner reports a pending condition.
int WriteOffsets(const OffsetData* data);

int DecodeOffsetLow(uint8_t b);
int DecodeOffsetHigh(uint8_t b);
uint8_t EncodeOffsetPair(int low, int high);
int DecodeMagnification(uint8_t b, uint8_t mask);
uint8_t EncodeMagnification(int v);

}  // namespace korb
