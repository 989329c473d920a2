// A read-only view of one table of a family's rows, so that a class file can
// hand its constant arrays to the shared algorithms.
#pragma once

#include <cstddef>

template <typename Row>
class FamilyRows {
public:
    constexpr FamilyRows() = default;
    template <std::size_t N>
    constexpr FamilyRows(const Row (&rows)[N]) : m_rows(rows), m_count(N) {}

    constexpr const Row* begin() const { return m_rows; }
    constexpr const Row* end() const { return m_rows + m_count; }
    constexpr std::size_t size() const { return m_count; }
    constexpr bool empty() const { return m_count == 0; }

private:
    const Row* m_rows = nullptr;
    std::size_t m_count = 0;
};
