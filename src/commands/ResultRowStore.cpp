/*
 * Keeps each row as a 64-bit value and a one-byte tag in two parallel vectors, plus a side store
 * of strings for texts that do not pack. pack() chooses the form of a row, and text() rebuilds the
 * digits from the value and the tag. storeOther and releaseOther recycle side-store slots through
 * a free list, so overwriting or removing an other-text row frees its slot for the next one. Every
 * mutator keeps m_values and m_tags the same length, and it frees a row's slot before the row is
 * dropped.
 */
#include "commands/ResultRowStore.h"

#include <cassert>

namespace qv {

namespace {
// At most 20 digits pack: any 19 digits stay below 1e19 and fit 64 bits, but a 20th digit needs
// the tag.
constexpr std::size_t kMostPackedDigits = 20;
// Tags 20 to 29 carry the first of 20 digits; a leading '7' gives tag 27.
constexpr std::uint8_t kTwentyDigitTag = 20;

// Writes value as exactly `digits` decimal digits (leading zeros included).
void writeDigits(char* out, std::size_t digits, std::uint64_t value)
{
    // Fills from the right, so value 42 with 4 digits yields "0042".
    for (std::size_t i = digits; i > 0; --i) {
        out[i - 1] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}
} // namespace

bool ResultRowStore::pack(std::string_view text, std::uint64_t& value, std::uint8_t& tag) noexcept
{
    // An empty text packs as tag 0 with value 0, and text() gives it back as "".
    if (text.size() > kMostPackedDigits)
        return false;
    std::uint64_t number = 0;
    std::size_t start = 0;
    if (text.size() == kMostPackedDigits) {
        // 20 digits can exceed 64 bits: the first one goes into the tag.
        const unsigned first = static_cast<unsigned char>(text[0]) - unsigned { '0' };
        if (first > 9)
            return false;
        tag = static_cast<std::uint8_t>(kTwentyDigitTag + first);
        start = 1;
    } else {
        tag = static_cast<std::uint8_t>(text.size());
    }
    for (std::size_t i = start; i < text.size(); ++i) {
        // Unsigned subtraction wraps characters below '0' to large numbers, so one test rejects
        // everything that is not a digit.
        const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned { '0' };
        if (digit > 9)
            return false;
        // At most 19 digits reach this loop, so number stays below 1e19 and cannot overflow.
        number = number * 10 + digit;
    }
    value = number;
    return true;
}

void ResultRowStore::append(std::string_view text)
{
    std::uint64_t value = 0;
    std::uint8_t tag = 0;
    // "0123" packs as tag 4 and value 123; "12-34" fails and takes a side-store slot.
    if (!pack(text, value, tag)) {
        value = storeOther(text);
        tag = kOtherTag;
    }
    m_values.push_back(value);
    // The value is pushed first; if the tag push throws, the value and any new slot are undone, so
    // both vectors keep the same length.
    try {
        m_tags.push_back(tag);
    } catch (...) {
        m_values.pop_back();
        if (tag == kOtherTag)
            releaseOther(value);
        throw;
    }
}

std::string ResultRowStore::text(std::size_t row) const
{
    assert(row < size());
    const std::uint8_t tag = m_tags[row];
    const std::uint64_t value = m_values[row];
    // For a side-store row the value is an index into m_others.
    if (tag == kOtherTag)
        return m_others[value];
    char digits[kMostPackedDigits];
    // Tag 27 with value 5 gives '7' followed by 18 zeros and '5'.
    if (tag >= kTwentyDigitTag) {
        digits[0] = static_cast<char>('0' + (tag - kTwentyDigitTag));
        writeDigits(digits + 1, kMostPackedDigits - 1, value);
        return std::string(digits, kMostPackedDigits);
    }
    writeDigits(digits, tag, value);
    return std::string(digits, tag);
}

void ResultRowStore::setText(std::size_t row, std::string_view text)
{
    assert(row < size());
    std::uint64_t value = 0;
    std::uint8_t tag = 0;
    const bool packed = pack(text, value, tag);
    // An other-text row that gets another other-text keeps its slot and only reassigns the string.
    if (!packed && m_tags[row] == kOtherTag) {
        m_others[m_values[row]].assign(text);
        return;
    }
    if (!packed) {
        value = storeOther(text);
        tag = kOtherTag;
    }
    // The old slot is released only after the new form is ready, so a throwing storeOther leaves
    // the row as it was.
    if (m_tags[row] == kOtherTag)
        releaseOther(m_values[row]);
    m_values[row] = value;
    m_tags[row] = tag;
}

void ResultRowStore::erase(std::size_t row)
{
    assert(row < size());
    if (m_tags[row] == kOtherTag)
        releaseOther(m_values[row]);
    // Both vectors shift down, so every later row moves one index lower.
    m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(row));
    m_tags.erase(m_tags.begin() + static_cast<std::ptrdiff_t>(row));
}

void ResultRowStore::keepOnly(const std::vector<bool>& keep)
{
    assert(keep.size() == size());
    // Compacts in place: out never passes row, each kept row moves down, and each dropped
    // other-text row frees its slot.
    std::size_t out = 0;
    for (std::size_t row = 0; row < m_tags.size(); ++row) {
        if (!keep[row]) {
            if (m_tags[row] == kOtherTag)
                releaseOther(m_values[row]);
            continue;
        }
        m_values[out] = m_values[row];
        m_tags[out] = m_tags[row];
        ++out;
    }
    m_values.resize(out);
    m_tags.resize(out);
}

void ResultRowStore::clear()
{
    // Give the memory back: a cleared list of millions of rows should not keep
    // its peak.
    std::vector<std::uint64_t>().swap(m_values);
    std::vector<std::uint8_t>().swap(m_tags);
    std::vector<std::string>().swap(m_others);
    std::vector<std::uint64_t>().swap(m_freeOthers);
}

std::size_t ResultRowStore::bytesHeld() const noexcept
{
    // Tags take one byte each, so their capacity counts as it is.
    std::size_t bytes = m_values.capacity() * sizeof(std::uint64_t) + m_tags.capacity()
        + m_others.capacity() * sizeof(std::string) + m_freeOthers.capacity() * sizeof(std::uint64_t);
    for (const std::string& other : m_others) {
        // Strings no larger than an empty string's capacity are counted inside the string object;
        // larger ones add their capacity plus one for the terminator.
        if (other.capacity() > std::string().capacity())
            bytes += other.capacity() + 1;
    }
    return bytes;
}

std::uint64_t ResultRowStore::storeOther(std::string_view text)
{
    // A freed slot is reused before m_others grows, the most recently freed first.
    if (!m_freeOthers.empty()) {
        const std::uint64_t slot = m_freeOthers.back();
        m_others[slot].assign(text);
        m_freeOthers.pop_back();
        return slot;
    }
    m_freeOthers.reserve(m_others.size() + 1); // so releasing a slot later never allocates
    m_others.emplace_back(text);
    return m_others.size() - 1;
}

void ResultRowStore::releaseOther(std::uint64_t slot)
{
    // Swapping with an empty string frees the slot's buffer while the slot stays in m_others.
    std::string().swap(m_others[slot]);
    m_freeOthers.push_back(slot);
}

} // namespace qv
