// Page buffers kept between the pages of a batch. A colour page is tens of
// megabytes: taken fresh from the system for every page, each of its memory
// pages is faulted in and zeroed by the kernel before a byte is written. The
// pool keeps a few buffers whose owner is done with them and hands them to
// the next page that needs one.
//
// Every buffer is a plain malloc block, so whoever ends up owning it may
// still free() it (the image library does); the pool only holds blocks
// given back to it, never blocks in use. Safe to use from several threads.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <vector>

class PageBufferPool {
public:
    static constexpr std::size_t kDefaultBlocks = 4;

    explicit PageBufferPool(std::size_t maxBlocks = kDefaultBlocks) : m_maxBlocks(maxBlocks) {}
    ~PageBufferPool() { Clear(); }
    PageBufferPool(const PageBufferPool&) = delete;
    PageBufferPool& operator=(const PageBufferPool&) = delete;

    // A malloc block of at least `bytes` (its contents undefined): the
    // smallest kept one that holds it, else a new one. A new block for a
    // page nearly as large as the largest asked for so far is made that
    // large, so that it serves the pages after it too. Null when memory
    // runs out.
    void* Acquire(std::size_t bytes);
    // Takes back a block its owner no longer uses (null is ignored). Kept
    // while the pool has room, the larger blocks first; otherwise freed.
    void Release(void* block);
    // Frees every kept block.
    void Clear();
    // How many blocks it keeps from now on (the surplus is freed).
    void SetMaxBlocks(std::size_t maxBlocks);

    std::size_t KeptBlocks() const;
    // How many Acquire calls were served by a kept block.
    std::size_t ReusedBlocks() const;

private:
    struct Block {
        void* data;
        std::size_t capacity;
    };

    std::size_t m_maxBlocks;
    mutable std::mutex m_mutex;
    std::vector<Block> m_blocks;
    std::size_t m_reused = 0;
    std::size_t m_largest = 0;  // the largest page asked for
};

// A new malloc block of `bytes` for a page, advised as below. Null when
// memory runs out.
void* AllocatePageBlock(std::size_t bytes);
// Asks the kernel to back the whole huge pages inside a new page-sized block
// with huge pages, so that the block's first writes cost a few faults instead
// of one per 4 KiB. Advice only: nothing changes where it is not taken.
void AdviseHugePages(void* block, std::size_t bytes);

// Gives `block` back to `pool`, or frees it when there is no pool.
inline void ReleasePageBuffer(PageBufferPool* pool, void* block) {
    if (pool) {
        pool->Release(block);
    } else {
        std::free(block);
    }
}

// A block of `bytes` from `pool`, or from malloc when there is no pool.
inline void* AcquirePageBuffer(PageBufferPool* pool, std::size_t bytes) {
    return pool ? pool->Acquire(bytes) : std::malloc(bytes ? bytes : 1);
}
