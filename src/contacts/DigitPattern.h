#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::contacts {

// A regular expression of the phone metadata, matched against strings of ASCII
// digits without ICU: the metadata's patterns use only digits, \d, classes of
// digits, groups, | and the quantifiers ? * + {n} {n,} {n,m}. The pattern
// becomes an automaton whose deterministic states are made as numbers need
// them and kept (a few thousand at most), so a match costs a table step per
// digit. Not thread-safe: one object serves one thread.
class DigitPattern {
public:
    // Nothing when the pattern uses anything else (then ICU must match it).
    static std::optional<DigitPattern> compile(std::string_view pattern);

    // The whole of digits matches (as ICU's matches()).
    bool matches(std::string_view digits) const;
    // Some start of digits matches (as ICU's lookingAt()).
    bool matchesStart(std::string_view digits) const;

private:
    struct NfaState {
        std::uint16_t digits = 0; // consumes one of these digits; 0: moves on without one
        std::int32_t out = -1;
        std::int32_t out1 = -1;
    };
    struct DfaState {
        std::vector<std::uint64_t> nfa; // the automaton states it stands for
        std::int32_t next[10];
        bool accepting = false;
    };
    static constexpr std::int32_t kUnknown = -1;
    static constexpr std::int32_t kDead = -2;
    static constexpr std::size_t kMaxDfaStates = 4096;

    bool run(std::string_view digits, bool whole) const;
    std::int32_t stateOf(std::vector<std::uint64_t>& set) const;
    std::int32_t step(std::int32_t state, int digit) const;
    void close(std::vector<std::uint64_t>& set) const;
    std::int32_t start() const;

    std::vector<NfaState> m_nfa; // state 0 accepts
    std::int32_t m_start = 0;
    mutable std::vector<DfaState> m_dfa; // 0 is the start; cleared when full, between matches
    mutable std::unordered_map<std::string, std::int32_t> m_index; // of m_dfa, by their automaton states
    mutable std::vector<std::int32_t> m_stack;
};

} // namespace qv::contacts
