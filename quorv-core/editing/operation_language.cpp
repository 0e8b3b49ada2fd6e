/*
 * Decides which language's comment syntax governs a selection, and whether front matter shrinks
 * the lines an operation may touch. Sources are tried in a fixed order: front matter between ---
 * lines, then the state the highlight cache holds for the first selected line, then a fresh scan
 * of the text up to that line. If the highlighter offers no embedded language data, its cache is
 * absent or stale, or the language has no regions, the selection comes back unchanged with no
 * embedded language.
 */
#include "quorv-core/editing/operation_language.h"

#include "quorv-core/editing/operation.h"

#include <algorithm>
#include <string>

namespace quorv::core {

namespace {

constexpr std::uint64_t scan_line_cap = 40'008;
constexpr std::uint64_t long_line_threshold = scan_line_cap + 4;
constexpr std::size_t scan_buffer_limit = 524'287;
constexpr std::uint64_t scan_line_limit = 20'000;

// Leading blanks are kept, so an indented --- does not match a fence. The result is a view into
// the argument, whose storage must outlive it.
std::string_view trim_fence_tail(std::string_view line)
{
    const std::size_t end = line.find_last_not_of(" \t\n\f\r");
    return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
}

// Line 0 of the text, at most `scan_line_cap` bytes of it for a large text.
std::string first_line_head(const DocText& text)
{
    if (const LargeText* large = text.find_large())
        return *large_line_prefix(*large, LineIndex(0), scan_line_cap).find_owned();
    return text_slice_to_string(text, CharIndex(0), text_line_len_chars(text, LineIndex(0)));
}

// The text of a line for the fresh scan; none when the line is too long to hand over.
std::optional<std::string> scan_line_text(const DocText& text, LineIndex line)
{
    if (const LargeText* large = text.find_large()) {
        const std::uint64_t threshold = std::min(long_line_threshold, large->line_byte_cap());
        const CharSpan span = doc_line_char_span(text, line);
        if (large->slice_len_bytes(span.start, span.end) > threshold + 2)
            return std::nullopt;
        // One byte past the threshold is requested so that the size check below can tell a line
        // that just fits from a longer one.
        std::string owned = *large_line_prefix(*large, line, threshold + 1).find_owned();
        if (owned.size() > threshold)
            return std::nullopt;
        return owned;
    }
    const CharIndex start = text_line_to_char(text, line);
    const RopeSlice slice = text.find_rope()->slice(start, start + text_line_len_chars(text, line));
    if (slice.len_bytes().value() > scan_line_cap)
        return std::nullopt;
    return slice.to_string();
}

// The buffer of lines 0 through `first` and the offset where `first` starts; none when it
// would grow past the scan limit.
std::optional<std::pair<std::string, std::size_t>> text_through_line(const DocText& text,
                                                                     LineIndex first)
{
    std::string buffer;
    std::size_t target = 0;
    for (std::uint64_t line = 0; line <= first.value(); ++line) {
        const std::optional<std::string> content = scan_line_text(text, LineIndex(line));
        const std::size_t size = content ? content->size() : 0;
        if (buffer.size() + size + 1 > scan_buffer_limit)
            return std::nullopt;
        if (line == first.value())
            target = buffer.size();
        if (content)
            buffer += *content;
        buffer.push_back('\n');
    }
    return std::make_pair(std::move(buffer), target);
}

} // namespace

bool lang_has_embedded_regions(std::string_view id)
{
    for (std::string_view known :
         {"vue", "svg", "html", "wxml", "astro", "svelte", "liquid", "nunjucks", "markdown"}) {
        if (id == known)
            return true;
    }
    return false;
}

EffectiveLanguage effective_language_at_selection(const Document& doc, CharIndex anchor,
                                                  CharIndex head)
{
    EffectiveLanguage result;
    result.working = {anchor, head};
    const auto* embedded = dynamic_cast<const EmbeddedLanguages*>(doc.highlighter.get());
    if (embedded == nullptr || !doc.highlighter->has_cache() || !embedded->cache_current() ||
        !lang_has_embedded_regions(doc.language.id))
        return result;
    const DocText& text = doc.text;
    const auto [first, final] = selected_lines(text, anchor, head);

    if (doc.language.front_matter && trim_fence_tail(first_line_head(text)) == "---" &&
        first.value() <= scan_line_limit) {
        const LineIndex s = std::max(first, LineIndex(1));
        const std::optional<LineIndex> fence = text_find_fence_line(text, s, final);
        if (!fence || *fence >= s) {
            const LineIndex e = fence ? std::min(LineIndex(fence->value() - 1), final) : final;
            result.embedded = embedded->builtin_language("typescript");
            if (s > e) {
                result.enabled = false;
            } else if (s != first || e != final) {
                // Fence lines were cut off, so the selection becomes whole lines, with the anchor
                // at the start whichever way it ran before.
                result.working = {text_line_to_char(text, s),
                                  text_line_to_char(text, e) + text_line_len_chars(text, e)};
            }
            return result;
        }
    }
    if (std::optional<EditLanguage> cached = embedded->cached_language_at_line(first)) {
        result.embedded = std::move(cached);
        return result;
    }
    if (first.value() < 1 || first.value() > scan_line_limit)
        return result;
    if (auto buffer = text_through_line(text, first))
        result.embedded = embedded->scanned_language_at(buffer->first, buffer->second);
    return result;
}

} // namespace quorv::core
