/*
 * Searches text with a DFA that is built from an NFA while the search runs. RuleMatcher compiles
 * the patterns once, and its first search creates a cache that later searches share under a lock.
 * Each byte asks Dfa for a transition, which is read from the cache or worked out by deciding
 * assertions, stepping the NFA states and interning the resulting set. A match is reported one
 * symbol late, because "$" and "\b" depend on what follows. When the cache outgrows its limit it
 * is emptied and only the current state is carried over.
 */
#include "quorv-syntax/runtime/regex.h"

#include "quorv-syntax/runtime/regex_internal.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace quorv::syntax {
namespace detail {
namespace {

// Context of a position, from the byte before it.
constexpr std::uint8_t after_word = 1;
constexpr std::uint8_t after_newline = 2;
// The three flags fit in the values 0 to 7, which index the start states directly.
constexpr std::uint8_t at_text_start = 4;

constexpr std::int32_t unknown = -1;
constexpr std::int32_t dead = -2;
// Has the same value as `unknown` but is stored in `match`, not `next`. Whether a transition has
// been computed is told by `next` alone.
constexpr std::int32_t no_match = -1;

std::uint8_t context_after(unsigned char b)
{
    return static_cast<std::uint8_t>((is_word_byte(b) ? after_word : 0) |
                                     (b == '\n' ? after_newline : 0));
}

} // namespace

/// One DFA state: the NFA states live at a position (assertions still undecided), and the
/// context of the byte before it. Transitions are filled on first use.
struct DfaState {
    // In priority order for LeftmostFirst, sorted by number for AllMatches.
    std::vector<std::uint32_t> members;
    // Zero when no member is an assertion, since nothing would read it.
    std::uint8_t context = 0;
    /// Per byte class, plus one for the end of input: the next state and the pattern that
    /// matches ending at this state's position when that symbol follows.
    std::vector<std::int32_t> next;
    std::vector<std::int32_t> match;
};

struct DfaCache {
    std::vector<DfaState> states;
    // Maps the bytes of the member list plus the context byte to the state's number.
    std::unordered_map<std::string, std::int32_t> index;
    std::array<std::int32_t, 8> starts{};
    // An estimate added up as states are interned, not a measured size.
    std::size_t bytes = 0;
    /// Scratch for closures.
    std::vector<std::uint32_t> stack;
    // A state counts as seen when its entry equals `generation`, so a new walk only raises the
    // counter instead of clearing the list.
    std::vector<std::uint32_t> seen_generation;
    std::uint32_t generation = 0;
    std::vector<std::uint32_t> closed;
    /// NFA states visited while building DFA states and transitions, over the cache's life:
    /// the work a search costs beyond its bytes.
    std::uint64_t work = 0;

    explicit DfaCache(const Nfa& nfa)
        : seen_generation(nfa.states.size(), 0)
    {
        // Needed because zero, the default, would be a valid state number.
        starts.fill(unknown);
    }

    // Leaves `work` alone: a search charges the difference between two readings, which would wrap
    // if the counter went back. All state numbers handed out before are void afterwards.
    void clear()
    {
        states.clear();
        index.clear();
        starts.fill(unknown);
        bytes = 0;
    }
};

namespace {

class Dfa {
public:
    Dfa(const Nfa& nfa, DfaCache& cache)
        : m_nfa(nfa)
        , m_cache(cache)
        , m_symbols(nfa.class_count + 1)
    {
    }

    std::size_t end_symbol() const { return m_nfa.class_count; }
    std::size_t symbol_of(unsigned char b) const { return m_nfa.byte_class[b]; }

    std::int32_t start_state(std::uint8_t context)
    {
        std::int32_t& start = m_cache.starts[context];
        if (start == unknown) {
            // The reference `start` stays valid across this call, because interning grows the
            // state list but not the fixed array of starts.
            const std::uint32_t roots[] = {m_nfa.start};
            start = intern(epsilon_closure(roots), context);
        }
        return start;
    }

