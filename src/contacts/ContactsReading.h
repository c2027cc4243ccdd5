#pragma once

#include "contacts/ContactStore.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::contacts {

// One row in a compact binary form, for rows that travel between threads
// whole (the Format window's reading: see rewrite/CardReview.h), never as
// formatted text; and back: the row taken from the front of in (which moves
// past it).
void appendRowRecord(std::string& out, const ContactRow& row);
void takeRowRecord(std::string_view& in, ContactRow& row);

// The rows of `from` with every number read again in another region ("" for
// none), exactly as reading the cards in that region gives them (see
// readNumber): E.164 form, validity, kind and the number's extension change;
// everything else stays. Stops early (with the rows done so far)
// when stop turns true.
void renormalise(
    const ContactStore& from, const std::string& region, ContactStore& to, const std::atomic<bool>* stop = nullptr);

} // namespace qv::contacts
