/*
 * Parses a regular expression made only of digits, \d, digit classes, groups, alternation and
 * greedy quantifiers into a tree of Node, and rejects anything else. compile turns that tree into
 * a nondeterministic automaton in m_nfa, in which state 0 accepts. Matching walks a deterministic
 * automaton that is built lazily. start makes its first state from the closure of m_start. step
 * works out each transition the first time it is needed and caches it. stateOf gives each distinct
 * set of automaton states a single id through m_index. The cache is emptied only inside start, so
 * every id taken during one run stays valid until that run ends.
 */
#include "contacts/DigitPattern.h"

#include <algorithm>
#include <memory>
#include <string>

namespace qv::contacts {

namespace {

// Bit d stands for digit d, so all ten low bits set is \d.
constexpr std::uint16_t kAnyDigit = 0x3FF;
// The max of *, + and {n,}.
constexpr int kUnbounded = -1;
// Each bounded count copies its body that many times, so "{65}" or "{1,99}" fails to parse.
constexpr int kMaxRepeat = 64;

// The pattern as a tree.
struct Node {
    enum class Kind { Digits, Sequence, Choice, Repeat } kind = Kind::Sequence;
    std::uint16_t digits = 0;
    // Only a Repeat reads min and max.
    int min = 1;
    int max = 1;
    std::vector<Node> children;
};

class Parser {
public:
    explicit Parser(std::string_view text)
        : m_text(text)
    {
    }

    std::optional<Node> parse()
    {
        // The whole text must be used up: a stray ')' at the top ends choice() early, m_at stops
        // short of the end, and the parse fails.
        std::optional<Node> node = choice();
        if (!node || m_at != m_text.size())
            return std::nullopt;
        return node;
    }

private:
    bool more() const { return m_at < m_text.size(); }
    char peek() const { return m_text[m_at]; }

    std::optional<Node> choice()
    {
        Node node;
        node.kind = Node::Kind::Choice;
        for (;;) {
            std::optional<Node> branch = sequence();
            if (!branch)
                return std::nullopt;
            node.children.push_back(std::move(*branch));
            if (!more() || peek() != '|')
                break;
            ++m_at;
        }
        // A single branch is returned as it is, so a plain sequence gets no split state.
        if (node.children.size() == 1)
            return std::move(node.children.front());
        return node;
    }

    std::optional<Node> sequence()
    {
        Node node;
        node.kind = Node::Kind::Sequence;
        // The sequence leaves '|' and ')' for choice and atom to consume. An empty sequence is
        // allowed, so "(|1)" matches "" or "1".
        while (more() && peek() != '|' && peek() != ')') {
            std::optional<Node> item = atom();
            if (!item || !quantify(*item))
                return std::nullopt;
            node.children.push_back(std::move(*item));
        }
        return node;
    }

    std::optional<Node> atom()
    {
        // The sequence loop has already checked more(), so one character is always there.
        const char c = m_text[m_at++];
        Node node;
        node.kind = Node::Kind::Digits;
        if (c >= '0' && c <= '9') {
            node.digits = static_cast<std::uint16_t>(1U << (c - '0'));
            return node;
        }
        if (c == '\\') {
            if (!more() || m_text[m_at++] != 'd')
                return std::nullopt;
            node.digits = kAnyDigit;
            return node;
        }
        if (c == '[')
            return digitClass();
        if (c == '(') {
            // Groups are never captured, because only a yes or no answer is asked for, so "(?:"
            // reads like "(".
            if (m_text.substr(m_at, 2) == "?:")
                m_at += 2;
            std::optional<Node> inner = choice();
            if (!inner || !more() || peek() != ')')
                return std::nullopt;
            ++m_at;
            return inner;
        }
        return std::nullopt;
    }

    std::optional<Node> digitClass()
    {
        Node node;
        node.kind = Node::Kind::Digits;
        const bool negated = more() && peek() == '^';
        if (negated)
            ++m_at;
        while (more() && peek() != ']') {
            const char c = m_text[m_at++];
            if (c == '\\') {
                if (!more() || m_text[m_at++] != 'd')
                    return std::nullopt;
                node.digits |= kAnyDigit;
                continue;
            }
            if (c < '0' || c > '9')
                return std::nullopt;
            char last = c;
            // A '-' makes a range only when a character other than ']' follows it. In "[1-]" the
            // '-' is read next as a member that is not a digit, and the class fails.
            if (m_at + 1 < m_text.size() && peek() == '-' && m_text[m_at + 1] != ']') {
                last = m_text[m_at + 1];
                m_at += 2;
                if (last < c || last > '9')
                    return std::nullopt;
            }
            // For example "[2-4]" sets bits 2, 3 and 4, giving 0x1C.
            for (char d = c; d <= last; ++d)
                node.digits |= static_cast<std::uint16_t>(1U << (d - '0'));
        }
        if (!more())
            return std::nullopt;
        ++m_at; // ']'
        if (negated)
            node.digits = static_cast<std::uint16_t>(~node.digits & kAnyDigit);
        return node;
    }

