#pragma once

#include "CardReader.h"
#include "PhoneNormaliser.h"
#include "TextDecoding.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::contacts {

// One telephone entry of a card, every text valid UTF-8.
struct ContactRow {
    std::uint64_t card = 0;
    std::string name;
    std::string type;
    std::string label;
    std::string number;
    std::string e164;
    std::string extension;
    std::string valid; // "yes", "no", or empty when e164 is empty

    bool operator==(const ContactRow&) const = default;
};

// Builds the rows of a card: one per TEL property whose decoded value holds an
// ASCII digit, in file order, each with the card's name. The card's bytes are
// decoded as `decoding` says. Rows are appended to rows.
void buildRows(const RawCard& card, FileDecoding decoding, PhoneNormaliser& phones, std::vector<ContactRow>& rows);

// The ASCII digits of text.
std::string digitsOf(std::string_view text);

} // namespace qv::contacts
