/*
 * Groups items by number in one pass. m_groupOf maps a number to its group. Each group keeps its
 * first name as a span of m_names and a chain of its items threaded through m_next. forEachShared
 * walks the chains of the groups that met a second name.
 */
#include "contacts/SharedNumbers.h"

namespace qv::contacts {

void SharedNumbers::add(std::string_view number, std::string_view name)
{
    const auto [found, added] = m_groupOf.try_emplace(std::string(number), static_cast<std::uint32_t>(m_groups.size()));
    if (added) {
        m_groups.push_back({ m_names.size(), static_cast<std::uint32_t>(name.size()) });
        m_names.append(name);
    }
    Group& group = m_groups[found->second];
    // Once a group is shared, later names are not compared.
    if (!group.shared && std::string_view(m_names).substr(group.nameStart, group.nameSize) != name)
        group.shared = true;
    const auto item = static_cast<std::uint32_t>(m_next.size());
    m_next.push_back(kNone);
    if (group.last == kNone)
        group.first = item;
    else
        m_next[group.last] = item;
    group.last = item;
}

void SharedNumbers::forEachShared(const std::function<void(std::uint32_t item)>& out) const
{
    for (const Group& group : m_groups) {
        if (!group.shared)
            continue;
        for (std::uint32_t i = group.first; i != kNone; i = m_next[i])
            out(i);
    }
}

} // namespace qv::contacts
