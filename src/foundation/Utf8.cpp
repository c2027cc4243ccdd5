#include "foundation/Utf8.h"

namespace qv {

void appendUtf8Lossy(std::string& out, std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const std::size_t ascii = asciiPrefix(p, end);
        out.append(reinterpret_cast<const char*>(p), ascii);
        p += ascii;
        if (p == end)
            break;
        char32_t cp = 0;
        const std::size_t len = utf8SequenceAt(p, end, cp);
        if (len == 0) {
            // A broken sequence is one bad character: its lead byte and the
            // continuation bytes that follow it.
            appendUtf8(out, 0xFFFD);
            p += utf8BrokenLength(p, end);
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), len);
        p += len;
    }
}

} // namespace qv
