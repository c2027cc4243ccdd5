#pragma once

// Telephone entries for the benchmarks of the rewrite's decision: numbers
// repeat as in real address books (each written once in a few forms),
// national and international, of a few regions, some cards with an address
// country or numbers that name theirs.

#include "rewrite/NumberDecision.h"

#include <random>
#include <string>
#include <vector>

namespace qv::bench {

struct DecisionEntry {
    std::string text;
    rewrite::CardEvidence card;
};

// count entries in six writings, in turn: NANP national and "+1", German
// national on a card with a German address, "+49", French mobile on a card
// whose other numbers are French, "0041 ...".
inline std::vector<DecisionEntry> decisionEntries(int count)
{
    std::vector<DecisionEntry> out;
    std::mt19937 rng(11);
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>('0' + rng() % 10));
        return s;
    };
    for (int i = 0; i < count; ++i) {
        DecisionEntry e;
        switch (i % 6) {
        case 0:
            e.text
                = "(" + std::to_string(200 + rng() % 700) + ") " + std::to_string(200 + rng() % 700) + "-" + digits(4);
            break;
        case 1:
            e.text
                = "+1 " + std::to_string(200 + rng() % 700) + " " + std::to_string(200 + rng() % 700) + " " + digits(4);
            break;
        case 2:
            e.text = "030 " + digits(7);
            e.card.address = "DE";
            break;
        case 3:
            e.text = "+49 " + std::to_string(30 + rng() % 60) + " " + digits(7);
            break;
        case 4:
            e.text = "06 " + digits(2) + " " + digits(2) + " " + digits(2) + " " + digits(2);
            e.card.cardNumbers = "FR";
            break;
        default:
            e.text = "0041 44 " + digits(3) + " " + digits(2) + " " + digits(2);
            break;
        }
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace qv::bench
