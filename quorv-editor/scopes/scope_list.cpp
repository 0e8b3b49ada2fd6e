/*
 * Builds the list of all scopes of a text in one pass over its lines and keeps the last result
 * with the document. The language picks one of two scans, which both hold a stack of open scopes,
 * emit a scope when it closes and close the rest at the end. For code, the pass needs to know
 * which lines begin inside multi-line constructs, so a rope is highlighted to its end before the
 * scan starts. The finished list is sorted by start line and shared until the version or tab width
 * differs.
 */
#include "quorv-editor/scopes/scope_list.h"

#include "quorv-core/text/indent.h"
#include "quorv-editor/find/line_walk.h"
#include "quorv-editor/document/highlight_progress.h"
#include "quorv-editor/scopes/scope_rules.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace quorv::editor {

namespace {

/// Heading sections: a heading's scope runs to the last non-white line before the next heading
/// of its level or above.
class MarkdownScan {
public:
    void line(std::uint64_t number, std::string_view text)
    {
        // Each fence line flips the state, and lines inside a fence are not tested for headings,
        // so a "# note" in a code sample opens nothing.
        if (markdown_is_fence_line(text)) {
            m_inside_fence = !m_inside_fence;
        } else if (!m_inside_fence) {
            if (const std::optional<std::uint8_t> level = markdown_heading_level(text)) {
                pop_while([&](const Heading& open) { return open.level >= *level; });
                m_open.push_back(Heading{*level, number});
            }
        }
        if (!line_is_white(text))
            m_last_non_white = number;
    }

    std::vector<ScopeRange> finish()
    {
        // The end of the text closes every heading still open. The scopes are moved out, so a scan
        // serves one text.
        pop_while([](const Heading&) { return true; });
        return std::move(m_scopes);
    }

private:
    struct Heading {
        std::uint8_t level = 0;
        std::uint64_t line = 0;
    };

    template <typename Pred>
    void pop_while(Pred pred)
    {
        // The depth is read before the pop and so counts the heading itself: it is the nesting,
        // not the level, and a lone "###" has depth 1. A heading with nothing but white lines
        // below it is dropped, as the last non-white line is then the heading.
        while (!m_open.empty() && pred(m_open.back())) {
            const Heading heading = m_open.back();
            const std::uint64_t depth = m_open.size();
            m_open.pop_back();
            if (m_last_non_white && heading.line < *m_last_non_white)
                m_scopes.push_back(ScopeRange{heading.line, *m_last_non_white, depth});
        }
    }

    // Levels rise strictly from bottom to top, because a new heading first closes those of its
    // level or deeper.
    std::vector<Heading> m_open;
    std::vector<ScopeRange> m_scopes;
    std::optional<std::uint64_t> m_last_non_white;
    bool m_inside_fence = false;
};

/// Indentation blocks: a line opens a block that every following deeper line belongs to.
class CodeScan {
public:
    // The language and the continuation test are held by reference and must outlive the scan.
    CodeScan(const core::EditLanguage& language, std::uint64_t tab_width,
             const LineFlag& continuation)
        : m_language(language)
        , m_tab_width(tab_width)
        , m_continuation(continuation)
    {
    }

    void line(std::uint64_t number, std::string_view text)
    {
        // Blank lines neither close nor extend a block, so blank lines after a body stay outside
        // its range.
        if (line_is_blank(text))
            return;
        const std::uint64_t indent = core::leading_blanks_width(text, m_tab_width);
        // Comments and lines inside multi-line constructs extend the blocks that have a
        // body but neither open nor close one.
        if (head_is_comment(line_head_text(line_head(text)), m_language.line_comments) ||
            m_continuation(LineIndex(number))) {
            // A comment at indent 4 moves the end of a block at indent 0 whose body has begun.
            // Directly below the header it does not count as a body, and at indent 0 it changes
            // nothing.
            for (Open& open : m_open) {
                if (open.indent < indent && open.has_body)
                    open.last_body = number;
            }
            return;
        }
        pop_while([&](const Open& open) { return open.indent >= indent; });
        for (Open& open : m_open) {
            open.has_body = true;
            open.last_body = number;
        }
        // Every code line is opened as a possible header; those that get no deeper line are
        // dropped when they close.
        m_open.push_back(Open{false, 0, number, indent});
    }

    std::vector<ScopeRange> finish()
    {
        pop_while([](const Open&) { return true; });
        return std::move(m_scopes);
    }

private:
    struct Open {
        bool has_body = false;
        std::uint64_t last_body = 0;
        std::uint64_t start = 0;
        std::uint64_t indent = 0;
    };

