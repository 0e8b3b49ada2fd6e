/*
 * Brings the cached highlighting of a text up to a wanted line, without working through everything
 * above it when that line is far away. advance_to_line lets the grammar reload, then either
 * extends the main cache, which runs on from the start of the text, or highlights a separate
 * window around the line. Both routes load lines with fill_batch into one batch per thread and
 * pass it to highlight_lines with the state to start from. Tokens are read after that step, as
 * text_line_tokens does, while tokenize_snippet highlights a whole text in one go.
 */
#include "quorv-syntax/cache/advance.h"

#include "quorv-core/assert.h"
#include "quorv-syntax/language.h"

#include <algorithm>
#include <limits>

namespace quorv::syntax {

namespace {

constexpr std::uint64_t kept_step = 128;
constexpr std::uint64_t look_ahead = 129;
constexpr std::uint64_t kept_look_ahead = 17;
constexpr std::uint64_t tail_bytes = 256;
// Halving this gives 96, 48, 24, 12, 6, 3 and 1, so new_window can shrink down to single lines.
constexpr std::uint64_t window_align = 96;
constexpr std::uint64_t short_line_limit = 40'008;

// Compares before adding so that the sum cannot wrap: a budget of no_line_limit stays
// no_line_limit whatever is added.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    return a > no_line_limit - b ? no_line_limit : a + b;
}

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b)
{
    return a > b ? a - b : 0;
}

/// The thread's batch, lent to one advance at a time: its buffers keep their capacity.
class BatchLease {
public:
    // A second lease on the same thread trips the assertion, so code running under a lease must
    // not call advance_to_line or tokenize_snippet.
    BatchLease()
    {
        QUORV_ASSERT(!s_borrowed, "the line batch is lent once at a time");
        s_borrowed = true;
    }
    ~BatchLease()
    {
        s_batch.clear();
        s_borrowed = false;
    }
    BatchLease(const BatchLease&) = delete;
    BatchLease& operator=(const BatchLease&) = delete;
    LineBatch& batch() { return s_batch; }

private:
    static thread_local LineBatch s_batch;
    static thread_local bool s_borrowed;
};

thread_local LineBatch BatchLease::s_batch;
thread_local bool BatchLease::s_borrowed = false;

/// The start of a line, clamped to the last line: a cache that was not told of a shrinking
/// text must not read past it.
std::uint64_t start_byte(const HighlightText& text, std::uint64_t line)
{
    const std::uint64_t count = text.line_count();
    return count == 0 ? 0 : text.line_start_byte(std::min(line, count - 1));
}

bool has_long_comments(const LanguageDef& language)
{
    return !language.block_comments.empty() || !language.long_bracket.empty();
}

// Highlights forward until the main cache has a block for the target. The byte budget can end a
// pass early, so passes repeat, each resuming from the state that resume_point gives.
void extend_main(LineCache& main, const LanguageDef& language, const CompiledSyntax* runtime,
                 const HighlightText& text, LineBatch& batch, std::uint64_t target)
{
    const std::uint64_t count = text.line_count();
    while (linecache_block_of(main, target) == nullptr) {
        const std::uint64_t old_end = main.hl_end;
        std::uint64_t stop = main.kept_from ? std::min(old_end + kept_step, target) : target;
        auto [resume, state] = resume_point(main, old_end);
        const std::uint64_t done = old_end == 0 ? 0 : start_byte(text, old_end - 1);
        const std::uint64_t from = resume == 0 ? 0 : start_byte(text, resume - 1);
        // Lines between the resume point and the old end are read a second time. Their bytes come
        // on top of the budget, or a resume point far back could use it up before any new line is
        // reached.
        const std::uint64_t budget =
            saturating_add(saturating_sub(done, from), advance_byte_budget);
        // These languages get as much text as the budget allows, and every line of the batch is
        // highlighted, with none held back as look-ahead.
        if (language_reaches_back(language.id)) {
            fill_batch(batch, text, language, resume, count, budget);
            stop = resume + batch.lines.size();
        } else {
            std::uint64_t fill_end =
                std::min(count, stop + (main.kept_from ? kept_look_ahead : look_ahead));
            if (fill_end > 0)
                fill_end =
                    first_line_after(fill_end, count, text,
                                     saturating_add(start_byte(text, fill_end - 1), tail_bytes));
            fill_batch(batch, text, language, resume, fill_end, budget);
            const std::uint64_t batch_end = resume + batch.lines.size();
            if (batch_end < count) {
                const std::uint64_t back =
                    batch_end == 0
                        ? 0
                        : first_line_after(
                              resume, batch_end, text,
                              saturating_sub(start_byte(text, batch_end - 1), tail_bytes));
                stop = std::max(std::min(stop + 1, batch_end), back);
            } else {
                stop = batch_end;
            }
        }
        highlight_lines(main, language, batch, state, stop, runtime);
        // A pass that gains no line would repeat unchanged, so the loop gives up and leaves the
        // target to a window.
        if (main.hl_end <= old_end)
            break;
    }
}

