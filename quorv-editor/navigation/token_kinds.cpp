/*
 * Looks up syntax token kinds for a batch of positions with a highlighter made for the call.
 * Positions are visited in sorted order so that neighbours share a line's tokens, while each
 * result goes back to the slot of its original index. Whatever cannot be resolved keeps the "none"
 * kind set at the start.
 */
#include "quorv-editor/navigation/token_kinds.h"

#include "quorv-core/text/doc_text.h"
#include "quorv-editor/document/syntax_highlighter.h"

#include <algorithm>
#include <numeric>

namespace quorv::editor {

std::vector<std::uint8_t> token_kinds_at(const core::Rope& text, std::string_view language_id,
                                         std::span<const TextPosition> positions)
{
    std::vector<std::uint8_t> kinds(positions.size(), token_kind_none);
    if (positions.empty())
        return kinds;
    std::unique_ptr<SyntaxHighlighter> highlighter = make_syntax_highlighter(language_id);
    if (!highlighter)
        return kinds;
    highlighter->reload_grammar_if_changed();
    HighlightCacheAccess* cache = highlighter->find_cache();
    if (cache == nullptr)
        return kinds;

    // Sorts indexes rather than positions, because the caller's order decides where each kind is
    // stored.
    std::vector<std::size_t> order(positions.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [positions](std::size_t a, std::size_t b) {
        return positions[a] < positions[b];
    });
    const core::DocText doc_text(text);
    const std::uint64_t line_count = text.len_lines();
    std::vector<HighlightToken> tokens;
    // No valid line can equal this, since lines at or past the line count are skipped first.
    std::uint64_t loaded_line = UINT64_MAX;
    for (const std::size_t index : order) {
        const TextPosition& at = positions[index];
        if (at.line >= line_count)
            continue;
        if (at.line != loaded_line) {
            loaded_line = at.line;
            tokens.clear();
            highlight_run_to_line(*cache, *highlighter, doc_text, LineIndex(at.line));
            if (!cache->line_tokens(LineIndex(at.line), tokens, TokenMode::Words))
                tokens.clear();
        }
        for (const HighlightToken& token : tokens) {
            // The end column is exclusive, so a position just behind a token does not take its
            // kind.
            if (token.start <= at.column && at.column < token.end) {
                kinds[index] = token.kind;
                break;
            }
        }
    }
    return kinds;
}

} // namespace quorv::editor
