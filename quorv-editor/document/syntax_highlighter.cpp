/*
 * Feeds the editor's highlight input to the syntax scanner and reads the results back from one
 * cache. Two paths fill that cache: run extends the main line cache from a line whose entry state
 * is known, and start_island scans a separate window from a blank state. Both rebuild the shared
 * batch through fill_batch first. The methods that read or fill the cache dereference it
 * unchecked, so find_cache hands out that interface only while a cache exists.
 */
#include "quorv-editor/document/syntax_highlighter.h"

#include <algorithm>

namespace quorv::editor {

namespace {

// Lines this close to the end of a batch may still change with text the batch left out, so a
// continuing run does not store them unless the batch reaches the end of the text.
constexpr std::uint64_t tail_bytes = 256;

// Paint leaves the switch and shares the final return, so a value outside the listed cases also
// reads as Paint.
syntax::TokenReadMode read_mode(TokenMode mode)
{
    switch (mode) {
    case TokenMode::Words:
        return syntax::TokenReadMode::Words;
    case TokenMode::Brackets:
        return syntax::TokenReadMode::Literals;
    case TokenMode::Paint:
        break;
    }
    return syntax::TokenReadMode::Paint;
}

// Where a continuing run over the batch stops: past the target, and on through the lines that
// start well before the batch's end; every line when the batch reaches the end of the text.
std::uint64_t run_stop(const syntax::LineBatch& batch, std::uint64_t target)
{
    // One past the batch's last line; the returned stop is exclusive in the same way.
    const std::uint64_t end = batch.first_line + batch.lines.size();
    // Only the text's last line is handed over without a following line feed.
    if (batch.lines.empty() || batch.lines.back().end == batch.text.size())
        return end;
    const std::uint64_t last_start = batch.lines.back().start;
    const std::uint64_t limit = last_start > tail_bytes ? last_start - tail_bytes : 0;
    // Finds the first line that starts after the limit; the lines before it are far enough from
    // the end to store. With starts 0, 300, 700, 900 and 1000 the limit is 744, so this is the
    // fourth line and back is first_line + 3.
    const auto after =
        std::upper_bound(batch.lines.begin(), batch.lines.end(), limit,
                         [](std::uint64_t at, const syntax::BatchLine& l) { return at < l.start; });
    const std::uint64_t back =
        batch.first_line + static_cast<std::uint64_t>(after - batch.lines.begin());
    // The extra one makes the target line itself part of the run, and a target beyond the batch is
    // held to its end.
    const std::uint64_t past_target = target < end ? target + 1 : end;
    return std::max(past_target, back);
}

} // namespace

SyntaxHighlighter::SyntaxHighlighter(const syntax::LanguageDef& language)
    : m_state(syntax::new_document_highlighter(language))
{
}

bool SyntaxHighlighter::has_cache() const
{
    return m_state.cache.has_value();
}

void SyntaxHighlighter::invalidate_from_line(LineIndex first_changed, LineIndex restart,
                                             std::optional<core::HighlightSpan> span)
{
    // Without a cache there is nothing stale, so edits are simply ignored.
    if (!m_state.cache)
        return;
    // Stays empty when the caller cannot say how the text moved, as when the whole text is
    // replaced.
    std::optional<syntax::EditShift> shift;
    if (span)
        shift = syntax::EditShift{span->old_end.value(), span->new_end.value()};
    // The restart may lie above the change but never below it: a restart of 12 with a first change
    // at 10 is passed on as 10.
    syntax::cache_invalidate_from_line(*m_state.cache, first_changed.value(),
                                       std::min(restart.value(), first_changed.value()), shift);
}

std::optional<bool> SyntaxHighlighter::quote_closes_string(const core::DocText&, CharIndex,
                                                           char32_t) const
{
    // No answer is given for any quote; neither the text nor the cache is consulted.
    return std::nullopt;
}

bool SyntaxHighlighter::reload_grammar_if_changed()
{
    return syntax::reload_grammar_if_changed(m_state);
}

HighlightCacheAccess* SyntaxHighlighter::find_cache()
{
    return m_state.cache ? this : nullptr;
}

const HighlightCacheAccess* SyntaxHighlighter::find_cache() const
{
    return m_state.cache ? this : nullptr;
}

std::optional<HighlightLink> SyntaxHighlighter::link() const
{
    if (!m_state.link)
        return std::nullopt;
    HighlightLink link;
    link.resolved = m_state.link->seen;
    link.recorded_count = m_state.link->seen_version;
    link.current_count = m_state.link->seen_version;
    link.pending = m_state.link->pending ? 1 : 0;
    return link;
}

std::string_view SyntaxHighlighter::language_id() const
{
    return m_state.language->id;
}

core::ScratchLineRules SyntaxHighlighter::line_rules() const
{
    return {!m_state.language->block_comments.empty(), !m_state.language->long_bracket.empty()};
}

std::uint64_t SyntaxHighlighter::valid_end() const
{
    return m_state.cache->main.hl_end;
}

bool SyntaxHighlighter::main_covers(LineIndex line) const
{
    // Looks at the main cache alone, so a line served from a window still gives false.
    return syntax::linecache_block_of(m_state.cache->main, line.value()) != nullptr;
}

std::optional<LineIndex> SyntaxHighlighter::last_highlighted_line() const
{
    const syntax::LineCache& main = m_state.cache->main;
    if (main.hl_end <= main.valid_from)
        return std::nullopt;
    return LineIndex(main.hl_end - 1);
}

bool SyntaxHighlighter::has_kept_lines() const
{
    return m_state.cache->main.kept_from.has_value();
}

LineIndex SyntaxHighlighter::resume_line() const
{
    const syntax::LineCache& main = m_state.cache->main;
    return LineIndex(syntax::resume_point(main, main.hl_end).first);
}

void SyntaxHighlighter::fill_batch(const HighlightInput& input)
{
    m_batch.clear();
    m_batch.first_line = input.first_line;
    m_batch.text = input.text;
    m_batch.lines.reserve(input.lines.size());
    for (const HighlightInputLine& line : input.lines) {
        syntax::BatchLine record;
        // Offsets are copied as they come and must count from the start of input.text, because
        // run_stop compares a line's end with the text's size.
        record.start = line.start;
        record.end = line.end;
        record.highlightable = line.highlightable;
        record.omitted = line.not_read;
        m_batch.lines.push_back(record);
    }
}

bool SyntaxHighlighter::run(const HighlightInput& input, LineIndex target,
                            std::optional<HighlightDeadline> deadline)
{
    syntax::LineCache& main = m_state.cache->main;
    const std::optional<syntax::LineState> state = syntax::state_at_line(main, input.first_line);
    // A run can only continue from a line whose entry state is known; otherwise it returns false
    // and scans nothing.
    if (!state || input.lines.empty())
        return false;
    fill_batch(input);
    // For languages that reach back, the target is ignored and the run goes to the end of the
    // batch.
    const std::uint64_t stop = syntax::language_reaches_back(m_state.language->id)
                                   ? input.first_line + input.lines.size()
                                   : run_stop(m_batch, target.value());
    syntax::highlight_lines(main, *m_state.language, m_batch, *state, stop,
                            m_state.cache->runtime.get(), deadline);
    // True says that a scan took place, not that it got to the target, since a deadline can end it
    // sooner; valid_end shows how far it came.
    return true;
}

bool SyntaxHighlighter::start_island(const HighlightInput& input, LineIndex valid_from)
{
    // Besides rejecting empty input, this keeps the unsigned subtraction below from wrapping.
    if (input.lines.empty() || valid_from.value() < input.first_line)
        return false;
    fill_batch(input);
    // The lines above the first stored one only warm the scanner up.
    const std::size_t warm =
        std::min<std::size_t>(valid_from.value() - input.first_line, m_batch.lines.size());
    for (std::size_t i = 0; i < warm; ++i)
        m_batch.lines[i].highlightable = false;
    syntax::HighlightCache& cache = *m_state.cache;
    // New windows are pushed at the back, so the front one gives way when the list is full.
    if (cache.windows.size() >= syntax::max_windows)
        cache.windows.erase(cache.windows.begin());
    syntax::LineCache window;
    window.start = input.first_line;
    window.valid_from = valid_from.value();
    window.end_limit = input.first_line + input.lines.size();
    window.hl_end = input.first_line;
    // The true state at a far line is unknown, hence the blank one, and no deadline is passed.
    syntax::highlight_lines(window, *m_state.language, m_batch, syntax::LineState{},
                            window.end_limit, cache.runtime.get());
    cache.windows.push_back(std::move(window));
    return true;
}

std::optional<bool> SyntaxHighlighter::line_flag(LineIndex line) const
{
    const syntax::TokenBlock* block = syntax::cache_find_line(*m_state.cache, line.value());
    // An empty result means the line is not cached, which differs from a cached line whose flag is
    // false.
    if (block == nullptr)
        return std::nullopt;
    return (block->line_starts[line.value() - block->first_line] & syntax::starts_inside_bit) != 0;
}

std::optional<bool> SyntaxHighlighter::line_tokens(LineIndex line, std::vector<HighlightToken>& out,
                                                   TokenMode mode) const
{
    // This scratch buffer is reused between calls and changes even though the method is const, so
    // calls on one object must not overlap across threads. Tokens are appended to out, whose
    // earlier contents stay.
    m_tokens.clear();
    const std::optional<bool> flag =
        syntax::cache_line_tokens(*m_state.cache, line.value(), m_tokens, read_mode(mode));
    for (const syntax::HighlightToken& token : m_tokens)
        out.push_back({static_cast<std::uint32_t>(token.start),
                       static_cast<std::uint32_t>(token.end),
                       static_cast<std::uint8_t>(token.kind)});
    return flag;
}

std::unique_ptr<SyntaxHighlighter> make_syntax_highlighter(std::string_view language_id)
{
    const syntax::LanguageDef* language = syntax::syntax_builtin_language_by_id(language_id);
    // A known language without a tokenizer is refused as well, so callers must handle null in both
    // cases.
    if (language == nullptr || syntax::syntax_language_tokenizer(*language) == nullptr)
        return nullptr;
    return std::make_unique<SyntaxHighlighter>(*language);
}

} // namespace quorv::editor
