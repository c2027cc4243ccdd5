#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::cli {

// Holds back rows to keep only those of numbers that cards of different names
// share, grouped: the groups in the order their number first came, the rows
// of a group in the order they came. Each row's text goes into one buffer and
// costs 16 bytes more; each number keeps only the first name seen with it.
class SharedRows {
public:
    // A row with its number (never empty) and its card's name.
    void add(std::string_view number, std::string_view name, std::string_view row);
    // Hands the rows kept, in their order, to out.
    void writeTo(const std::function<void(std::string_view)>& out) const;

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    struct Row {
        std::uint64_t start = 0; // in m_text
        std::uint32_t size = 0;
        std::uint32_t next = kNone; // the group's next row
    };
    struct Group {
        std::uint64_t nameStart = 0; // the first name, in m_names
        std::uint32_t nameSize = 0;
        std::uint32_t first = kNone;
        std::uint32_t last = kNone;
        bool shared = false; // a second name came
    };
    std::string m_text;
    std::string m_names;
    std::vector<Row> m_rows;
    std::vector<Group> m_groups;
    std::unordered_map<std::string, std::uint32_t> m_groupOf;
};

} // namespace qv::cli
