/*
 * Remembers each row in a power-of-two open-addressing table of fixed-size keys and reports
 * whether it was new. Keys are probed linearly from their mixed hash, and the table doubles once
 * it would pass three-quarters full.
 */
#include "cli/RowDedup.h"

namespace qv::cli {

namespace {

std::uint64_t mix(std::uint64_t low, std::uint32_t high)
{
    std::uint64_t h = low ^ (std::uint64_t { high } * 0x9E3779B97F4A7C15ULL);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    return h;
}

} // namespace

RowDedup::RowDedup()
    : m_slots(1024)
{
}

bool RowDedup::insert(std::string_view row)
{
    Key key;
    std::size_t i = 0;
    std::uint32_t extra = 0;
    // Only the last 19 digits fit in low; a 20-digit row keeps its first digit in high.
    if (row.size() > 19) {
        extra = static_cast<std::uint32_t>(row[0] - '0');
        i = row.size() - 19;
    }
    for (; i < row.size(); ++i)
        key.low = key.low * 10 + static_cast<std::uint64_t>(row[i] - '0');
    // The +1 keeps high above zero for every row, since zero marks a free slot; "01234" gives low
    // 1234 and high 51, "1234" gives high 41.
    key.high = static_cast<std::uint32_t>(row.size()) * 10 + extra + 1;

    // Checked before the lookup, so a duplicate can also trigger growth: at 1024 slots the 769th
    // insert doubles the table.
    if ((m_used + 1) * 4 > m_slots.size() * 3)
        grow();
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = mix(key.low, key.high) & mask;; slot = (slot + 1) & mask) {
        if (m_slots[slot].high == 0) {
            m_slots[slot] = key;
            ++m_used;
            return true;
        }
        if (m_slots[slot] == key)
            return false;
    }
}

void RowDedup::grow()
{
    // The doubled empty table is swapped in, and the old entries are re-placed by probing alone,
    // since they are known distinct.
    std::vector<Key> old(m_slots.size() * 2);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Key& key : old) {
        if (key.high == 0)
            continue;
        std::size_t slot = mix(key.low, key.high) & mask;
        while (m_slots[slot].high != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = key;
    }
}

} // namespace qv::cli
