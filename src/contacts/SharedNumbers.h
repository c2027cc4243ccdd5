#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::contacts {

// Finds the numbers that cards of different names share (a family landline,
// a switchboard, or a mistake) among items added one after another, each with
// its number (the international form, never empty) and its card's name. Each
// number keeps only the first name seen with it; an item costs 4 bytes more.
// The companion's --shared and the Format window's filter both group so.
class SharedNumbers {
public:
    // Adds the next item; items are numbered from 0 in the order added.
    void add(std::string_view number, std::string_view name);
    // Hands the items of the shared numbers to out: the numbers in the order
    // they first came, the items of one number together, in the order added.
    void forEachShared(const std::function<void(std::uint32_t item)>& out) const;

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    struct Group {
        std::uint64_t nameStart = 0; // the first name, in m_names
        std::uint32_t nameSize = 0;
        std::uint32_t first = kNone;
        std::uint32_t last = kNone;
        bool shared = false; // a second name came
    };
    std::string m_names;
    std::vector<std::uint32_t> m_next; // for each item, the next item of its number
    std::vector<Group> m_groups;
    std::unordered_map<std::string, std::uint32_t> m_groupOf;
};

} // namespace qv::contacts
