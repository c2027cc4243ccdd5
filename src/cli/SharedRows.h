#pragma once

#include "contacts/SharedNumbers.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::cli {

// Holds back rows to keep only those of numbers that cards of different names
// share, grouped as contacts::SharedNumbers groups them. Each row's text goes
// into one buffer and costs 16 bytes more.
class SharedRows {
public:
    // A row with its number (never empty) and its card's name.
    void add(std::string_view number, std::string_view name, std::string_view row);
    // Hands the rows kept, in their order, to out.
    void writeTo(const std::function<void(std::string_view)>& out) const;

private:
    struct Row {
        std::uint64_t start = 0; // in m_text
        std::uint64_t size = 0;
    };
    contacts::SharedNumbers m_numbers;
    std::string m_text;
    std::vector<Row> m_rows;
};

} // namespace qv::cli
