#include "pagepool/page_buffer_pool.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

void* Block(std::size_t bytes) {
    void* block = std::malloc(bytes);
    std::memset(block, 0x5A, bytes);
    return block;
}

TEST(PageBufferPool, WithoutKeptBlocksAPageGetsANewOne) {
    PageBufferPool pool;
    void* block = pool.Acquire(4096);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(malloc_usable_size(block), 4096u);
    EXPECT_EQ(pool.ReusedBlocks(), 0u);
    pool.Release(block);
    EXPECT_EQ(pool.KeptBlocks(), 1u);
}

TEST(PageBufferPool, TheNextPageGetsTheSmallestKeptBlockThatHoldsIt) {
    PageBufferPool pool;
    void* small = Block(1000);
    void* large = Block(50000);
    void* middle = Block(30000);
    pool.Release(small);
    pool.Release(large);
    pool.Release(middle);
    EXPECT_EQ(pool.Acquire(26000), middle);
    EXPECT_EQ(pool.Acquire(26000), large);
    EXPECT_EQ(pool.ReusedBlocks(), 2u);
    EXPECT_EQ(pool.KeptBlocks(), 1u);
    std::free(middle);
    std::free(large);
}

// Growing a kept block would copy contents nobody reads: the page gets a new
// block, and the small one stays for a smaller page.
TEST(PageBufferPool, AKeptBlockTooSmallForThePageStaysAndANewBlockServesIt) {
    PageBufferPool pool;
    void* small = Block(1000);
    pool.Release(small);
    auto* fresh = static_cast<uint8_t*>(pool.Acquire(200000));
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(static_cast<void*>(fresh), small);
    EXPECT_EQ(pool.ReusedBlocks(), 0u);
    EXPECT_EQ(pool.KeptBlocks(), 1u);
    ASSERT_GE(malloc_usable_size(fresh), 200000u);
    std::memset(fresh, 1, 200000);  // every byte is the page's
    std::free(fresh);
    EXPECT_EQ(pool.Acquire(900), small);
    std::free(small);
}

// Pages of a batch differ a little (a cropped page is smaller than the page
// it was cut from): a new block for a page nearly as large as the largest so
// far is made that large, so that it serves the larger pages after it too.
TEST(PageBufferPool, NewBlocksForPagesOfABatchHoldItsLargestPage) {
    PageBufferPool pool;
    void* largest = pool.Acquire(100000);
    void* smaller = pool.Acquire(90000);
    EXPECT_GE(malloc_usable_size(smaller), 100000u);
    void* small = pool.Acquire(1000);  // not a page of the batch: its own size
    EXPECT_LT(malloc_usable_size(small), 50000u);
    pool.Release(smaller);
    EXPECT_EQ(pool.Acquire(100000), smaller);
    std::free(largest);
    std::free(smaller);
    std::free(small);
}

// A fresh page block is advised onto huge pages where it spans them; it is
// still a plain malloc block, written and freed as any.
TEST(PageBufferPool, FreshPageBlocksAreOrdinaryMallocBlocks) {
    for (std::size_t bytes : {std::size_t(1), std::size_t(4096), std::size_t(30) << 20}) {
        auto* block = static_cast<uint8_t*>(AllocatePageBlock(bytes));
        ASSERT_NE(block, nullptr);
        ASSERT_GE(malloc_usable_size(block), bytes);
        std::memset(block, 7, bytes);
        EXPECT_EQ(block[bytes - 1], 7);
        std::free(block);
    }
}

TEST(PageBufferPool, ABlockFarLargerThanThePageShrinksToIt) {
    PageBufferPool pool;
    pool.Release(Block(1 << 20));
    void* block = pool.Acquire(1000);
    ASSERT_NE(block, nullptr);
    EXPECT_LT(malloc_usable_size(block), std::size_t{1} << 19);
    std::free(block);
}

TEST(PageBufferPool, AFullPoolKeepsTheLargestBlocks) {
    PageBufferPool pool(2);
    void* a = Block(3000);
    void* b = Block(1000);
    void* c = Block(2000);
    pool.Release(a);
    pool.Release(b);
    pool.Release(c);  // b, the smallest, is freed
    EXPECT_EQ(pool.KeptBlocks(), 2u);
    pool.Release(Block(500));  // smaller than every kept block: freed at once
    EXPECT_EQ(pool.KeptBlocks(), 2u);
    EXPECT_EQ(pool.Acquire(1600), c);
    EXPECT_EQ(pool.Acquire(1600), a);
    std::free(a);
    std::free(c);
}

// A batch with more workers keeps more blocks; a smaller limit frees the
// smallest kept blocks at once.
TEST(PageBufferPool, TheLimitCanGrowAndShrink) {
    PageBufferPool pool(2);
    pool.SetMaxBlocks(4);
    void* blocks[4] = {Block(1000), Block(4000), Block(2000), Block(3000)};
    for (void* block : blocks) pool.Release(block);
    EXPECT_EQ(pool.KeptBlocks(), 4u);
    pool.SetMaxBlocks(1);
    EXPECT_EQ(pool.KeptBlocks(), 1u);
    EXPECT_EQ(pool.Acquire(3500), blocks[1]) << "the largest stays";
    std::free(blocks[1]);
}

TEST(PageBufferPool, ClearFreesEveryKeptBlockAndNullIsIgnored) {
    PageBufferPool pool;
    pool.Release(nullptr);
    EXPECT_EQ(pool.KeptBlocks(), 0u);
    for (int i = 0; i < 3; ++i) pool.Release(Block(10000));
    EXPECT_EQ(pool.KeptBlocks(), 3u);
    pool.Clear();  // the sanitizer build reports any block left behind
    EXPECT_EQ(pool.KeptBlocks(), 0u);
    void* fresh = pool.Acquire(100);
    EXPECT_EQ(pool.ReusedBlocks(), 0u);
    std::free(fresh);
}

TEST(PageBufferPool, WithoutAPoolBuffersComeFromAndGoBackToMalloc) {
    void* block = AcquirePageBuffer(nullptr, 0);
    ASSERT_NE(block, nullptr);
    ReleasePageBuffer(nullptr, block);
    PageBufferPool pool;
    ReleasePageBuffer(&pool, AcquirePageBuffer(&pool, 64));
    EXPECT_EQ(pool.KeptBlocks(), 1u);
}

// Workers give pages back while the scan thread takes new ones: no block is
// ever handed to two owners at once.
TEST(PageBufferPool, ThreadsNeverShareABlock) {
    PageBufferPool pool;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, t] {
            for (int i = 0; i < 200; ++i) {
                const std::size_t bytes = 4096 + std::size_t(i % 7) * 1024;
                auto* page = static_cast<uint8_t*>(pool.Acquire(bytes));
                ASSERT_NE(page, nullptr);
                std::memset(page, t, bytes);
                std::this_thread::yield();
                for (std::size_t k = 0; k < bytes; k += 512) ASSERT_EQ(page[k], t);
                pool.Release(page);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_LE(pool.KeptBlocks(), PageBufferPool::kDefaultBlocks);
    EXPECT_GT(pool.ReusedBlocks(), 0u);
}

}  // namespace