    bool number(int& value)
    {
        if (!more() || peek() < '0' || peek() > '9')
            return false;
        value = 0;
        while (more() && peek() >= '0' && peek() <= '9') {
            value = value * 10 + (m_text[m_at++] - '0');
            // Checked after each digit, so the value never exceeds 640 and cannot overflow.
            if (value > kMaxRepeat)
                return false;
        }
        return true;
    }

    bool quantify(Node& item)
    {
        // Quantifiers can stack, so "\d{2}{3}" wraps one Repeat in another.
        while (more()) {
            int min = 0;
            int max = 0;
            const char c = peek();
            if (c == '?' || c == '*' || c == '+') {
                ++m_at;
                min = c == '+' ? 1 : 0;
                max = c == '?' ? 1 : kUnbounded;
            } else if (c == '{') {
                ++m_at;
                if (!number(min))
                    return false;
                max = min;
                if (more() && peek() == ',') {
                    ++m_at;
                    max = kUnbounded;
                    // "{n,}" leaves max unbounded, and "{n,m}" reads m.
                    if (more() && peek() != '}' && !number(max))
                        return false;
                }
                // A reversed range such as "{3,2}" is rejected.
                if (!more() || peek() != '}' || (max != kUnbounded && max < min))
                    return false;
                ++m_at;
            } else {
                return true;
            }
            if (more() && (peek() == '?' || peek() == '+'))
                return false; // lazy or possessive: not in the metadata
            Node repeat;
            repeat.kind = Node::Kind::Repeat;
            repeat.min = min;
            repeat.max = max;
            repeat.children.push_back(std::move(item));
            item = std::move(repeat);
        }
        return true;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

// The automaton is built back to front: build(node, next) adds the states
// that match node and then go on to next, and returns the first of them.
std::optional<DigitPattern> DigitPattern::compile(std::string_view pattern)
{
    std::optional<Node> tree = Parser(pattern).parse();
    if (!tree)
        return std::nullopt;
    DigitPattern out;
    // Every path built below ends at state 0, and stateOf marks a set as accepting by its bit 0.
    out.m_nfa.push_back({}); // 0: accepts
    // Returns the new state's index. Callers index m_nfa again instead of holding references,
    // because push_back may move the states.
    auto add = [&out](NfaState state) {
        out.m_nfa.push_back(state);
        return static_cast<std::int32_t>(out.m_nfa.size() - 1);
    };
    constexpr std::size_t kMaxNfaStates = 100000;
    bool tooBig = false;
    auto build = [&](auto& self, const Node& node, std::int32_t next) -> std::int32_t {
        // Once the cap is passed, each call returns next at once, so the recursion unwinds quickly
        // and compile then fails.
        if (out.m_nfa.size() > kMaxNfaStates) {
            tooBig = true;
            return next;
        }
        switch (node.kind) {
        case Node::Kind::Digits:
            return add({ node.digits, next, -1 });
        case Node::Kind::Sequence:
            // Children are built last to first, so each child's first state becomes the
            // continuation of the child before it.
            for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
                next = self(self, *it, next);
            return next;
        case Node::Kind::Choice: {
            // Every branch except the last gets a split state (digits 0) that leads to the branch
            // (out) or to the remaining branches (out1). For "1|2|3" this gives split(1, split(2,
            // 3)).
            std::int32_t first = self(self, node.children.back(), next);
            for (auto it = node.children.rbegin() + 1; it != node.children.rend(); ++it)
                first = add({ 0, self(self, *it, next), first });
            return first;
        }
        case Node::Kind::Repeat: {
            const Node& body = node.children.front();
            std::int32_t current = next;
            if (node.max == kUnbounded) {
                // The loop state is added before its body so that the body can lead back to it.
                // Its out is patched afterwards and its out1 leaves to next. For "\d+" one copy of
                // \d is then put in front of the loop.
                const std::int32_t loop = add({ 0, -1, next });
                out.m_nfa[static_cast<std::size_t>(loop)].out = self(self, body, loop);
                current = loop;
            } else {
                // Each optional copy's split can skip straight to next. For {1,3}: opt2 =
                // split(body to next, next), opt1 = split(body to opt2, next), and one required
                // body leads to opt1.
                for (int i = node.min; i < node.max; ++i)
                    current = add({ 0, self(self, body, current), next });
            }
            for (int i = 0; i < node.min; ++i)
                current = self(self, body, current);
            return current;
        }
        }
        return next;
    };
    // The state returned by the outermost build is where matching begins.
    out.m_start = build(build, *tree, 0);
    if (tooBig)
        return std::nullopt;
    return out;
}

// Computes the closure over moves that take no digit. It follows out and out1 of each state whose
// digits is 0, and adds a state only if its bit was still clear. That check is what ends loops
// that read no digit, such as "(1?)*".
void DigitPattern::close(std::vector<std::uint64_t>& set) const
{
    m_stack.clear();
    for (std::size_t w = 0; w < set.size(); ++w) {
        for (std::uint64_t bits = set[w]; bits != 0; bits &= bits - 1)
            m_stack.push_back(static_cast<std::int32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))));
    }
    auto add = [&](std::int32_t s) {
        if (s < 0)
            return;
        std::uint64_t& word = set[static_cast<std::size_t>(s) / 64];
        const std::uint64_t bit = std::uint64_t { 1 } << (static_cast<std::size_t>(s) % 64);
        if ((word & bit) == 0) {
            word |= bit;
            m_stack.push_back(s);
        }
    };
    while (!m_stack.empty()) {
        const NfaState& state = m_nfa[static_cast<std::size_t>(m_stack.back())];
        m_stack.pop_back();
        if (state.digits == 0) {
            add(state.out);
            add(state.out1);
        }
    }
}

std::int32_t DigitPattern::stateOf(std::vector<std::uint64_t>& set) const
{
    close(set);
    // The closed bitset's raw bytes form the key, so equal sets map to the same id.
    std::string key(reinterpret_cast<const char*>(set.data()), set.size() * sizeof(std::uint64_t));
    if (const auto found = m_index.find(key); found != m_index.end())
        return found->second;
    DfaState state;
    state.nfa = set;
    std::fill(std::begin(state.next), std::end(state.next), kUnknown);
    // The set accepts when it contains NFA state 0.
    state.accepting = (set[0] & 1) != 0;
    m_dfa.push_back(std::move(state));
    const auto id = static_cast<std::int32_t>(m_dfa.size() - 1);
    m_index.emplace(std::move(key), id);
    return id;
}

std::int32_t DigitPattern::start() const
{
    // Clearing happens only here, before any id of a run is taken.
    if (m_dfa.size() >= kMaxDfaStates) {
        // Seldom: start over rather than grow without bound.
        m_dfa.clear();
        m_index.clear();
    }
    if (m_dfa.empty()) {
        std::vector<std::uint64_t> set((m_nfa.size() + 63) / 64);
        set[static_cast<std::size_t>(m_start) / 64] |= std::uint64_t { 1 } << (static_cast<std::size_t>(m_start) % 64);
        stateOf(set);
    }
    // The start set is always the first one added after the cache is emptied, so its id is 0.
    return 0;
}

std::int32_t DigitPattern::step(std::int32_t state, int digit) const
{
    const auto at = static_cast<std::size_t>(state);
    if (m_dfa[at].next[digit] != kUnknown)
        return m_dfa[at].next[digit];
    // The next set holds the out of every state in this one whose digit set contains digit.
    // Finding no such state gives kDead, which is cached as well.
    std::vector<std::uint64_t> set(m_dfa[at].nfa.size());
    bool any = false;
    for (std::size_t w = 0; w < set.size(); ++w) {
        for (std::uint64_t bits = m_dfa[at].nfa[w]; bits != 0; bits &= bits - 1) {
            const NfaState& s = m_nfa[w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))];
            if ((s.digits >> digit & 1) != 0) {
                set[static_cast<std::size_t>(s.out) / 64] |= std::uint64_t { 1 }
                    << (static_cast<std::size_t>(s.out) % 64);
                any = true;
            }
        }
    }
    const std::int32_t next = any ? stateOf(set) : kDead;
    // Indexed again because stateOf may have grown m_dfa.
    m_dfa[at].next[digit] = next;
    return next;
}

bool DigitPattern::run(std::string_view digits, bool whole) const
{
    std::int32_t state = start();
    for (const char c : digits) {
        // For a prefix match, the check comes before each digit, so the shortest accepting start
        // returns true. The check after the loop covers the whole string, and empty input returns
        // whether the start state accepts.
        if (!whole && m_dfa[static_cast<std::size_t>(state)].accepting)
            return true;
        if (c < '0' || c > '9')
            return false;
        state = step(state, c - '0');
        if (state == kDead)
            return false;
    }
    return m_dfa[static_cast<std::size_t>(state)].accepting;
}

bool DigitPattern::matches(std::string_view digits) const
{
    return run(digits, true);
}

bool DigitPattern::matchesStart(std::string_view digits) const
{
    return run(digits, false);
}

} // namespace qv::contacts
