// Sense key, ASC and ASCQ to the backend's device-condition codes.
#pragma once

#include <cstdint>

struct QxSenseRow {
    int key;   // kQxSenseAny matches every value
    int asc;
    int ascq;
    uint32_t code;
    const char* name;  // the text logged when the code is produced
};

constexpr int kQxSenseAny = -1;

// The first row that matches; every combination matches some row.
const QxSenseRow& LookupSense(uint8_t key, uint8_t asc, uint8_t ascq);
