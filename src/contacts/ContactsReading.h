#pragma once

#include "contacts/ContactStore.h"
#include "extract/OrderedExtraction.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::contacts {

// Workers for readInOrder that read cards, as the companion's contacts mode
// does, and write each row as one record for decodeRecords: the rows travel
// between threads whole, in a compact binary form, never as formatted text.
// Validity and kind are always computed. Once stop (when given) turns true,
// the workers throw ReadingStopped within a buffer's reading.
WorkerFactory storeWorkers(const std::string& region, const std::atomic<bool>* stop = nullptr);

// Appends the rows of records written by storeWorkers' workers to store, as
// rows of file number `file`.
void decodeRecords(std::string_view records, std::uint32_t file, ContactStore& store);

// One row in the compact form storeWorkers' records carry it, and back: the
// row taken from the front of in (which moves past it). Readers that carry
// more than rows put their own records around these.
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
