#pragma once

#include "extract/LengthMask.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

// One candidate number found by PhoneScanner.
struct PhoneCandidate {
    // The digits, valid only during the sink call. Empty when digitCount is
    // more than kMaxRowDigits: such long runs are counted, never stored.
    std::string_view digits;
    std::uint64_t digitCount = 0;
};

// Streaming form of PhoneCandidates: finds the same candidates in a text fed as
// a sequence of byte chunks of any size, keeping an open run across chunks, so
// a number that straddles two chunks is one candidate.
//
// The bytes are the text's "scan form": every ASCII character as itself and
// every other character as one or more bytes outside ASCII (>= 0x80) or NUL.
// Plain and UTF-8 text are their own scan form; TextFileReader produces it for
// UTF-16 and UTF-32 files.
//
// Only candidates whose digit count is selected by the mask reach the sink, in
// order of appearance; the mask is read afresh at every feed() and finish()
// call. A sink is called as sink(const PhoneCandidate&).
class PhoneScanner {
public:
    template <class Sink> void feed(std::string_view bytes, LengthMask mask, Sink&& sink)
    {
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left >= kBlock) {
            scanBlock(p, mask, sink);
            p += kBlock;
            left -= kBlock;
        }
        if (left > 0) {
            // Padding with spaces changes nothing: spaces are removed anyway.
            char padded[kBlock];
            std::memcpy(padded, p, left);
            std::memset(padded + left, ' ', kBlock - left);
            scanBlock(padded, mask, sink);
        }
    }

    // Ends the text: an open run becomes the last candidate. The scanner is then
    // ready for a new text.
    template <class Sink> void finish(LengthMask mask, Sink&& sink) { closeOpenRun(mask, sink); }

    // Forgets an open run without reporting it (for a text abandoned midway).
    void reset() noexcept
    {
        m_count = 0;
        m_hasPhone = false;
    }

private:
    static constexpr std::size_t kBlock = 64;

    struct Masks {
        std::uint64_t digit; // 0-9
        std::uint64_t phone; // 0-9 . - ( ) { }
        std::uint64_t space; // U+0020
    };

    static Masks classify(const char* p)
    {
        Masks m { 0, 0, 0 };
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const __m128i fromZero = _mm_sub_epi8(v, _mm_set1_epi8('0'));
            const __m128i digit = _mm_cmpeq_epi8(_mm_subs_epu8(fromZero, _mm_set1_epi8(9)), zero);
            __m128i sep = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')), _mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
            // '(' and ')' differ only in the lowest bit.
            sep = _mm_or_si128(sep, _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8(')')));
            sep = _mm_or_si128(sep, _mm_cmpeq_epi8(v, _mm_set1_epi8('{')));
            sep = _mm_or_si128(sep, _mm_cmpeq_epi8(v, _mm_set1_epi8('}')));
            const __m128i space = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
            const unsigned shift = 16U * static_cast<unsigned>(i);
            m.digit |= std::uint64_t(static_cast<std::uint32_t>(_mm_movemask_epi8(digit))) << shift;
            m.phone |= std::uint64_t(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(digit, sep)))) << shift;
            m.space |= std::uint64_t(static_cast<std::uint32_t>(_mm_movemask_epi8(space))) << shift;
        }
#else
        for (unsigned i = 0; i < kBlock; ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            const std::uint64_t bit = std::uint64_t { 1 } << i;
            if (c >= '0' && c <= '9')
                m.digit |= bit;
            if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '(' || c == ')' || c == '{' || c == '}')
                m.phone |= bit;
            if (c == ' ')
                m.space |= bit;
        }
#endif
        return m;
    }

    // Adds the characters of p selected by digits/phone to the open run.
    void extendOpenRun(const char* p, std::uint64_t digits, std::uint64_t phone)
    {
        m_hasPhone |= phone != 0;
        if (digits == 0)
            return;
        const auto n = static_cast<std::uint64_t>(std::popcount(digits));
        if (m_count + n <= kMaxRowDigits) {
            char* out = m_digits + m_count;
            while (digits != 0) {
                *out++ = p[std::countr_zero(digits)];
                digits &= digits - 1;
            }
        }
        m_count += n;
    }

    template <class Sink> void closeOpenRun(LengthMask mask, Sink& sink)
    {
        if (m_hasPhone && wantsLength(mask, m_count)) {
            const std::size_t stored = m_count <= kMaxRowDigits ? static_cast<std::size_t>(m_count) : 0;
            sink(PhoneCandidate { std::string_view(m_digits, stored), m_count });
        }
        m_count = 0;
        m_hasPhone = false;
    }

    template <class Sink> void scanBlock(const char* p, LengthMask mask, Sink& sink)
    {
        const Masks m = classify(p);
        // A run ends at every character that is neither a phone character nor a
        // space; between two such enders lies one run (when it holds a phone
        // character), its spaces ignored.
        const std::uint64_t enders = ~(m.phone | m.space);
        if (enders == 0) {
            extendOpenRun(p, m.digit, m.phone);
            return;
        }
        const unsigned first = static_cast<unsigned>(std::countr_zero(enders));
        const unsigned last = 63U - static_cast<unsigned>(std::countl_zero(enders));
        const std::uint64_t head = (std::uint64_t { 1 } << first) - 1;
        extendOpenRun(p, m.digit & head, m.phone & head);
        closeOpenRun(mask, sink);

        if (last > first + 1 && mask != 0) {
            const std::uint64_t inner = ((std::uint64_t { 1 } << last) - 1) & ~((std::uint64_t { 2 } << first) - 1);
            const std::uint64_t open = ~enders & inner;
            // Positions where at least minLength non-enders follow in a row: the
            // lowest one is always the start of a run long enough to be wanted.
            const unsigned minLength = static_cast<unsigned>(std::countr_zero(mask));
            std::uint64_t starts;
            if (minLength <= 1) {
                starts = open & ~(open << 1);
            } else {
                starts = open;
                for (unsigned have = 1; have < minLength;) {
                    const unsigned step = have < minLength - have ? have : minLength - have;
                    starts &= starts >> step;
                    have += step;
                }
            }
            while (starts != 0) {
                const unsigned s = static_cast<unsigned>(std::countr_zero(starts));
                const unsigned e = static_cast<unsigned>(std::countr_zero(enders & ~((std::uint64_t { 2 } << s) - 1)));
                const std::uint64_t below = (std::uint64_t { 1 } << e) - 1;
                const std::uint64_t run = below & ~((std::uint64_t { 1 } << s) - 1);
                starts &= ~below;
                if ((m.phone & run) == 0)
                    continue;
                std::uint64_t digits = m.digit & run;
                const auto n = static_cast<std::uint64_t>(std::popcount(digits));
                if (!wantsLength(mask, n))
                    continue;
                char found[kMaxRowDigits];
                std::size_t stored = 0;
                if (n <= kMaxRowDigits) {
                    while (digits != 0) {
                        found[stored++] = p[std::countr_zero(digits)];
                        digits &= digits - 1;
                    }
                }
                sink(PhoneCandidate { std::string_view(found, stored), n });
            }
        }

        if (last < 63) {
            const std::uint64_t tail = ~((std::uint64_t { 2 } << last) - 1);
            extendOpenRun(p, m.digit & tail, m.phone & tail);
        }
    }

    std::uint64_t m_count = 0; // digits of the open run so far
    bool m_hasPhone = false; // the open run holds a phone character (not just spaces)
    char m_digits[kMaxRowDigits] {};
};

} // namespace qv
