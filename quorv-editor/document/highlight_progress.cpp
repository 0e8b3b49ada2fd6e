/*
 * Brings a document's highlighting up to a requested line, and reads tokens or line flags from the
 * result. highlight_run_to_line either continues from the lines already highlighted or, for a far
 * line, highlights a small island around it; both scan text into a HighlightInput and hand it to
 * the cache. HighlightProgress supplies the language, its line rules, the cache and an optional
 * link. The entry points that take a HighlightProgress reload a changed grammar before they fetch
 * the cache, and tokens and flags are read only while the link, if there is one, is in step.
 */
#include "quorv-editor/document/highlight_progress.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>

namespace quorv::editor {

namespace {

/// Text within this distance of the highlighted lines is highlighted on from them; farther
/// lines get an island. It is also the byte budget of every scan.
constexpr std::uint64_t head_bytes = 524'288;
// When the cache has kept lines, a single run aims at most this many lines past the valid end.
constexpr std::uint64_t kept_step_lines = 128;
constexpr std::uint64_t look_ahead_kept = 17;
constexpr std::uint64_t look_ahead = 129;
constexpr std::uint64_t extension_bytes = 256;
constexpr std::uint64_t extension_lines = 256;
// Tried from the largest down. The list has to end in 1, the only span for which jump_to_line
// accepts a scan cut short, and no span may be 0 because lines are divided by it.
constexpr std::array<std::uint64_t, 7> island_spans{96, 48, 24, 12, 6, 3, 1};

/// The budget of `highlight_advance_to_line` in nanoseconds; negative: none.
std::atomic<std::int64_t> call_budget_ns{-1};

// For these languages a continuing scan asks for all lines to the end of the text, though its byte
// budget can still end it sooner.
bool scans_whole_text(std::string_view language)
{
    return language == "ruby" || language == "elixir";
}

// Compares against the maximum minus b, so the test itself cannot wrap around.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// A line past the end is taken as the last line, so the result is that line's start and not the
// length of the text.
std::uint64_t rope_line_byte(const core::Rope& rope, std::uint64_t line)
{
    return rope.line_to_byte(LineIndex(std::min<std::uint64_t>(line, rope.len_lines() - 1)))
        .value();
}

// The first line in [low, high) that starts more than `offset` bytes into the rope; high when
// none does. Line starts grow with the line, so it is the line after the one holding `offset`.
std::uint64_t rope_first_line_after(const core::Rope& rope, std::uint64_t low, std::uint64_t high,
                                    std::uint64_t offset)
{
    const std::uint64_t after = offset >= rope.len_bytes().value()
                                    ? rope.len_lines()
                                    : rope.byte_to_line(ByteOffset(offset)).value() + 1;
    return std::min(std::max(after, low), high);
}

// Where one continuing scan ends: past the step's target by a look-ahead, then on to lines
// that start close behind.
std::uint64_t continuing_scan_end(const core::DocText& text, std::uint64_t target, bool kept)
{
    const std::uint64_t count = core::text_len_lines(text);
    std::uint64_t end =
        std::min(count, add_saturating(target, kept ? look_ahead_kept : look_ahead));
    if (const core::Rope* rope = text.find_rope()) {
        if (end > 0)
            end = rope_first_line_after(*rope, end, count,
                                        rope_line_byte(*rope, end - 1) + extension_bytes);
        return end;
    }
    // Without a rope there are no byte positions to measure with, so a fixed number of lines is
    // added instead.
    return std::min(count, add_saturating(end, extension_lines));
}

// Runs the cache forward in steps until its main part covers `line`, the deadline passes or a run
// gets nowhere. The valid end and resume line are read anew for each step because the previous run
// moved them.
void continue_to_line(HighlightCacheAccess& cache, const HighlightProgress& language,
                      const core::DocText& text, std::uint64_t line,
                      std::optional<HighlightDeadline> deadline)
{
    const core::Rope* rope = text.find_rope();
    const std::uint64_t count = core::text_len_lines(text);
    HighlightInput input;
    // Every call makes one run at least, so slices of a budget always move on.
    bool ran = false;
    while (!cache.main_covers(LineIndex(line))) {
        if (ran && deadline && std::chrono::steady_clock::now() >= *deadline)
            return;
        ran = true;
        const std::uint64_t old_end = cache.valid_end();
        const std::uint64_t first = cache.resume_line().value();
        const bool kept = cache.has_kept_lines();
        std::uint64_t target = line;
        if (kept && line > add_saturating(old_end, kept_step_lines))
            target = old_end + kept_step_lines;
        const std::uint64_t end = scans_whole_text(language.language_id())
                                      ? count
                                      : continuing_scan_end(text, target, kept);
        // The lines being highlighted again do not eat into the budget of the new ones.
        std::uint64_t budget = head_bytes;
        if (rope != nullptr && old_end > first)
            budget = add_saturating(budget,
                                    rope_line_byte(*rope, old_end) - rope_line_byte(*rope, first));
        hl_scan_lines(input, text, LineIndex(first), LineIndex(end), language.line_rules(), budget);
        // A run that does not move the valid end has to stop the loop, or the same step would
        // repeat forever.
        if (!cache.run(input, LineIndex(target), deadline) || cache.valid_end() <= old_end)
            return;
    }
}

// Highlights a block around a far line without the text before it, trying smaller blocks until one
// fits the byte budget and the cache accepts it.
void jump_to_line(HighlightCacheAccess& cache, const HighlightProgress& language,
                  const core::DocText& text, std::uint64_t line)
{
    const std::uint64_t count = core::text_len_lines(text);
    HighlightInput input;
    for (std::uint64_t span : island_spans) {
        const std::uint64_t at = line - line % span;
        const std::uint64_t low = at >= span ? at - span : 0;
        const std::uint64_t high = std::min(count, add_saturating(at, span));
        const std::uint64_t appended = hl_scan_lines(input, text, LineIndex(low), LineIndex(high),
                                                     language.line_rules(), head_bytes);
        // Fewer lines than asked for means the budget ran out, perhaps before the wanted line. At
        // span 1 there is nothing smaller left, so a short scan is used as it is.
        if (appended < high - low && span > 1)
            continue;
        if (cache.start_island(input, LineIndex(at)))
            return;
    }
}

// The first line below min(line count, limit) that starts past the head of a rope text, or
// that bound.
std::uint64_t rope_head_end(const core::Rope& rope, std::uint64_t limit)
{
    const std::uint64_t bound = std::min<std::uint64_t>(rope.len_lines(), limit);
    return rope_first_line_after(rope, 0, bound, head_bytes);
}

bool link_usable(const std::optional<HighlightLink>& link)
{
    return !link || link->in_step();
}

// Clears `out` first, so a line past the end, an absent cache or a link out of step leaves an
// empty list and not the tokens of an earlier call.
void rope_line_tokens(HighlightProgress& state, const core::DocText& text, std::uint64_t line,
                      std::vector<HighlightToken>& out)
{
    out.clear();
    const std::uint64_t count = core::text_len_lines(text);
    if (line >= count)
        return;
    state.reload_grammar_if_changed();
    if (HighlightCacheAccess* cache = state.find_cache())
        highlight_run_to_line(*cache, state, text, LineIndex(line));
    const HighlightCacheAccess* cache = state.find_cache();
    if (cache != nullptr && link_usable(state.link()))
        cache->line_tokens(LineIndex(line), out, TokenMode::Paint);
}

} // namespace

// Gives null when the document has no highlighter or has one of another type; the functions here
// that take a state pointer accept that null.
HighlightProgress* find_highlight_progress(core::Document& doc)
{
    return dynamic_cast<HighlightProgress*>(doc.highlighter.get());
}

const HighlightProgress* find_highlight_progress(const core::Document& doc)
{
    return dynamic_cast<const HighlightProgress*>(doc.highlighter.get());
}

void set_highlight_call_budget(std::optional<std::chrono::steady_clock::duration> budget)
{
    // Relaxed order is enough because the number stands alone: no other data is published through
    // it.
    call_budget_ns.store(budget ? std::chrono::nanoseconds(*budget).count() : -1,
                         std::memory_order_relaxed);
}

bool highlight_advance_to_line(HighlightProgress* state, const core::DocText& text, LineIndex line)
{
    const std::int64_t budget = call_budget_ns.load(std::memory_order_relaxed);
    return highlight_advance_to_line_within(
        state, text, line,
        budget < 0
            ? std::nullopt
            : std::optional<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(budget)));
}

