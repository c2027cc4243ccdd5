#pragma once

#include "contacts/CardReader.h"
#include "contacts/TextDecoding.h"
#include "rewrite/NumberDecision.h"
#include "rewrite/ValuePatch.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace qv::rewrite {

// What the card reader must read back from the written bytes for one card of
// the input: the same card, every kept line as it was but the changed TEL
// lines, and those reading back to the intended numbers.
struct ExpectedCard {
    struct Change {
        std::size_t line; // index into lines
        std::string original; // the line as it was, should the change be taken back
        std::string value; // the decoded value it must read back as
        std::size_t numberAt; // where the number stands in it
        std::size_t numberLength;
        std::string e164; // the number it must read as
    };
    std::uint64_t number = 0;
    bool enclosed = false;
    contacts::FileDecoding decoding = contacts::FileDecoding::Utf8;
    CardEvidence evidence;
    std::vector<contacts::RawCard::Kind> kinds;
    std::vector<std::string> lines;
    std::vector<Change> changes;

    // Takes the changes back: the card is written as it was.
    void revert();
};

// Reads the written bytes back with the card reader, as they are written, and
// compares each card with what was expected of it, in order.
class RewriteProof final : private contacts::CardSink {
public:
    explicit RewriteProof(ValuePatcher& patcher)
        : m_patcher(patcher)
        , m_reader(*this)
    {
        m_reader.keepAddresses(true);
    }

    void reset();
    void expect(ExpectedCard card) { m_expected.push_back(std::move(card)); }
    // Cards expected and not yet read back (their bytes are not yet written).
    std::deque<ExpectedCard>& waiting() { return m_expected; }
    void feed(std::string_view written) { m_reader.feed(written); }
    // The written bytes have ended: true when every card read back as expected.
    bool finish();
    // Why the proof failed; "" while it holds.
    const std::string& failure() const { return m_failure; }

private:
    void card(contacts::RawCard& card) override;
    void fail(std::string text);

    ValuePatcher& m_patcher;
    contacts::CardReader m_reader;
    std::deque<ExpectedCard> m_expected;
    std::string m_failure;
};

} // namespace qv::rewrite
