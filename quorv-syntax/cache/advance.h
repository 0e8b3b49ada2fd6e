#pragma once

#include "quorv-syntax/cache/highlight_cache.h"
#include "quorv-syntax/cache/line_run.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::syntax {

/// A text the highlight cache can be advanced over.
class HighlightText {
public:
    virtual ~HighlightText() = default;
    virtual std::uint64_t line_count() const = 0;
    /// Byte offset of the start of a line below the line count.
    virtual std::uint64_t line_start_byte(std::uint64_t line) const = 0;
    /// The line without its ending; texts longer than `max_bytes` may be cut to at least
    /// `max_bytes` bytes. A text stored in pieces is copied into `scratch`.
    virtual std::string_view line_text(std::uint64_t line, std::size_t max_bytes,
                                       std::string& scratch) const = 0;
};

/// A text held in one string, split at "\n" (a final "\r" stays part of its line).
class StringText final : public HighlightText {
public:
    explicit StringText(std::string_view text);
    std::uint64_t line_count() const override { return m_starts.size(); }
    std::uint64_t line_start_byte(std::uint64_t line) const override { return m_starts[line]; }
    std::string_view line_text(std::uint64_t line, std::size_t max_bytes,
                               std::string& scratch) const override;

private:
    std::string_view m_text;
    std::vector<std::uint64_t> m_starts;
};

inline constexpr std::uint64_t advance_byte_budget = 524'288;

/// Brings the cache up to `wanted`: extends the main cache when the line lies within 512 KiB
/// of text after it, else serves it from a window a few dozen lines above it. True when
/// nothing is left pending.
bool advance_to_line(DocumentHighlighter& highlighter, const HighlightText& text,
                     std::uint64_t wanted);
/// Advances to the line and reads its tokens for painting; a line beyond the text reads empty.
void text_line_tokens(DocumentHighlighter& highlighter, const HighlightText& text,
                      std::uint64_t line, std::vector<HighlightToken>& out);
/// Fills the batch with lines [first, end) within `budget` bytes; true when all of them fit.
bool fill_batch(LineBatch& batch, const HighlightText& text, const LanguageDef& language,
                std::uint64_t first, std::uint64_t end, std::uint64_t budget);
/// The first line in [low, high) starting after byte `offset`, or `high`.
std::uint64_t first_line_after(std::uint64_t low, std::uint64_t high, const HighlightText& text,
                               std::uint64_t offset);

/// Highlights a short text that is no document (hover cards, code blocks) from the default
/// state, as documents are: one token list per line, lines split at "\n", "\r\n" and "\r".
std::vector<std::vector<HighlightToken>> tokenize_snippet(const LanguageDef& language,
                                                          std::string_view text);

} // namespace quorv::syntax
