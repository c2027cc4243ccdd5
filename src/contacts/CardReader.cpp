#include "contacts/CardReader.h"

#include "contacts/PropertyLine.h"
#include "contacts/TextDecoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::contacts {

namespace {

// The first CR or LF in [p, end), or end.
const char* findLineEnd(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

// The first '"', ';' or ':' in [p, end), or end: the bytes that matter in a header.
const char* findHeaderByte(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i semicolon = _mm_set1_epi8(';');
    const __m128i colon = _mm_set1_epi8(':');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, semicolon)), _mm_cmpeq_epi8(v, colon));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != ';' && *p != ':')
        ++p;
    return p;
}

bool mentionsQuotedPrintable(std::string_view header)
{
    for (std::size_t i = 0; i + 16 <= header.size(); ++i) {
        if ((header[i] == 'Q' || header[i] == 'q') && equalsAsciiNoCase(header.substr(i, 16), "QUOTED-PRINTABLE"))
            return true;
    }
    return false;
}

} // namespace

void CardReader::reset()
{
    m_atLineStart = true;
    m_skipLf = false;
    m_haveLine = false;
    m_pendingLine = false;
    m_line.clear();
    if (m_line.capacity() > kKeptCardBytes)
        std::string().swap(m_line);
    m_pending.clear();
    if (m_pending.capacity() > kKeptCardBytes)
        std::string().swap(m_pending);
    m_depth = 0;
    // A few cards' buffers are kept for the next file, not those of every
    // depth a deeply nested file reached.
    if (m_open.size() > kKeptCards)
        m_open.resize(kKeptCards);
    m_overflow = 0;
    m_cardCount = 0;
    m_order = 0;
    m_openBytes = 0;
    m_fed = 0;
}

void CardReader::feed(std::string_view bytes)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    const auto at = [this, base = p](const char* q) { return m_fed + static_cast<std::uint64_t>(q - base); };
    while (p < end) {
        if (m_skipLf) {
            m_skipLf = false;
            if (*p == '\n') {
                ++p;
                continue;
            }
        }
        if (m_atLineStart) {
            m_atLineStart = false;
            if ((*p == ' ' || *p == '\t') && m_haveLine) {
                ++p; // folding: the line goes on, without this character
                continue;
            }
            if (m_pendingLine)
                resolvePending();
            if (m_haveLine && m_headerDone && m_quotedPrintable && m_trailingEquals > 0) {
                // A soft line break: the '=' and the line end go.
                if (!m_tooLong && m_kind != LineKind::Skip)
                    m_line.pop_back();
                --m_trailingEquals;
            } else if (m_haveLine && m_headerDone && m_quotedPrintable && m_valueEmpty && !m_pendingUsed
                && !m_tooLong) {
                // The value may stand on the next line: which it is shows
                // once that line (unfolded) is read.
                m_pendingLine = true;
                m_pendingUsed = true;
                m_pending.clear();
                m_pendingBegin = at(p);
                m_pendingEnd = m_pendingBegin;
            } else {
                if (m_haveLine)
                    endLogicalLine();
                startLogicalLine(at(p));
            }
            continue;
        }
        if (m_kind == LineKind::Skip && m_headerDone && !m_quotedPrintable) {
            p = skipLine(p, end);
            continue;
        }
        const char* eol = findLineEnd(p, end);
        if (m_pendingLine) {
            m_pendingEnd = at(eol);
            appendPending(p, static_cast<std::size_t>(eol - p));
        } else {
            m_lineEnd = at(eol);
            appendContent(p, static_cast<std::size_t>(eol - p));
        }
        if (eol == end)
            break;
        p = eol + 1;
        if (*eol == '\r') {
            if (p == end)
                m_skipLf = true;
            else if (*p == '\n')
                ++p;
        }
        m_atLineStart = true;
    }
    m_fed += bytes.size();
}

// The rest of a logical line no row needs (a photo, a key, a note), folded
// lines and all: only where it ends matters, so this loop looks at nothing but
// line ends and the character after each. Returns where reading goes on: end,
// or the start of the next physical line that does not continue this one.
const char* CardReader::skipLine(const char* p, const char* end)
{
    for (;;) {
        const char* eol = findLineEnd(p, end);
        if (eol == end)
            return end;
        p = eol + 1;
        if (*eol == '\r') {
            if (p == end) {
                m_skipLf = true;
                m_atLineStart = true;
                return end;
            }
            if (*p == '\n')
                ++p;
        }
        if (p == end || (*p != ' ' && *p != '\t')) {
            m_atLineStart = true;
            return p;
        }
        ++p; // folding: the line goes on, without this character
    }
}

