#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The texts of the results list, stored compactly. Extraction adds rows of 5 to
// 20 ASCII digits, millions of them, so a row of at most 20 digits is kept as a
// 64-bit number and a one-byte tag (9 bytes, no allocation per row); any other
// text, which the list contract allows too, goes to a side store of strings.
//
// Tag of a row:
//   0 to 19    that many digits; the value is the number they spell
//   20 to 29   20 digits, the first of them (tag - 20); the value is the other 19
//   kOtherTag  not digits: the value is a slot in the side store
// Leading zeros are kept by the digit count, so "0123" and "123" differ.
class ResultRowStore {
public:
    std::size_t size() const noexcept { return m_tags.size(); }
    bool empty() const noexcept { return m_tags.empty(); }

    void append(std::string_view text);
    std::string text(std::size_t row) const; // 0-based
    void setText(std::size_t row, std::string_view text);
    void erase(std::size_t row);
    // Keeps the rows whose keep[row] is true, in order. keep.size() == size().
    void keepOnly(const std::vector<bool>& keep);
    void clear();

    // Bytes held, capacity included: what a row really costs.
    std::size_t bytesHeld() const noexcept;

    // The packed form of a text: true when it is at most 20 ASCII digits.
    static bool pack(std::string_view text, std::uint64_t& value, std::uint8_t& tag) noexcept;

private:
    static constexpr std::uint8_t kOtherTag = 0xFF;

    std::uint64_t storeOther(std::string_view text);
    void releaseOther(std::uint64_t slot);

    std::vector<std::uint64_t> m_values;
    std::vector<std::uint8_t> m_tags;
    std::vector<std::string> m_others;
    std::vector<std::uint64_t> m_freeOthers; // slots of m_others free for reuse
};

} // namespace qv
