/*
 * Hands out and takes back page-sized blocks through one shared pool, which is built on first use
 * and then kept.
 */
#include "page_scratch.h"

#include "pagepool/page_buffer_pool.h"

namespace tiltsense {
namespace {

PageBufferPool& Scratch() {
    static PageBufferPool pool(2);
    return pool;
}

}  // namespace

unsigned char* TakePageScratch(std::size_t bytes) { return static_cast<unsigned char*>(Scratch().Acquire(bytes)); }

void GivePageScratch(unsigned char* block) { Scratch().Release(block); }

}  // namespace tiltsense
