// Fuzz target: the scramble pair that hides the recorded sample list.
//
// Input: one byte for the key's length, the key, then the text. Checks that
// unscrambling gives the text back with any key, that an empty key changes
// nothing, and that scrambling brings in no NUL (the text is stored as a
// settings value, which a NUL would cut).

#include "FuzzSupport.h"
#include "input/SampleFiles.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::ByteSource in(data, size);
    const std::string key = in.text(16);
    const std::string_view text = in.rest();

    const std::string scrambled = qv::ScrambleText(text, key);
    QV_FUZZ_REQUIRE(qv::UnscrambleText(scrambled, key) == text);
    QV_FUZZ_REQUIRE(std::count(scrambled.begin(), scrambled.end(), '\0') == std::count(text.begin(), text.end(), '\0'));
    if (key.empty())
        QV_FUZZ_REQUIRE(scrambled == text);

    // The recorded list is read back with the build's key.
    QV_FUZZ_REQUIRE(qv::UnscrambleText(qv::ScrambleText(text, qv::sampleListKey()), qv::sampleListKey()) == text);
    return 0;
}