void CardReader::finish()
{
    if (m_pendingLine)
        resolvePending();
    // A TEL line with no line end, in an open card: the input was cut off.
    std::uint64_t cutOff = 0;
    if (m_haveLine && !m_atLineStart && m_kind == LineKind::Tel && m_depth > 0 && m_overflow == 0)
        cutOff = m_open[m_depth - 1].number;
    if (m_haveLine)
        endLogicalLine();
    m_haveLine = false;
    m_atLineStart = true;
    m_skipLf = false;
    m_overflow = 0;
    if (cutOff != 0)
        m_sink.notice(CardSink::Notice::CutOffInTel, cutOff);
    while (m_depth > 0) {
        if (m_open[m_depth - 1].number != cutOff)
            m_sink.notice(CardSink::Notice::NeverClosed, m_open[m_depth - 1].number);
        closeCard(m_fed);
    }
    if (m_cardCount == 0)
        m_sink.notice(CardSink::Notice::NoCard, 0);
    m_cardCount = 0;
}

bool CardReader::endAtCardBoundary()
{
    if (!m_atLineStart)
        return false;
    if (m_pendingLine)
        resolvePending();
    // A line after an empty quoted-printable value would be read as the value
    // only without a ':', and the next line is a card start.
    if (m_haveLine) {
        if (m_headerDone && m_quotedPrintable && m_trailingEquals > 0)
            return false; // a soft line break: the next line goes on with this value
        endLogicalLine();
    }
    return m_depth == 0 && m_overflow == 0;
}

void CardReader::appendPending(const char* p, std::size_t n)
{
    if (m_pending.size() + n <= kMaxLineBytes) {
        m_pending.append(p, n);
        return;
    }
    // Too long to be the value: a line of its own, dropped as any kept line
    // past the limit is.
    m_pendingLine = false;
    std::string().swap(m_pending);
    endLogicalLine();
    startLogicalLine(m_pendingBegin);
    m_kind = LineKind::Skip;
    m_nameDone = true;
    m_headerDone = true;
    m_tooLong = true;
}

// The line after an empty quoted-printable value is read: without a ':'
// outside double quotes it is the value, otherwise a line of its own.
void CardReader::resolvePending()
{
    m_pendingLine = false;
    if (headerEnd(m_pending) != std::string_view::npos) {
        endLogicalLine();
        startLogicalLine(m_pendingBegin);
    }
    m_lineEnd = m_pendingEnd;
    appendContent(m_pending.data(), m_pending.size());
    m_pending.clear();
}

void CardReader::startLogicalLine(std::uint64_t begin)
{
    m_haveLine = true;
    m_lineBegin = begin;
    m_lineEnd = begin;
    m_kind = LineKind::Unknown;
    m_nameDone = false;
    m_headerDone = false;
    m_quoted = false;
    m_quotedPrintable = false;
    m_tooLong = false;
    m_trailingEquals = 0;
    m_valueEmpty = false;
    m_pendingUsed = false;
    m_line.clear();
}

void CardReader::appendContent(const char* p, std::size_t n)
{
    const char* end = p + n;
    if (!m_headerDone)
        appendHeader(p, end);
    if (p == end)
        return;
    m_valueEmpty = false;
    n = static_cast<std::size_t>(end - p);
    if (m_kind != LineKind::Skip && !m_tooLong) {
        if (m_line.size() + n > kMaxLineBytes) {
            m_tooLong = true;
            std::string().swap(m_line);
        } else {
            m_line.append(p, n);
        }
    }
    if (end[-1] != '=') {
        m_trailingEquals = 0;
        return;
    }
    std::size_t k = 1;
    while (k < n && end[-1 - static_cast<std::ptrdiff_t>(k)] == '=')
        ++k;
    m_trailingEquals = k == n ? m_trailingEquals + k : k;
}

// Takes header bytes (up to the first ':' outside double quotes) from p.
void CardReader::appendHeader(const char*& p, const char* end)
{
    const char* start = p;
    for (; (p = findHeaderByte(p, end)) < end; ++p) {
        const char c = *p;
        if (c == '"') {
            m_quoted = !m_quoted;
        } else if (!m_nameDone && (c == ';' || (c == ':' && !m_quoted))) {
            m_line.append(start, static_cast<std::size_t>(p - start));
            start = p;
            nameComplete();
            if (c == ':') {
                ++p;
                m_line.push_back(':');
                headerComplete();
                return;
            }
        } else if (c == ':' && !m_quoted) {
            ++p;
            m_line.append(start, static_cast<std::size_t>(p - start));
            headerComplete();
            return;
        }
    }
    m_line.append(start, static_cast<std::size_t>(p - start));
    if (m_line.size() > kMaxLineBytes) {
        // A header this long is no property of ours; its value is not looked at.
        std::string().swap(m_line);
        m_kind = LineKind::Skip;
        m_nameDone = true;
        m_headerDone = true;
        m_tooLong = true;
    }
}

