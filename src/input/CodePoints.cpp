#include "input/CodePoints.h"

#include "foundation/Utf8.h"

namespace qv {

CodePoint decodeAt(std::string_view text, std::size_t pos)
{
    // A bad sequence is one odd character per byte: only its first byte is
    // taken, and the next character starts at the byte after it.
    Utf8Decoder decoder;
    for (std::size_t i = pos; i < text.size(); ++i) {
        const char32_t code = decoder.feed(static_cast<unsigned char>(text[i]));
        if (code == Utf8Decoder::kIncomplete)
            continue;
        if (code == Utf8Decoder::kInvalid || code == Utf8Decoder::kBroken)
            return {};
        return { code, i - pos + 1, true };
    }
    return {}; // the text ends inside the sequence
}

} // namespace qv
