// The error diffusion's private generator gives the C library's rand()
// sequence, so diffused pages stay what they were with rand().
#include <gtest/gtest.h>

#include <stdlib.h>

#include "Filter/libc_random.h"

namespace {

TEST(LibcRandom, GivesTheCLibrarySequenceForEverySeed) {
  for (unsigned seed : {0u, 1u, 2u, 12345u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    srand(seed);
    keztfilter::LibcRandom random(seed);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(random.Next(), rand()) << "seed " << seed << " draw " << i;
  }
}

}  // namespace
