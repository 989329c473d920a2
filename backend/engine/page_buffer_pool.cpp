#include "page_buffer_pool.h"

#include <malloc.h>

#include <algorithm>

void* PageBufferPool::Acquire(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    Block taken{nullptr, 0};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_blocks.empty()) return std::malloc(bytes);
        // The smallest block that holds the page; else the largest, grown.
        auto best = m_blocks.end();
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
            if (it->capacity >= bytes && (best == m_blocks.end() || it->capacity < best->capacity)) best = it;
        }
        if (best == m_blocks.end())
            best = std::max_element(m_blocks.begin(), m_blocks.end(),
                                    [](const Block& a, const Block& b) { return a.capacity < b.capacity; });
        taken = *best;
        m_blocks.erase(best);
        ++m_reused;
    }
    // A block far larger than the page would hold memory the page does not
    // use for as long as the page lives; a smaller one grows in place where
    // the allocator can (large blocks are remapped, not copied).
    if (taken.capacity < bytes || taken.capacity / 2 > bytes) {
        if (void* resized = std::realloc(taken.data, bytes)) return resized;
        std::free(taken.data);
        return std::malloc(bytes);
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

std::size_t PageBufferPool::KeptBlocks() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks.size();
}

std::size_t PageBufferPool::ReusedBlocks() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reused;
}