    /// Keeps the cache within its limit, carrying `current` over a reset.
    std::int32_t make_room(std::int32_t current)
    {
        if (m_cache.bytes <= RuleMatcher::cache_limit)
            return current;
        // The state is moved out before the cache is emptied and then interned afresh, so the
        // caller must go on with the returned number. The check comes before a step, so one step
        // may still take the cache past its limit.
        DfaState kept = std::move(m_cache.states[static_cast<std::size_t>(current)]);
        m_cache.clear();
        return intern(std::move(kept.members), kept.context);
    }

    std::pair<std::int32_t, std::int32_t> transition(std::int32_t from, std::size_t symbol)
    {
        {
            const DfaState& state = m_cache.states[static_cast<std::size_t>(from)];
            if (state.next[symbol] != unknown)
                return {state.next[symbol], state.match[symbol]};
        }
        const DfaState& state = m_cache.states[static_cast<std::size_t>(from)];
        const bool at_end = symbol == end_symbol();
        // One byte stands for its whole class. At the end of input the zero is only a filler, as
        // `at_end` is tested before the byte is used.
        const unsigned char byte = at_end ? 0 : m_nfa.class_byte[symbol];
        const std::vector<std::uint32_t> resolved = resolve(state, at_end, byte);

        std::int32_t match = no_match;
        std::vector<std::uint32_t> stepped;
        // For "a|ab" on "ab", the state after "a" holds the match ahead of the thread waiting for
        // "b". LeftmostFirst stops at the match and drops that thread, so the result is "a";
        // AllMatches keeps it and goes on to "ab".
        for (std::uint32_t id : resolved) {
            const NfaState& s = m_nfa.states[id];
            if (s.kind == NfaState::Kind::Match) {
                const auto pattern = static_cast<std::int32_t>(s.other);
                if (m_nfa.semantics == MatchSemantics::LeftmostFirst) {
                    // Threads of lower priority than a match can never win.
                    match = pattern;
                    break;
                }
                // The lowest pattern number wins whatever order the members come in.
                if (match == no_match || pattern < match)
                    match = pattern;
            } else if (!at_end && byte_set_has(m_nfa.sets[s.other], byte)) {
                stepped.push_back(s.next);
            }
        }
        std::int32_t next = dead;
        if (!at_end && !stepped.empty()) {
            std::vector<std::uint32_t> members = epsilon_closure(stepped);
            if (!members.empty())
                next = intern(std::move(members), context_after(byte));
        }
        // Looked up again because interning may have grown the vector and left the earlier
        // reference dangling.
        DfaState& updated = m_cache.states[static_cast<std::size_t>(from)];
        updated.next[symbol] = next;
        updated.match[symbol] = match;
        return {next, match};
    }

private:
    // Judges an assertion between two bytes: the one before comes from `context`, the one after is
    // `byte`. At the end of input after a letter, the word flags are true and false, so a word
    // boundary holds.
    bool look_holds(Look look, std::uint8_t context, bool at_end, unsigned char byte) const
    {
        const bool word_before = (context & after_word) != 0;
        const bool word_after = !at_end && is_word_byte(byte);
        switch (look) {
        case Look::StartText:
            return (context & at_text_start) != 0;
        case Look::StartLine:
            return (context & (at_text_start | after_newline)) != 0;
        case Look::EndText:
            return at_end;
        case Look::EndLine:
            return at_end || byte == '\n';
        case Look::WordBoundary:
            return word_before != word_after;
        case Look::NotWordBoundary:
            return word_before == word_after;
        }
        return false;
    }

    // The first visit wins, which keeps a state at its place of highest priority.
    bool mark_seen(std::uint32_t id)
    {
        std::uint32_t& seen = m_cache.seen_generation[id];
        if (seen == m_cache.generation)
            return false;
        seen = m_cache.generation;
        return true;
    }

    void next_generation()
    {
        // After the counter wraps, old marks could equal a new generation, so they are wiped.
        // Counting restarts at 1 because 0 means not seen.
        if (++m_cache.generation == 0) {
            std::fill(m_cache.seen_generation.begin(), m_cache.seen_generation.end(), 0);
            m_cache.generation = 1;
        }
    }

