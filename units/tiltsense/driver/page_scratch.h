// The orientation unit's page-sized working buffers (the grey page and its
// working copy), kept from one detection to the next: detections run one at
// a time, and memory the kernel hands over afresh costs a fault per 4 KiB
// before a byte is written.
#pragma once

#include <cstddef>

namespace tiltsense {

// A malloc block of at least `bytes`, contents undefined; null without memory.
unsigned char* TakePageScratch(std::size_t bytes);
// Gives a block back for the next detection (null is ignored).
void GivePageScratch(unsigned char* block);

// Owns a page-sized block and gives it back when it goes.
class PageScratch {
public:
    explicit PageScratch(std::size_t bytes) : data_(TakePageScratch(bytes)) {}
    ~PageScratch() { GivePageScratch(data_); }
    PageScratch(const PageScratch&) = delete;
    PageScratch& operator=(const PageScratch&) = delete;
    unsigned char* get() const { return data_; }

private:
    unsigned char* data_;
};

}  // namespace tiltsense
