#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// The program's one UTF-16 and UTF-32 decoder: code units of either byte
// order, arriving in pieces, become characters. A unit split between pieces
// waits for the rest of its bytes. A high surrogate without its low one, a
// low one alone, a UTF-32 value that is a surrogate or past U+10FFFF, and a
// unit cut off at the end each become one U+FFFD; lossless() then turns false
// (UTF-8 cannot carry such bytes back unchanged).
class UnitDecoder {
public:
    static constexpr char32_t kReplacement = 0xFFFD;

    // unitSize: 2 or 4.
    explicit UnitDecoder(std::size_t unitSize = 2, bool bigEndian = false) { reset(unitSize, bigEndian); }
    void reset(std::size_t unitSize, bool bigEndian);

    // Appends the characters of bytes to out as UTF-8.
    void decode(std::string_view bytes, std::string& out);
    // The text ended: appends what still waits, as U+FFFD.
    void finish(std::string& out);
    // As decode, keeping only lossless() (and the bytes of a unit cut off).
    void check(std::string_view bytes)
    {
        decodeEach(bytes, [](char32_t) {});
    }

    // The same, handing each character to put (a char32_t).
    template <class Put> void decodeEach(std::string_view bytes, Put&& put)
    {
        const std::string_view units = wholeUnits(bytes);
        const auto* p = reinterpret_cast<const unsigned char*>(units.data());
        for (std::size_t at = 0; at < units.size(); at += m_unitSize)
            unit(load(p + at), put);
        keepRest(units.size());
    }
    template <class Put> void finishEach(Put&& put)
    {
        if (m_high != 0)
            lost(put);
        if (!m_carry.empty())
            lost(put);
        m_high = 0;
        m_carry.clear();
        m_pieces = {};
    }

    bool lossless() const noexcept { return m_lossless; }

private:
    char32_t load(const unsigned char* p) const noexcept
    {
        if (m_unitSize == 2)
            return m_bigEndian ? char32_t(p[0]) << 8 | p[1] : char32_t(p[1]) << 8 | p[0];
        return m_bigEndian ? char32_t(p[0]) << 24 | char32_t(p[1]) << 16 | char32_t(p[2]) << 8 | p[3]
                           : char32_t(p[3]) << 24 | char32_t(p[2]) << 16 | char32_t(p[1]) << 8 | p[0];
    }
    template <class Put> void lost(Put& put)
    {
        m_lossless = false;
        put(kReplacement);
    }
    // One code unit: hands over no character (a high surrogate waits), one,
    // or two (a high surrogate left alone, and this unit's).
    template <class Put> void unit(char32_t u, Put& put)
    {
        if (m_unitSize == 4) {
            if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
                lost(put);
            else
                put(u);
            return;
        }
        if (m_high != 0) {
            const char32_t high = m_high;
            m_high = 0;
            if (u >= 0xDC00 && u <= 0xDFFF) {
                put(0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
                return;
            }
            lost(put);
        }
        if (u >= 0xD800 && u <= 0xDBFF)
            m_high = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            lost(put);
        else
            put(u);
    }
    // decode() for one unit size and byte order; returns where the UTF-8 ends.
    template <std::size_t Unit, bool Big> char* decodeAs(const unsigned char* p, const unsigned char* end, char* o);
    // The whole code units of the bytes after those waiting from before.
    std::string_view wholeUnits(std::string_view bytes);
    // Keeps the bytes past the first `used` of wholeUnits' text for the next piece.
    void keepRest(std::size_t used);

    std::size_t m_unitSize = 2;
    bool m_bigEndian = false;
    char32_t m_high = 0; // a high surrogate waiting for its low one
    bool m_lossless = true;
    std::string m_carry; // bytes of a unit split between pieces
    std::string_view m_pieces; // wholeUnits' text: what keepRest keeps the end of
};

} // namespace qv
