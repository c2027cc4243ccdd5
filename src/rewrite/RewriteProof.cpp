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
    m_failure.clear();
}

void RewriteProof::fail(std::string text)
{
    if (m_failure.empty())
        m_failure = std::move(text);
}

void RewriteProof::card(contacts::RawCard& card)
{
    if (m_expected.empty()) {
        fail("card " + std::to_string(card.number) + " reads back where the input has none");
        return;
    }
    const ExpectedCard expected = std::move(m_expected.front());
    m_expected.pop_front();
    const std::string which = "card " + std::to_string(expected.number);
    if (card.number != expected.number || card.enclosed != expected.enclosed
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
    m_reader.finish();
    if (!m_expected.empty())
        fail("card " + std::to_string(m_expected.front().number) + " does not read back");
    return m_failure.empty();
}

} // namespace qv::rewrite