// Returns false while work remains, so that the caller can ask again, and true when there is
// nothing to wait for, which includes a null state.
bool highlight_advance_to_line_within(HighlightProgress* state, const core::DocText& text,
                                      LineIndex line,
                                      std::optional<std::chrono::steady_clock::duration> budget)
{
    if (state == nullptr)
        return true;
    state->reload_grammar_if_changed();
    if (HighlightCacheAccess* cache = state->find_cache()) {
        const std::uint64_t last = core::text_len_lines(text) - 1;
        // A line past the end asks for the last line, since highlight_run_to_line would ignore it.
        const LineIndex target(std::min<std::uint64_t>(line.value(), last));
        std::optional<HighlightDeadline> deadline;
        if (budget)
            deadline = std::chrono::steady_clock::now() + *budget;
        highlight_run_to_line(*cache, *state, text, target, deadline);
        // A line outside the main part still counts as reached if it has a flag. Without a
        // deadline this check is skipped, so a run that stopped for another reason does not make
        // the caller ask again.
        if (deadline && !cache->main_covers(target) && !cache->line_flag(target).has_value())
            return false;
    }
    const std::optional<HighlightLink> link = state->link();
    if (!link)
        return true;
    return !link->stale && link->pending == 0;
}

void highlight_run_to_line(HighlightCacheAccess& cache, const HighlightProgress& language,
                           const core::DocText& text, LineIndex line,
                           std::optional<HighlightDeadline> deadline)
{
    const std::uint64_t target = line.value();
    if (target >= core::text_len_lines(text) || cache.main_covers(line))
        return;
    bool continuing = false;
    if (const core::Rope* rope = text.find_rope()) {
        const std::uint64_t start = rope_line_byte(*rope, target);
        const std::optional<LineIndex> last = cache.last_highlighted_line();
        // With nothing highlighted, a line starting at byte 500,000 is reached from the top and
        // one at 600,000 gets an island. Once the last highlighted line starts at 200,000, the
        // reach grows to 724,288 and the second line is continued to as well.
        const std::uint64_t reach =
            last ? add_saturating(rope_line_byte(*rope, last->value()), head_bytes) : head_bytes;
        continuing = start <= reach;
    }
    if (continuing)
        continue_to_line(cache, language, text, target, deadline);
    else
        jump_to_line(cache, language, text, target);
}