// Highlights an aligned stretch around the target from a default state, with a run-up before it.
// Target 1000 gives m = 960, l = 864 and h = 1056; if those lines exceed the budget, the step of
// 48 gives 960, 912 and 1008. At a step of 1 the batch is taken even if incomplete.
void new_window(HighlightCache& cache, const LanguageDef& language, const HighlightText& text,
                LineBatch& batch, std::uint64_t target)
{
    const std::uint64_t count = text.line_count();
    std::uint64_t m = 0;
    std::uint64_t l = 0;
    std::uint64_t h = 0;
    for (std::uint64_t f = window_align;; f /= 2) {
        m = target - target % f;
        l = saturating_sub(m, f);
        h = std::min(m + f, count);
        if (fill_batch(batch, text, language, l, h, advance_byte_budget) || f == 1)
            break;
    }
    // The front window is the one added earliest, so it makes room.
    if (cache.windows.size() >= max_windows)
        cache.windows.erase(cache.windows.begin());
    // The run-up lines only lead the state up to m; valid_from keeps them from being matched as
    // window lines. The batch may hold fewer lines than the run-up if the budget cut it.
    const std::size_t warm = std::min<std::size_t>(m - l, batch.lines.size());
    for (std::size_t i = 0; i < warm; ++i)
        batch.lines[i].highlightable = false;
    LineCache window;
    window.start = l;
    window.valid_from = m;
    window.end_limit = h;
    window.hl_end = l;
    highlight_lines(window, language, batch, LineState{}, h, cache.runtime.get());
    cache.windows.push_back(std::move(window));
}

/// A snippet split at any of the three line breaks.
class SnippetText final : public HighlightText {
public:
    // Stores views into the given text, which must outlive this object. Text after the last break
    // is always a line, so an empty snippet has one empty line.
    explicit SnippetText(std::string_view text)
    {
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\n' && text[i] != '\r')
                continue;
            m_lines.push_back(text.substr(start, i - start));
            m_starts.push_back(start);
            // Skips the second half of "\r\n", which would otherwise add an empty line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        m_lines.push_back(text.substr(start));
        m_starts.push_back(start);
    }
    std::uint64_t line_count() const override { return m_lines.size(); }
    std::uint64_t line_start_byte(std::uint64_t line) const override { return m_starts[line]; }
    std::string_view line_text(std::uint64_t line, std::size_t, std::string&) const override
    {
        return m_lines[line];
    }

private:
    std::vector<std::string_view> m_lines;
    std::vector<std::uint64_t> m_starts;
};

} // namespace

StringText::StringText(std::string_view text)
    : m_text(text)
{
    m_starts.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            m_starts.push_back(i + 1);
    }
}

std::string_view StringText::line_text(std::uint64_t line, std::size_t, std::string&) const
{
    const std::uint64_t start = m_starts[line];
    const std::uint64_t end = line + 1 < m_starts.size() ? m_starts[line + 1] - 1 : m_text.size();
    return m_text.substr(start, end - start);
}

