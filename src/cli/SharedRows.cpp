#include "cli/SharedRows.h"

namespace qv::cli {

void SharedRows::add(std::string_view number, std::string_view name, std::string_view row)
{
    const auto [found, added] = m_groupOf.try_emplace(std::string(number), static_cast<std::uint32_t>(m_groups.size()));
    if (added) {
        m_groups.push_back({ m_names.size(), static_cast<std::uint32_t>(name.size()) });
        m_names.append(name);
    }
    Group& group = m_groups[found->second];
    if (!group.shared && std::string_view(m_names).substr(group.nameStart, group.nameSize) != name)
        group.shared = true;
    const auto index = static_cast<std::uint32_t>(m_rows.size());
    m_rows.push_back({ m_text.size(), static_cast<std::uint32_t>(row.size()) });
    m_text.append(row);
    if (group.last == kNone)
        group.first = index;
    else
        m_rows[group.last].next = index;
    group.last = index;
}

void SharedRows::writeTo(const std::function<void(std::string_view)>& out) const
{
    const std::string_view text = m_text;
    for (const Group& group : m_groups) {
        if (!group.shared)
            continue;
        for (std::uint32_t i = group.first; i != kNone; i = m_rows[i].next)
            out(text.substr(m_rows[i].start, m_rows[i].size));
    }
}

} // namespace qv::cli
