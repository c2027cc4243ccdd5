#pragma once

#include "contacts/ContactRows.h"
#include "contacts/PhoneNormaliser.h"
#include "contacts/PropertyLine.h"
#include "contacts/TextDecoding.h"
#include "rewrite/NumberDecision.h"

#include <string>
#include <string_view>

namespace qv::rewrite {

// The outcome for one TEL line: its decision and, when it changes, the bytes
// that take the place of its raw span.
struct TelPatch {
    Decision decision; // Invalid with a note when the change cannot be written
    std::string written; // the value as written, decoded
    std::string newValue; // the value as it will read, decoded; "" unless changed
    std::string newRaw; // the span's new bytes; "" unless changed
    std::string newLogical; // the logical line the card reader will read back
    std::size_t numberAt = 0; // where the new number stands in newValue
    std::size_t numberLength = 0;
};

// Splits a TEL value as text (decoded) into what the decider is given.
struct TelText {
    std::string_view number; // the plain value, or a tel: URI's number part
    std::string_view context; // a tel: URI's phone-context ("" none)
    std::size_t numberStart = 0; // of number in the text
    bool uri = false;
};
TelText splitTelText(std::string_view text, bool uriValue);

struct TextChange {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string replacement;
};
TextChange textChange(std::string_view text, const TelText& tel, const Decision& decision);

// Works out and writes the change of TEL lines. One patcher serves one thread.
class ValuePatcher {
public:
    ValuePatcher(NumberDecider& decider, contacts::RowBuilder& rows)
        : m_decider(decider)
        , m_rows(rows)
    {
    }

    // Decides the TEL line `logical` (as the card reader read it) whose bytes
    // in the file are `raw`, and writes the change when there is one: the
    // number's bytes replaced in place, everything around them kept; a folded
    // line whose physical lines would grow past the fold width, or whose
    // number spans a fold, is folded again in its own style.
    TelPatch patch(
        std::string_view logical, std::string_view raw, contacts::FileDecoding decoding, const CardEvidence& evidence);

    // Whether a TEL line read back from written output holds `intended` as
    // its value, and the number at [at, at + length) of it reads as the
    // international number e164.
    bool readsBack(std::string_view logical, contacts::FileDecoding decoding, std::string_view intended, std::size_t at,
        std::size_t length, std::string_view e164);

    // The value of a property line as text, as contacts mode reads it.
    void valueText(const contacts::PropertyLine& property, contacts::FileDecoding decoding, std::string& out)
    {
        m_rows.valueText(property, decoding, out);
    }

private:
    bool write(TelPatch& patch, std::string_view logical, std::string_view raw, std::size_t valueOffset,
        std::size_t from, std::size_t to, std::string_view replacement, bool quotedPrintable);

    NumberDecider& m_decider;
    contacts::RowBuilder& m_rows;
    contacts::PhoneNormaliser m_written { std::string(), false }; // reads numbers written with '+'
    contacts::PropertyLine m_property;
    std::string m_bytes; // the value's bytes after quoted-printable decoding
    std::vector<std::uint32_t> m_map; // for each of them, where it starts in the value
    std::string m_check; // a new value as the card reader reads it
};

} // namespace qv::rewrite