    /// Follows empty transitions in priority order and stops at byte consumers, matches and
    /// assertions (decided once the next byte is known). With `decide` the assertions are
    /// decided for that context and byte and followed when they hold.
    template <typename Decide>
    void follow(std::uint32_t root, Decide&& decide, std::vector<std::uint32_t>& out)
    {
        std::vector<std::uint32_t>& stack = m_cache.stack;
        stack.clear();
        stack.push_back(root);
        while (!stack.empty()) {
            const std::uint32_t id = stack.back();
            stack.pop_back();
            // Counted before the check for repeats, so repeated visits are charged as well.
            ++m_cache.work;
            if (!mark_seen(id))
                continue;
            const NfaState& s = m_nfa.states[id];
            switch (s.kind) {
            case NfaState::Kind::Epsilon:
                stack.push_back(s.next);
                break;
            case NfaState::Kind::Split:
                // The stack gives back the last entry first, so the preferred branch `next` is
                // pushed last.
                stack.push_back(s.other);
                stack.push_back(s.next);
                break;
            case NfaState::Kind::Look: {
                // Negative keeps the assertion undecided in the output, positive follows it, and
                // zero drops the thread.
                const int verdict = decide(s.look);
                if (verdict < 0)
                    out.push_back(id);
                else if (verdict > 0)
                    stack.push_back(s.next);
                break;
            }
            case NfaState::Kind::Bytes:
            case NfaState::Kind::Match:
                out.push_back(id);
                break;
            }
        }
    }

    std::vector<std::uint32_t> epsilon_closure(std::span<const std::uint32_t> roots)
    {
        // One generation covers all the roots, so a state reachable from several of them is listed
        // once, under the earliest.
        next_generation();
        std::vector<std::uint32_t> out;
        for (std::uint32_t root : roots)
            follow(
                root, [](Look) { return -1; }, out);
        // Order carries no meaning here, and sorting gives equal sets the same key, so they share
        // one DFA state. Under LeftmostFirst the order is the priority and must stay.
        if (m_nfa.semantics == MatchSemantics::AllMatches)
            std::sort(out.begin(), out.end());
        return out;
    }

    std::vector<std::uint32_t> resolve(const DfaState& state, bool at_end, unsigned char byte)
    {
        next_generation();
        std::vector<std::uint32_t> out;
        for (std::uint32_t member : state.members) {
            ++m_cache.work;
            const NfaState& s = m_nfa.states[member];
            if (s.kind != NfaState::Kind::Look) {
                if (mark_seen(member))
                    out.push_back(member);
                continue;
            }
            if (!mark_seen(member) || !look_holds(s.look, state.context, at_end, byte))
                continue;
            // Assertions met on the way stand at the same position, so the same context and byte
            // decide them at once. The result therefore holds only byte consumers and matches,
            // which `transition` relies on when it reads `other` as a set number.
            follow(
                s.next,
                [&](Look look) { return look_holds(look, state.context, at_end, byte) ? 1 : 0; },
                out);
        }
        return out;
    }

    std::int32_t intern(std::vector<std::uint32_t> members, std::uint8_t context)
    {
        const bool has_look = std::any_of(members.begin(), members.end(), [&](std::uint32_t id) {
            return m_nfa.states[id].kind == NfaState::Kind::Look;
        });
        // Lets states that differ only in the byte before them merge when no assertion could tell
        // them apart.
        if (!has_look)
            context = 0;
        m_cache.work += members.size();
        std::string key(members.size() * sizeof(std::uint32_t) + 1, '\0');
        std::memcpy(key.data(), members.data(), members.size() * sizeof(std::uint32_t));
        key.back() = static_cast<char>(context);
        const auto found = m_cache.index.find(key);
        if (found != m_cache.index.end())
            return found->second;
        const auto id = static_cast<std::int32_t>(m_cache.states.size());
        // Counts the key twice, for the index and the member list, then both tables and a flat
        // 128. Three members and ten symbols give 26 + 80 + 128 = 234.
        m_cache.bytes += 2 * key.size() + m_symbols * 2 * sizeof(std::int32_t) + 128;
        m_cache.states.push_back(DfaState{std::move(members), context,
                                          std::vector<std::int32_t>(m_symbols, unknown),
                                          std::vector<std::int32_t>(m_symbols, no_match)});
        m_cache.index.emplace(std::move(key), id);
        return id;
    }

