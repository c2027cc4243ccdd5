#pragma once

#include "contacts/ContactStore.h"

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

} // namespace qv::contacts
