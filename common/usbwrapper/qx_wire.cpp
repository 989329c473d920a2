/*
 * Packs a CDB into the fixed command block and extracts the SCSI status from the answer.
 */
#include "qx_wire.h"

#include <cstring>

bool BuildCommandBlock(const void* cdb, std::size_t length, uint8_t (&block)[kQxCommandBlockSize]) {
    if (!cdb || length > kQxMaxCdbLength) return false;
    std::memset(block, 0, sizeof block);
    block[0] = 'C';
    std::memcpy(block + kQxCdbOffset, cdb, length);
    return true;
}

bool ParseStatusBlock(const uint8_t* block, std::size_t count, uint8_t* status) {
    // The length is checked before block[0] is read, so an empty answer is rejected unread.
    if (!block || count != kQxStatusBlockSize || block[0] != 'S') return false;
    *status = block[9] & kQxStatusMask;
    return true;
}
