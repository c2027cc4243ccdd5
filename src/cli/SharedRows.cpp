/*
 * Keeps each row's text in one buffer, indexed by the item numbers forEachShared reports, so add
 * must be called once per row, in order.
 */
#include "cli/SharedRows.h"

namespace qv::cli {

void SharedRows::add(std::string_view number, std::string_view name, std::string_view row)
{
    m_numbers.add(number, name);
    m_rows.push_back({ m_text.size(), row.size() });
    m_text.append(row);
}

void SharedRows::writeTo(const std::function<void(std::string_view)>& out) const
{
    const std::string_view text = m_text;
    m_numbers.forEachShared([&](std::uint32_t item) { out(text.substr(m_rows[item].start, m_rows[item].size)); });
}

} // namespace qv::cli
