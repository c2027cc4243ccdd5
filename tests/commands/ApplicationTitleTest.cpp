/*
 * Checks case by case that applicationTitleFor turns a display name into a title of at most 40
 * characters. The cases expect a lone word to be kept whole, and the last word to be dropped even
 * from a short name of several words. Further words are dropped while the rest is still longer
 * than 40, and a single word that is still too long is cut at 40.
 */
#include "commands/ApplicationTitle.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ApplicationTitle, DropsWordsUntilFortyCharactersOrFewer)
{
    struct Case {
        const char* name;
        const char* displayName;
        const char* title;
    };
    // In the "41 after one drop" case, dropping x leaves one letter, a space and 39 digits, which
    // is 41 characters, so another word goes and only "a" is left.
    const Case cases[] = {
        { "one word is kept whole", "Quorvane", "Quorvane" },
        { "short name still loses its last word", "Quorvane Phone Extractor", "Quorvane Phone" },
        // Seven words, 42 characters: only the last word goes.
        { "seven words of 42", "Abcdef Abcdef Abcdef Abcdef Abcdef Abc Abc", "Abcdef Abcdef Abcdef Abcdef Abcdef Abc" },
        // Eleven words, 57 characters, the first eight take 40: three words go.
        { "eleven words of 57", "Abcd Abcd Abcd Abcd Abcd Abcd Abcd Abcde Abcde Abcde Abcd",
            "Abcd Abcd Abcd Abcd Abcd Abcd Abcd Abcde" },
        { "exactly 40 after one drop", "0123456789012345678901234567890123456789 x",
            "0123456789012345678901234567890123456789" },
        { "41 after one drop drops again", "a 123456789012345678901234567890123456789 x", "a" },
        { "long single word after drops is cut", "012345678901234567890123456789012345678901234 x",
            "0123456789012345678901234567890123456789" },
    };
    for (const Case& c : cases) {
        const QString title = applicationTitleFor(QString::fromUtf8(c.displayName));
        EXPECT_EQ(title.toStdString(), c.title) << c.name;
        // The bound is checked apart from the exact text, so a case whose expected title is wrong
        // still fails if the result grows past 40.
        EXPECT_LE(title.size(), 40) << c.name;
    }
}

} // namespace
} // namespace qv
