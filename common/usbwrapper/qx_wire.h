// The vendor wrapper around each command: a 31-byte command block carrying
// the CDB from byte 19, and a 13-byte status block answered by the device.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kQxCommandBlockSize = 31;
constexpr std::size_t kQxCdbOffset = 19;
constexpr std::size_t kQxMaxCdbLength = kQxCommandBlockSize - kQxCdbOffset;  // 12
constexpr std::size_t kQxStatusBlockSize = 13;
constexpr uint8_t kQxStatusMask = 0x3E;

// SCSI status values the controller acts on.
constexpr uint8_t QX_STATUS_GOOD = 0x00;
constexpr uint8_t QX_STATUS_CHECK_CONDITION = 0x02;
constexpr uint8_t QX_STATUS_BUSY = 0x08;
constexpr uint8_t QX_STATUS_RESERVATION_CONFLICT = 0x18;

// Fills `block` ('C', zeros, the CDB from byte 19). False, with the block
// untouched, when the CDB does not fit.
bool BuildCommandBlock(const void* cdb, std::size_t length, uint8_t (&block)[kQxCommandBlockSize]);

// The masked SCSI status of a status block; false when the block is not one
// (wrong length or no 'S').
bool ParseStatusBlock(const uint8_t* block, std::size_t count, uint8_t* status);
