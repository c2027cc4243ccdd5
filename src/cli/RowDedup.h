#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qv::cli {

// Remembers rows (5 to 20 ASCII digits) to keep only the first of equal rows.
// Each row is packed into a 96-bit key (length and value, so "01234" and
// "1234" differ) in an open-addressing table: no allocation per row.
class RowDedup {
public:
    RowDedup();
    // True when the row was not seen before (and is now remembered).
    bool insert(std::string_view row);

private:
    struct Key {
        std::uint64_t low = 0; // the last up to 19 digits as a number
        std::uint32_t high = 0; // length * 10 + the 20th-from-last digit; 0 marks a free slot
        bool operator==(const Key&) const = default;
    };
    void grow();
    std::vector<Key> m_slots;
    std::size_t m_used = 0;
};

} // namespace qv::cli
