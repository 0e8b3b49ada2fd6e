#pragma once

#include "welk-hl/span.h"
#include "welk-hl/vm/program.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// The engine's inner operations, shared by the scan loop, the rules and the pattern machine.
namespace welk::hl::detail {

inline bool is_blank(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
inline bool is_digit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}
inline std::uint8_t ascii_lower(std::uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c;
}
inline std::uint8_t at(std::string_view text, std::uint32_t i)
{
    return static_cast<std::uint8_t>(text[i]);
}
/// The position after the character starting at `p` (a lead byte and its continuation bytes),
/// never beyond `end`.
inline std::uint32_t next_char(std::string_view text, std::uint32_t p, std::uint32_t end)
{
    ++p;
    for (int i = 0; i < 3 && p < end && (at(text, p) & 0xC0) == 0x80; ++i)
        ++p;
    return p;
}

/// A styled range or an embedded-language range recorded by a pattern run.
struct Capture {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t name_start = 0;
    std::uint32_t name_end = 0;
    std::uint8_t embed_kind = 0;
    std::uint8_t embed_a = 0;
    std::uint8_t embed_b = 0;
    bool is_embed = false;
    std::uint8_t style = 0;
};

struct Backtrack {
    std::uint32_t position = 0;
    std::uint32_t region_end = 0;
    std::uint16_t offset = 0;
    std::uint8_t capture_count = 0;
};

/// The end of a run of one class's bytes found by an earlier repeat, so that a pattern tried
/// at every byte of a long run does not walk the run again each time.
struct ClassRunMemo {
    const char* text = nullptr;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint8_t cls = 255;
    /// The walk stopped at its limit rather than at a byte outside the class.
    bool at_limit = false;
};

/// Work areas of pattern runs, owned by one scan call and shared by nested runs above their
/// caller's backtrack base.
struct PatternScratch {
    static constexpr std::size_t max_captures = 16;
    static constexpr std::size_t max_backtrack = 32;
    /// Bytes a finder or a repeat may walk for one step of the budget.
    static constexpr std::uint32_t bytes_per_step = 16;
    std::array<Capture, max_captures> captures{};
    std::array<Backtrack, max_backtrack> backtrack{};
    std::array<ClassRunMemo, 8> class_runs{};
    /// The memo a run of a class not held yet replaces next.
    std::uint8_t next_class_run = 0;
    /// Instructions left to the current outermost run; a run that uses them up fails, so no
    /// pattern can loop for ever.
    std::uint32_t steps_left = 0;
    /// Instructions left to all pattern runs of the scan (64 per byte of its text, plus a
    /// start); bytes searched by the finders are charged too, so no grammar can make a scan
    /// take more than linear time. Once spent, patterns stop matching.
    std::uint64_t scan_steps_left = 0;
    /// Work done so far by the scan: pattern instructions, bytes walked by finders and repeats
    /// (one step per `bytes_per_step`) and steps of the scan loop. Lines are bounded by it.
    std::uint64_t work = 0;

    /// Starts an outermost run: its share of what the scan has left.
    void begin_run()
    {
        steps_left = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(pattern_step_budget_of_run, scan_steps_left));
        m_run_steps = steps_left;
    }
    /// Ends an outermost run: what it used is gone from the scan's budget.
    void end_run()
    {
        scan_steps_left -= m_run_steps - steps_left;
        work += m_run_steps - steps_left;
    }
    /// Charges bytes searched by a finder.
    void charge_bytes(std::uint64_t bytes)
    {
        const std::uint64_t cost = bytes / bytes_per_step;
        steps_left = cost >= steps_left ? 0 : static_cast<std::uint32_t>(steps_left - cost);
    }
    /// How far from `p` (towards `z`) a walk may go on what the run has left: a walk cut short
    /// spends the rest, so the run fails instead of working past its budget.
    std::uint32_t walk_limit(std::uint32_t p, std::uint32_t z) const
    {
        const std::uint64_t reach = (std::uint64_t{steps_left} + 1) * bytes_per_step;
        return z <= p || z - p <= reach ? z : static_cast<std::uint32_t>(p + reach);
    }

    static constexpr std::uint32_t pattern_step_budget_of_run = 100000;

private:
    std::uint32_t m_run_steps = 0;
};