void CardReader::nameComplete()
{
    m_nameDone = true;
    const std::string_view name = propertyName(m_line);
    struct Known {
        std::string_view name;
        LineKind kind;
    };
    static constexpr Known kKnown[] = { { "BEGIN", LineKind::Begin }, { "END", LineKind::End }, { "FN", LineKind::Fn },
        { "N", LineKind::N }, { "ORG", LineKind::Org }, { "TEL", LineKind::Tel }, { "X-ABLABEL", LineKind::Label },
        { "ADR", LineKind::Adr }, { "X-ABADR", LineKind::AbAdr } };
    m_kind = LineKind::Skip;
    for (const Known& k : kKnown) {
        if (equalsAsciiNoCase(name, k.name)) {
            m_kind = k.kind;
            break;
        }
    }
    if (!m_keepAddresses && (m_kind == LineKind::Adr || m_kind == LineKind::AbAdr))
        m_kind = LineKind::Skip;
}

void CardReader::headerComplete()
{
    m_headerDone = true;
    m_valueEmpty = true;
    if (!mentionsQuotedPrintable(m_line))
        return;
    PropertyLine property;
    m_quotedPrintable = parsePropertyLine(m_line, property) && property.quotedPrintable();
}

void CardReader::endLogicalLine()
{
    m_haveLine = false;
    if (m_kind == LineKind::Skip || m_kind == LineKind::Unknown || !m_headerDone)
        return;
    if (m_tooLong) {
        if (m_kind != LineKind::Begin && m_kind != LineKind::End && m_depth > 0 && m_overflow == 0)
            m_sink.notice(CardSink::Notice::LineTooLong, m_open[m_depth - 1].number);
        return;
    }
    if (m_kind == LineKind::Begin || m_kind == LineKind::End) {
        PropertyLine property;
        if (!parsePropertyLine(m_line, property))
            return;
        const std::string decoded
            = property.quotedPrintable() ? decodeQuotedPrintable(property.value) : std::string(property.value);
        if (!equalsAsciiNoCase(trimUnicode(decoded), "VCARD"))
            return;
        if (m_kind == LineKind::Begin)
            openCard();
        else
            closeCard(m_lineEnd);
        return;
    }
    if (m_depth == 0 || m_overflow > 0)
        return; // outside every card, or in one too deep
    RawCard& card = m_open[m_depth - 1];
    if (m_openBytes + m_line.size() > kMaxCardBytes) {
        m_sink.notice(CardSink::Notice::CardTooBig, card.number);
        return;
    }
    RawCard::Kind kind = RawCard::Kind::Tel;
    switch (m_kind) {
    case LineKind::Fn:
        kind = RawCard::Kind::Fn;
        break;
    case LineKind::N:
        kind = RawCard::Kind::N;
        break;
    case LineKind::Org:
        kind = RawCard::Kind::Org;
        break;
    case LineKind::Label:
        kind = RawCard::Kind::Label;
        break;
    case LineKind::Adr:
        kind = RawCard::Kind::Adr;
        break;
    case LineKind::AbAdr:
        kind = RawCard::Kind::AbAdr;
        break;
    default:
        break;
    }
    card.properties.push_back({ kind, static_cast<std::uint32_t>(card.text.size()),
        static_cast<std::uint32_t>(m_line.size()), m_order++, m_lineBegin, m_lineEnd });
    card.text.append(m_line);
    m_openBytes += m_line.size();
    if (card.ascii && hasNonAscii(m_line))
        card.ascii = false;
}

void CardReader::openCard()
{
    ++m_cardCount;
    if (m_depth >= kMaxDepth) {
        if (m_overflow++ == 0)
            m_sink.notice(CardSink::Notice::TooDeep, m_cardCount);
        return;
    }
    if (m_depth == m_open.size())
        m_open.emplace_back();
    RawCard& card = m_open[m_depth++];
    card.clear();
    card.number = m_cardCount;
    card.begin = m_lineBegin;
}

void CardReader::closeCard(std::uint64_t end)
{
    if (m_overflow > 0) {
        --m_overflow;
        return;
    }
    if (m_depth == 0)
        return; // END without BEGIN
    RawCard& card = m_open[--m_depth];
    card.enclosed = m_depth > 0;
    m_openBytes -= card.text.size();
    card.end = end;
    m_sink.card(card);
    // The card's buffers serve the next card at this depth, unless they grew
    // large or the depth is deep: kept, they would add up over the depths.
    if (card.text.capacity() > kKeptCardBytes || m_depth >= kKeptCards)
        std::string().swap(card.text);
    if (card.properties.capacity() > kKeptCardBytes / sizeof(RawCard::Property) || m_depth >= kKeptCards)
        std::vector<RawCard::Property>().swap(card.properties);
}

} // namespace qv::contacts