std::uint64_t first_line_after(std::uint64_t low, std::uint64_t high, const HighlightText& text,
                               std::uint64_t offset)
{
    while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        if (start_byte(text, mid) > offset)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

bool fill_batch(LineBatch& batch, const HighlightText& text, const LanguageDef& language,
                std::uint64_t first, std::uint64_t end, std::uint64_t budget)
{
    const bool long_comments = has_long_comments(language);
    const std::uint64_t limit = long_comments ? advance_byte_budget : short_line_limit;
    const std::uint64_t count = text.line_count();
    batch.clear();
    batch.first_line = first;
    std::string scratch;
    for (std::uint64_t line = first; line < end && line < count; ++line) {
        // Asking for a little more than the limit lets a line cut at that length still measure as
        // too long.
        const std::string_view t = text.line_text(line, limit + 4, scratch);
        std::optional<std::string_view> pushed = t;
        // An overlong line is passed as no value when the language has long comments, and as an
        // empty line otherwise. The empty line keeps later lines at their right numbers.
        if (long_comments) {
            if (t.size() > limit)
                pushed.reset();
        } else if (t.size() > limit || !line_is_highlightable(t)) {
            pushed = std::string_view();
        }
        if (!batch_push_line(batch, pushed, line + 1 < count, budget))
            break;
    }
    // True only if every requested line went in; an end beyond the text therefore gives false, and
    // an empty range gives true.
    return batch.lines.size() == (end > first ? end - first : 0);
}

/// Whether nothing the highlighting depends on is still being compiled.
bool highlighting_final(const DocumentHighlighter& highlighter)
{
    if (!highlighter.link)
        return true;
    if (highlighter.link->pending)
        return false;
    return highlighter.link->registry->pending() == 0;
}

// The result tells whether highlighting is final, not whether the line was reached: false means a
// compile is pending and the colours may still change.
bool advance_to_line(DocumentHighlighter& highlighter, const HighlightText& text,
                     std::uint64_t wanted)
{
    reload_grammar_if_changed(highlighter);
    if (!highlighter.cache)
        return highlighting_final(highlighter);
    HighlightCache& cache = *highlighter.cache;
    const LanguageDef& language = *highlighter.language;
    const std::uint64_t count = text.line_count();
    if (count == 0)
        return highlighting_final(highlighter);
    const std::uint64_t target = std::min(wanted, count - 1);
    if (linecache_block_of(cache.main, target) != nullptr)
        return highlighting_final(highlighter);

    // The main cache is extended only if the target starts within one budget of its last line's
    // start, or of the text's start when it has no blocks. Farther targets go to a window.
    std::uint64_t window_end = advance_byte_budget;
    if (!cache.main.blocks.empty()) {
        const std::uint64_t e = cache.main.blocks.back().end_line();
        if (e > 0)
            window_end = saturating_add(start_byte(text, e - 1), advance_byte_budget);
    } else {
        cache.main.start = 0;
    }

    BatchLease lease;
    LineBatch& batch = lease.batch();
    if (text.line_start_byte(target) <= window_end)
        extend_main(cache.main, language, cache.runtime.get(), text, batch, target);

    if (linecache_block_of(cache.main, target) == nullptr) {
        for (LineCache& window : cache.windows) {
            if (window.valid_from <= target && target < window.end_limit) {
                // A window already covering the target but not highlighted that far continues from
                // its own end instead of being replaced.
                if (linecache_block_of(window, target) == nullptr) {
                    auto [resume, state] = resume_point(window, window.hl_end);
                    const std::uint64_t stop = std::min(window.end_limit, count);
                    fill_batch(batch, text, language, resume, stop, advance_byte_budget);
                    highlight_lines(window, language, batch, state, stop, cache.runtime.get());
                }
                break;
            }
        }
    }
    if (cache_find_line(cache, target) == nullptr)
        new_window(cache, language, text, batch, target);

    // Windows that the main cache has caught up with are dropped, as are those left without
    // blocks.
    const std::uint64_t main_end = cache.main.hl_end;
    std::erase_if(cache.windows, [main_end](const LineCache& window) {
        return window.blocks.empty() || window.blocks.back().end_line() <= main_end;
    });
    return highlighting_final(highlighter);
}

std::vector<std::vector<HighlightToken>> tokenize_snippet(const LanguageDef& language,
                                                          std::string_view text)
{
    const SnippetText lines(text);
    std::vector<std::vector<HighlightToken>> out(lines.line_count());
    DocumentHighlighter highlighter = new_document_highlighter(language);
    reload_grammar_if_changed(highlighter);
    // Such texts still get one entry per line, each without tokens.
    if (!highlighter.cache || text.size() >= std::numeric_limits<std::uint32_t>::max())
        return out;
    BatchLease lease;
    LineBatch& batch = lease.batch();
    fill_batch(batch, lines, language, 0, lines.line_count(), no_line_limit);
    HighlightCache& cache = *highlighter.cache;
    highlight_lines(cache.main, language, batch, LineState{}, no_line_limit, cache.runtime.get());
    for (std::uint64_t line = 0; line < out.size(); ++line)
        cache_line_tokens(cache, line, out[line], TokenReadMode::Paint);
    return out;
}

void text_line_tokens(DocumentHighlighter& highlighter, const HighlightText& text,
                      std::uint64_t line, std::vector<HighlightToken>& out)
{
    if (line >= text.line_count()) {
        out.clear();
        return;
    }
    // Must come before the read, which takes its tokens from the cache. The finality result is
    // dropped here, so a caller that needs it has to call advance_to_line itself.
    advance_to_line(highlighter, text, line);
    line_tokens_mode(highlighter, line, out, TokenReadMode::Paint);
}

} // namespace quorv::syntax