/// Work done by the scans of this thread since it started (engine steps as `PatternScratch`
/// counts them, nested runs included): a deterministic measure of how much a text cost.
std::uint64_t& thread_scan_work();

/// The host's situation when a pattern rule runs, so that an embedded region it opens can be
/// resumed at a later line.
struct HostContext {
    std::span<const std::uint8_t> stack;
    std::uint8_t mode = 0;
    Action action;
};

struct MatchResult {
    bool matched = false;
    std::uint32_t end = 0;
};

MatchResult pattern_match(std::string_view text, std::uint32_t p, std::uint32_t z,
                          std::uint16_t start, const HighlightProgram& program,
                          const SpanWriter* writer, const HostContext* host,
                          PatternScratch& scratch, std::size_t backtrack_base);

/// Runs a pattern as an outermost run without a writer (suffix and context patterns).
MatchResult pattern_test(std::string_view text, std::uint32_t p, std::uint16_t start,
                         const HighlightProgram& program, PatternScratch& scratch);

void scan(std::string_view text, std::uint32_t from, const HighlightProgram& program,
          std::uint8_t start_mode, std::uint8_t mode, std::span<const std::uint8_t> stack,
          bool line_start, bool checkpoint_at_start, const SpanWriter& writer);

void highlight_line(std::string_view text, const HighlightProgram& program, std::uint8_t start_mode,
                    const SpanWriter& writer);

/// What an embedded range is highlighted with.
struct NestedLanguage {
    const CompiledLanguage* language = nullptr;
    const HighlightProgram* same_program = nullptr;
    std::uint8_t mode = 0;
};

void nested_run(const SpanWriter& writer, std::string_view text, std::uint32_t start,
                std::uint32_t end, NestedLanguage language, std::uint8_t style,
                const EmbeddedRegion* record, bool continuation);

// Lexical scanners.
std::uint32_t number_end(std::string_view text, std::uint32_t end, std::uint32_t p);
std::uint32_t escape_end(std::string_view text, std::uint32_t end, std::uint32_t b,
                         std::uint8_t flags);
std::uint32_t quoted_simple_end(std::string_view text, std::uint32_t end, std::uint32_t p,
                                std::uint8_t quote, bool multi_line);
std::uint32_t quoted_scan(std::string_view text, std::uint32_t end, std::uint32_t a,
                          std::uint32_t i, const QuotedRule& rule, const SpanWriter& writer);
std::uint32_t nested_comment_end(std::string_view text, std::uint32_t end, std::uint32_t u,
                                 std::string_view open, std::string_view close);
bool starts_with_at(std::string_view text, std::uint32_t end, std::uint32_t p,
                    std::string_view bytes, bool fold);

struct Found {
    bool found = false;
    std::uint32_t position = 0;
};
Found find_literal(std::string_view text, std::uint32_t from, std::uint32_t to,
                   std::string_view needle, bool fold, const ClassSet* follow);
struct LineRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};
LineRange find_fence_close(std::string_view text, std::uint32_t from, std::uint32_t to,
                           std::uint8_t fence, std::uint32_t count, std::uint32_t indent);
LineRange find_heredoc_end(std::string_view text, std::uint32_t from, std::uint32_t to,
                           std::string_view tag, std::uint8_t flags);

/// A rule trial's answer.
struct RuleResult {
    bool matched = false;
    std::uint32_t end = 0;
    Action action;
};

/// What the rules need of the running scan.
struct RuleContext {
    std::string_view text;
    std::uint32_t end = 0;
    bool line_start = false;
    std::uint8_t mode = 0;
    std::span<const std::uint8_t> stack;
    const HighlightProgram& program;
    const SpanWriter& writer;
    PatternScratch& scratch;
};

RuleResult run_rule(const RuleContext& context, std::uint32_t p, std::uint8_t rule_index);
RuleResult run_word_rule(const RuleContext& context, std::uint32_t p, const WordRule& rule);
/// The short form of a word rule; answers the word's end.
std::uint32_t run_word_fast(const RuleContext& context, std::uint32_t p, const WordRule& rule,
                            Action& special);
/// Continues a quoted string whose opening quote is at `p`; answers its end.
std::uint32_t continue_quoted(const RuleContext& context, std::uint32_t p, const QuotedRule& rule);

} // namespace welk::hl::detail
