#include "page_scratch.h"

#include "pagepool/page_buffer_pool.h"

namespace qorimgproc {
namespace {

// One page's analysis image and contrast copy, and the next page's.
PageBufferPool& Scratch() {
  static PageBufferPool pool(4);
  return pool;
}

}  // namespace

void* TakePageScratch(size_t bytes) { return Scratch().Acquire(bytes); }

void GivePageScratch(void* block) { Scratch().Release(block); }

}  // namespace qorimgproc