    template <typename Pred>
    void pop_while(Pred pred)
    {
        while (!m_open.empty() && pred(m_open.back())) {
            const Open open = m_open.back();
            // The blocks below on the stack all got a body when this one was opened, so the depth
            // counts real scopes only.
            const std::uint64_t depth = m_open.size();
            m_open.pop_back();
            if (open.has_body)
                m_scopes.push_back(ScopeRange{open.start, open.last_body, depth});
        }
    }

    const core::EditLanguage& m_language;
    std::uint64_t m_tab_width;
    const LineFlag& m_continuation;
    std::vector<Open> m_open;
    std::vector<ScopeRange> m_scopes;
};

/// Highlights a rope from its highlighted lines to its end in steps that each continue the
/// cache (a far line would get a window instead), so every line's state is known.
void highlight_whole_rope(HighlightProgress& progress, const core::DocText& text)
{
    constexpr std::uint64_t step_bytes = 262'144;
    // The text must be a rope; the pointer is used without a test.
    const core::Rope& rope = *text.find_rope();
    progress.reload_grammar_if_changed();
    const std::uint64_t last = rope.len_lines() - 1;
    while (HighlightCacheAccess* cache = progress.find_cache()) {
        if (cache->main_covers(LineIndex(last)))
            return;
        const std::optional<LineIndex> reached = cache->last_highlighted_line();
        const std::uint64_t from = reached ? rope.line_to_byte(*reached).value() : 0;
        std::uint64_t target = rope.byte_to_line(ByteOffset(from + step_bytes)).value();
        // A line longer than a step would put the target back on the line already reached. If that
        // line starts at byte 100 and is 300,000 bytes long, byte 262,244 is still in it, so the
        // target is moved one line on.
        if (reached)
            target = std::max(target, reached->value() + 1);
        const std::uint64_t before = cache->valid_end();
        highlight_run_to_line(*cache, progress, text, LineIndex(std::min(target, last)));
        // Without progress the loop would repeat the same step forever, so it gives up and leaves
        // the rest unhighlighted.
        if (cache->valid_end() <= before)
            return;
    }
}

// The scans emit scopes as they close, inner ones before the outer ones around them; sorting by
// start brings back the order of the text.
ScopeList sorted_list(std::vector<ScopeRange> scopes)
{
    std::stable_sort(scopes.begin(), scopes.end(),
                     [](const ScopeRange& a, const ScopeRange& b) { return a.start < b.start; });
    return std::make_shared<const std::vector<ScopeRange>>(std::move(scopes));
}

} // namespace

ScopeList compute_scope_list(const core::DocText& text, const core::EditLanguage& language,
                             std::uint64_t tab_width, const LineFlag& continuation)
{
    if (scope_language_is_markdown(language)) {
        MarkdownScan scan;
        for_each_doc_line(text, k_scope_line_bytes,
                          [&](std::uint64_t line, std::uint64_t, std::string_view content) {
                              scan.line(line, content);
                          });
        return sorted_list(scan.finish());
    }
    CodeScan scan(language, tab_width, continuation);
    for_each_doc_line(text, k_scope_line_bytes,
                      [&](std::uint64_t line, std::uint64_t, std::string_view content) {
                          scan.line(line, content);
                      });
    return sorted_list(scan.finish());
}

ScopeList editor_enclosing_scopes(core::Document& doc, std::uint64_t tab_width)
{
    ScopeCache& cache = doc.carriers.find_or_add<ScopeCache>();
    // The list is tested first because a new cache holds version 0 and tab width 0, which say
    // nothing until a list is stored.
    if (cache.list && cache.version == doc.version && cache.tab_width == tab_width)
        return cache.list;
    LineFlag continuation = [](LineIndex) {
        return false;
    };
    if (HighlightProgress* progress = find_highlight_progress(doc)) {
        if (doc.text.is_rope())
            highlight_whole_rope(*progress, doc.text);
        else
            progress->reload_grammar_if_changed();
        // The cache is fetched anew for each line. A line counts as no continuation when there is
        // no cache, when a link exists that is not in step, or when the line's state is unknown.
        continuation = [progress](LineIndex line) {
            const HighlightCacheAccess* access = progress->find_cache();
            const std::optional<HighlightLink> link = progress->link();
            return access != nullptr && (!link || link->in_step()) &&
                   access->line_flag(line).value_or(false);
        };
    }
    cache.list = compute_scope_list(doc.text, doc.language, tab_width, continuation);
    cache.version = doc.version;
    cache.tab_width = tab_width;
    // Callers share the stored list; one they still hold stays alive and unchanged after a later
    // call replaces it here.
    return cache.list;
}

} // namespace quorv::editor