void highlight_prefetch_head(HighlightCacheAccess& cache, const HighlightProgress& language,
                             const core::DocText& text, LineIndex line, std::uint64_t limit)
{
    const core::Rope* rope = text.find_rope();
    if (rope == nullptr)
        return;
    // Works only when the wanted line is itself in the head; it then runs to the head's last line
    // below `limit`, so later requests there find their lines done.
    const std::uint64_t end = rope_head_end(*rope, limit);
    if (line.value() < end)
        highlight_run_to_line(cache, language, text, LineIndex(end - 1));
}

bool highlight_line_flag(HighlightProgress* state, const core::DocText& text, LineIndex line)
{
    if (state == nullptr)
        return false;
    if (const HighlightCacheAccess* cache = state->find_cache();
        cache != nullptr && link_usable(state->link()) && !cache->line_flag(line))
        highlight_advance_to_line(state, text, line);
    // The cache is fetched and the link checked again because advancing may have reloaded the
    // grammar or changed either one. A flag that is still unknown reads as false.
    const HighlightCacheAccess* cache = state->find_cache();
    if (cache == nullptr || !link_usable(state->link()))
        return false;
    return cache->line_flag(line).value_or(false);
}

std::vector<std::vector<HighlightToken>> highlight_text_lines(const core::Rope& text,
                                                              const HighlighterMaker& make,
                                                              std::span<const std::uint64_t> lines)
{
    // Sized up front, so there is one list per requested line, in the same order, even when no
    // highlighter can be made.
    std::vector<std::vector<HighlightToken>> result(lines.size());
    if (lines.empty())
        return result;
    std::unique_ptr<HighlightProgress> state = make();
    if (!state)
        return result;
    const core::DocText doc_text(text);
    state->reload_grammar_if_changed();
    if (HighlightCacheAccess* cache = state->find_cache()) {
        const std::uint64_t end = rope_head_end(text, add_saturating(lines.back(), 1));
        if (end > 0)
            highlight_run_to_line(*cache, *state, doc_text, LineIndex(end - 1));
    }
    for (std::size_t k = 0; k < lines.size(); ++k)
        rope_line_tokens(*state, doc_text, lines[k], result[k]);
    return result;
}

} // namespace quorv::editor
