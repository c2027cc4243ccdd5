#pragma once

#include "contacts/CardReader.h"
#include "contacts/PropertyLine.h"
#include "contacts/TextDecoding.h"
#include "rewrite/NumberDecision.h"
#include "rewrite/ValuePatch.h"

#include <string>

namespace qv::rewrite {

// Adds what one kept line of a card says about the card's country to
// `evidence`: a TEL value's number, an ADR's country,
// an Apple-style X-ABADR country code. Returns true for a TEL line.
bool readEvidence(const contacts::RawCard& card, const contacts::RawCard::Property& property,
    contacts::FileDecoding decoding, ValuePatcher& patcher, CardEvidenceBuilder& evidence, contacts::PropertyLine& line,
    std::string& scratch);

} // namespace qv::rewrite
