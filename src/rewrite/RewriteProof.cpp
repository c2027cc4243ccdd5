/*
 * Checks the written bytes by reading them back with a card reader that calls card() for each
 * card, which compares it with the front of the queue of expected cards. Groups reset the reader
 * and record the input's number of their first card, so the reader's own card numbers can be
 * mapped back to the input's. Only the first failure is kept, and finish() reports whether any
 * occurred.
 */
#include "rewrite/RewriteProof.h"

namespace qv::rewrite {

void ExpectedCard::revert()
{
    for (const Change& change : changes)
        lines[change.line] = change.original;
    changes.clear();
}

void RewriteProof::reset()
{
    m_reader.reset();
    m_expected.clear();
    m_firstCard = 1;
    m_failure.clear();
}

void RewriteProof::startGroup(std::uint64_t first)
{
    m_reader.reset();
    m_firstCard = first;
}

void RewriteProof::endGroup(std::string_view lineEnd)
{
    // The line end completes the END line, so the reader can emit that card and judge the
    // boundary.
    m_reader.feed(lineEnd);
    // What follows is the input's text, read as the input's reader read it
    // only if both readings stand between cards here.
    if (!m_reader.endAtCardBoundary())
        fail("card " + std::to_string(m_firstCard) + " does not end where the input's does");
    if (!m_expected.empty())
        fail("card " + std::to_string(m_expected.front().number) + " does not read back");
    m_expected.clear();
    m_reader.reset();
}

void RewriteProof::fail(std::string text)
{
    // Later failures leave the first message in place.
    if (m_failure.empty())
        m_failure = std::move(text);
}

void RewriteProof::card(contacts::RawCard& card)
{
    if (m_expected.empty()) {
        // The reader counts cards from 1 since its reset: with m_firstCard 7, its card 1 is the
        // input's card 7.
        fail("card " + std::to_string(card.number + m_firstCard - 1) + " reads back where the input has none");
        return;
    }
    const ExpectedCard expected = std::move(m_expected.front());
    m_expected.pop_front();
    const std::string which = "card " + std::to_string(expected.number);
    if (card.number + m_firstCard - 1 != expected.number || card.enclosed != expected.enclosed
        || card.properties.size() != expected.lines.size()) {
        fail(which + " does not read back as the same card");
        return;
    }
    for (std::size_t i = 0; i < expected.lines.size(); ++i) {
        if (card.properties[i].kind != expected.kinds[i] || card.line(card.properties[i]) != expected.lines[i]) {
            fail(which + ": a line reads back differently");
            return;
        }
    }
    // The line text already matched; this checks that each changed value's number reads as the
    // intended E.164 number.
    for (const ExpectedCard::Change& change : expected.changes) {
        if (!m_patcher.readsBack(card.line(card.properties[change.line]), expected.decoding, change.value,
                change.numberAt, change.numberLength, change.e164)) {
            fail(which + ": a rewritten number does not read back as " + change.e164);
            return;
        }
    }
}

bool RewriteProof::finish()
{
    // Flushes the reader so the last cards reach card() before the leftover check.
    m_reader.finish();
    if (!m_expected.empty())
        fail("card " + std::to_string(m_expected.front().number) + " does not read back");
    return m_failure.empty();
}

} // namespace qv::rewrite
