#pragma once

#include "quorv-syntax/cache/highlight_cache.h"

#include <cstdint>
#include <string_view>

namespace welk::hl {
struct Registry;
} // namespace welk::hl

namespace quorv::syntax {

struct TokenWriter;

/// The languages a grammar of `language` may embed by name; none when it embeds nothing.
const welk::hl::Registry* span_post_registry(const LanguageDef& language);

/// The kind of a span the engine styles as a variable; `TokenKind::None` where variables stay
/// plain.
TokenKind span_variable_kind(std::string_view language_id, std::string_view text,
                             std::uint32_t start, std::uint32_t end);

/// Whether a language is one of the markup family (tags, embedded script and style regions).
bool syntax_is_markup_language(std::string_view language_id);

/// The kind of a span in markup mode: tag and attribute names, template delimiters and
/// Markdown emphasis, links and fences; updates the markup and fence parts of the state.
TokenKind markup_kind_for_span(PostState& state, std::string_view language_id,
                               std::string_view text, std::uint32_t start, std::uint32_t end,
                               std::uint8_t style);

/// The language of the region the markup state is in: a script, style or WXS region, an open
/// Markdown fence naming a language, else `fallback`.
std::string_view markup_region_language(const PostState& state, std::string_view fallback);

/// The end of a Verilog number extended over a directly following time unit.
std::uint32_t span_verilog_time_end(std::string_view text, std::uint32_t start, std::uint32_t end);

/// Refines the engine's spans per language before they become tokens: regular-expression
/// literals, JSX structure, Verilog time units, capitalised type names and single-language
/// rules.
class SpanPostProcessor {
public:
    /// `grammar` is the name of the engine language that produced the spans.
    SpanPostProcessor(TokenWriter& writer, const LanguageDef& language, std::string_view grammar,
                      const PostState& state);

    /// Handles one span [s, e) of the writer's text; false stops the run.
    bool span(std::uint32_t s, std::uint32_t e, std::uint8_t style);
    const PostState& state() const { return m_state; }

private:
    bool simple(std::uint32_t s, std::uint32_t e, std::uint8_t style);
    bool full(std::uint32_t s, std::uint32_t e, std::uint8_t style);
    bool put(std::uint32_t s, std::uint32_t e, TokenKind kind, std::uint8_t flags);
    bool regex_punctuation(std::uint32_t s, std::uint32_t e);
    bool capitalised_types(std::uint32_t s, std::uint32_t e, TokenKind kind);
    void jsx_track(std::uint32_t from, std::uint32_t to);
    void jsx_track_operator(std::string_view op);

    TokenWriter& m_writer;
    const LanguageDef& m_language;
    PostState m_state;
    std::string_view m_regex_flags;
    bool m_jsx = false;
    bool m_verilog = false;
    bool m_markup = false;
    bool m_full = false;
    bool m_in_regex = false;
    std::uint32_t m_processed_to = 0;
    std::uint32_t m_after_regex = 0xFFFF'FFFFU;
};

/// Tokens of one CSV or TSV line: fields coloured in a cycle of six kinds, separators plain.
void csv_line_tokens(std::u32string_view line, char32_t separator,
                     std::vector<HighlightToken>& out);

} // namespace quorv::syntax
