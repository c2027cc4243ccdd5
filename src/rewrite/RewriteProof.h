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
//
// The rewriter hands it only the groups of cards (an outermost card with the
// cards in it) that hold a change: startGroup(), their bytes through feed(),
// endGroup(). Every other byte it writes is the input's own text, copied at
// the same place, and the card reader that read the input read those bytes
// from the same state (between cards: each group read back here must end
// between cards, as the input's did), so they read back as the input read:
// proven by being the same bytes, which is as strong as reading them again.
// Without startGroup() every byte fed is read as one stretch.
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
    // The bytes fed next start a group whose outermost card is the input's
    // card `first` (its BEGIN line starting them), read afresh.
    void startGroup(std::uint64_t first);
    // The group's bytes have been fed, up to its END line's end; lineEnd is
    // that line's line end (or "" where the input ends). The group must read
    // back as its cards, ending between cards.
    void endGroup(std::string_view lineEnd);
    // The cards expected so far are written as the input has them: they need
    // no reading back.
    void dropGroup() { m_expected.clear(); }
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
    std::uint64_t m_firstCard = 1; // the input's number of the first card read since the reader's reset
    std::string m_failure;
};

} // namespace qv::rewrite
