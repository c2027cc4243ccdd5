#pragma once

// Synthetic vCard text for benchmarks: cards with telephone numbers in various
// writings, dates, and base64 photos (which hold many short digit runs).

#include <cstddef>
#include <random>
#include <string>

namespace qv::bench {

inline std::string syntheticCards(std::size_t bytes, unsigned seed = 7)
{
    static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(seed);
    std::string text;
    text.reserve(bytes + 8192);
    int card = 0;
    while (text.size() < bytes) {
        ++card;
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Person" + std::to_string(card) + ";Test;;;\r\n";
        text += "TEL;TYPE=CELL:+1 (555) " + std::to_string(100 + rng() % 900) + "-"
            + std::to_string(1000 + rng() % 9000) + "\r\n";
        text += "TEL;TYPE=HOME:555." + std::to_string(100 + rng() % 900) + "." + std::to_string(1000 + rng() % 9000)
            + "\r\n";
        text += "REV:2021-08-31T10:20:30Z\r\nPHOTO;ENCODING=b;TYPE=JPEG:";
        const std::size_t photo = 2000 + rng() % 6000;
        for (std::size_t i = 0; i < photo; ++i) {
            if (i % 75 == 74)
                text += "\r\n ";
            text.push_back(kBase64[rng() % 64]);
        }
        text += "\r\nEND:VCARD\r\n";
    }
    return text;
}

} // namespace qv::bench