    const Nfa& m_nfa;
    DfaCache& m_cache;
    std::size_t m_symbols;
};

} // namespace
} // namespace detail

RuleMatcher::RuleMatcher(std::unique_ptr<detail::Nfa> nfa)
    : m_nfa(std::move(nfa))
{
}

RuleMatcher::~RuleMatcher() = default;

// Only the NFA is built here, so a bad pattern fails now, while DFA states are made during
// searches.
Result<std::unique_ptr<RuleMatcher>> RuleMatcher::build(std::span<const std::string> patterns,
                                                        MatchSemantics semantics)
{
    QUORV_TRY(std::unique_ptr<detail::Nfa> nfa, detail::compile_nfa(patterns, semantics));
    return std::make_unique<RuleMatcher>(std::move(nfa));
}

std::size_t RuleMatcher::pattern_count() const
{
    return m_nfa->patterns;
}

// Finds a match that begins exactly at `start` and returns its end and pattern. No result may also
// mean that `steps` ran out, in which case it is zero on return.
std::optional<RegexMatch> RuleMatcher::search_anchored(std::string_view haystack, std::size_t start,
                                                       std::size_t end, std::uint64_t& steps) const
{
    if (steps == 0 || start > end || end > haystack.size())
        return std::nullopt;
    // A search changes the cache although the method is const, so searches on the same matcher run
    // one after another.
    std::lock_guard lock(m_mutex);
    if (!m_cache)
        m_cache = std::make_unique<detail::DfaCache>(*m_nfa);
    detail::Dfa dfa(*m_nfa, *m_cache);
    // Taken from the real byte before `start`, so "^" and "\b" respect the text in front of the
    // searched range.
    const std::uint8_t context =
        start == 0 ? detail::at_text_start
                   : detail::context_after(static_cast<unsigned char>(haystack[start - 1]));
    // Bytes cost a step each and building automaton states costs the NFA states visited, so
    // a pattern whose automaton keeps overflowing the cache cannot make a walk slow.
    const auto charge = [&](std::uint64_t work_before) {
        // Stops at zero instead of wrapping when building states cost more than what was left.
        const std::uint64_t cost = m_cache->work - work_before;
        steps = cost >= steps ? 0 : steps - cost;
    };
    std::uint64_t work_before = m_cache->work;
    std::int32_t state = dfa.start_state(context);
    charge(work_before);
    std::optional<RegexMatch> last;
    // A later match replaces an earlier one, so the last one noted before the walk dies is the
    // result.
    const auto note = [&](std::int32_t match, std::size_t at) {
        if (match != detail::no_match)
            last = RegexMatch{at, static_cast<std::size_t>(match)};
    };
    for (std::size_t at = start; at < end; ++at) {
        // Running out discards a match already noted, because a longer one might have followed.
        if (steps == 0)
            return std::nullopt;
        --steps;
        work_before = m_cache->work;
        state = dfa.make_room(state);
        const auto [next, match] =
            dfa.transition(state, dfa.symbol_of(static_cast<unsigned char>(haystack[at])));
        charge(work_before);
        // Must come before the test for a dead state: with "ab" on "abc", the step on "c" leads
        // nowhere but reports the match that ends at 2.
        note(match, at);
        if (next == detail::dead)
            return last;
        state = next;
    }
    // One more look at what follows, so "$" and "\b" at the end see it.
    work_before = m_cache->work;
    state = dfa.make_room(state);
    // If the text goes on past `end`, the real next byte is looked at but not consumed, so an
    // end-of-text assertion holds only at the true end of the haystack.
    const std::size_t symbol = end < haystack.size()
                                   ? dfa.symbol_of(static_cast<unsigned char>(haystack[end]))
                                   : dfa.end_symbol();
    note(dfa.transition(state, symbol).second, end);
    charge(work_before);
    return last;
}

std::uint64_t RuleMatcher::work_done() const
{
    std::lock_guard lock(m_mutex);
    // Zero until the first search has created the cache.
    return m_cache ? m_cache->work : 0;
}

} // namespace quorv::syntax
