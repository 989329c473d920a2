#include "page_buffer_pool.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

void AdviseHugePages(void* block, std::size_t bytes) {
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    if (!block || bytes < 4 * kHugePage) return;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

void* AllocatePageBlock(std::size_t bytes) {
    void* block = std::malloc(bytes ? bytes : 1);
    AdviseHugePages(block, bytes);
    return block;
}

void* PageBufferPool::Acquire(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    Block taken{nullptr, 0};
    std::size_t fresh = bytes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_largest = std::max(m_largest, bytes);
        // The smallest block that holds the page.
        auto best = m_blocks.end();
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
            if (it->capacity >= bytes && (best == m_blocks.end() || it->capacity < best->capacity)) best = it;
        }
        if (best != m_blocks.end()) {
            taken = *best;
            m_blocks.erase(best);
            ++m_reused;
        } else if (bytes >= m_largest / 4 * 3) {
            fresh = m_largest;  // pages of a batch differ a little: one size serves them all
        }
    }
    // Kept blocks too small stay for smaller pages: growing one would copy
    // contents nobody reads.
    if (!taken.data) return AllocatePageBlock(fresh);
    // A block far larger than the page would hold memory the page does not
    // use for as long as the page lives: it is cut down in place.
    if (taken.capacity / 2 > bytes) {
        if (void* resized = std::realloc(taken.data, bytes)) return resized;
    }
    return taken.data;
}

void PageBufferPool::Release(void* block) {
    if (!block) return;
    const Block given{block, malloc_usable_size(block)};
    void* dropped = block;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_blocks.size() < m_maxBlocks) {
            m_blocks.push_back(given);
            dropped = nullptr;
        } else if (!m_blocks.empty()) {
            auto smallest = std::min_element(m_blocks.begin(), m_blocks.end(),
                                             [](const Block& a, const Block& b) { return a.capacity < b.capacity; });
            if (smallest->capacity < given.capacity) {
                dropped = smallest->data;
                *smallest = given;
            }
        }
    }
    std::free(dropped);
}

void PageBufferPool::Clear() {
    std::vector<Block> blocks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        blocks.swap(m_blocks);
    }
    for (const Block& block : blocks) std::free(block.data);
}

void PageBufferPool::SetMaxBlocks(std::size_t maxBlocks) {
    std::vector<Block> surplus;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_maxBlocks = maxBlocks;
        // The smallest go first, as when a block is given back to a full pool.
        std::sort(m_blocks.begin(), m_blocks.end(),
                  [](const Block& a, const Block& b) { return a.capacity > b.capacity; });
        while (m_blocks.size() > m_maxBlocks) {
            surplus.push_back(m_blocks.back());
            m_blocks.pop_back();
        }
    }
    for (const Block& block : surplus) std::free(block.data);
}

std::size_t PageBufferPool::KeptBlocks() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks.size();
}

std::size_t PageBufferPool::ReusedBlocks() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reused;
}
