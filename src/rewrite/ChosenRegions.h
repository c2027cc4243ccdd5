#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qv::rewrite {

// The regions a person chose for cards: a CSV with a header row naming at
// least the columns file, card and region (in any order; others are ignored),
// such as the change log edited in a spreadsheet. Rows with an empty region
// choose nothing; a spreadsheet's guard ("'" before a field) and a UTF-8
// byte-order mark are read through.
class ChosenRegions {
public:
    // Reads the CSV. Nothing, with a message in error naming the row, when it
    // lacks a column or names a region libphonenumber does not know.
    static std::optional<ChosenRegions> read(std::istream& in, std::string& error);

    // The region chosen for a card of the file (as the change log names it); "" none.
    std::string region(const std::string& file, std::uint64_t card) const;
    bool empty() const { return m_regions.empty(); }
    std::size_t size() const { return m_regions.size(); }
    // Chooses the region of a card (one libphonenumber knows, in any case;
    // "" or an unknown one: the card's choice is taken back). False for an
    // unknown region.
    bool choose(const std::string& file, std::uint64_t card, std::string_view region);

private:
    std::map<std::pair<std::string, std::uint64_t>, std::string> m_regions;
};

} // namespace qv::rewrite
