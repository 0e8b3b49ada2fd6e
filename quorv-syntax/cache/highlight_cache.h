#pragma once

#include "quorv-syntax/runtime/registry.h"
#include "quorv-syntax/token_kind.h"
#include "welk-hl/span.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::syntax {

struct LanguageDef;

/// A highlighted range of one line as readers receive it, in characters from the line start.
struct HighlightToken {
    std::size_t start = 0;
    std::size_t end = 0;
    TokenKind kind = TokenKind::Text;
    friend bool operator==(const HighlightToken&, const HighlightToken&) = default;
};

/// Token flag: the text is not program code (JSX text, regular-expression flag letters).
inline constexpr std::uint8_t token_not_code = 1;
/// Token flag: the text lies in a string-like or comment-like region.
inline constexpr std::uint8_t token_literal = 2;

/// The standard translation of an engine style; `TokenKind::None` for styles painted plain.
TokenKind kind_for_style(std::uint8_t style);
/// The same with the exceptions of single languages that look at the token's text.
TokenKind kind_for_style_lang(std::string_view language_id, std::string_view token,
                              std::uint8_t style);
/// The literal flag the standard path gives a kind: set for strings, escapes and comments.
std::uint8_t literal_flag(TokenKind kind);

/// An open Markdown code fence carried from line to line.
struct MarkdownFence {
    std::uint64_t length = 0;
    char fence = '`';
    std::string language;
    friend bool operator==(const MarkdownFence&, const MarkdownFence&) = default;
};

/// One level of JSX structure: 0 inside a start tag, 1 element content, 2 inside a closing
/// tag, 3 inside a braced expression.
struct JsxContext {
    std::uint8_t kind = 0;
    std::uint32_t depth = 0;
};

/// What the per-language post-processing carries across a line start.
struct PostState {
    std::optional<MarkdownFence> fence;
    std::uint8_t in_tag = 0;
    std::uint8_t pending_embedded = 255;
    std::uint8_t current_embedded = 255;
    std::vector<JsxContext> jsx;
    std::uint64_t define_depth = 0;
    std::uint8_t carried_mode = 255;

    bool is_initial() const;
    /// Depths count only for start tags and braced expressions: element content and closing
    /// tags never change them, so two stacks that differ there resume alike.
    friend bool operator==(const PostState& a, const PostState& b);
};

/// The highlighter's state at the start of a line.
struct LineState {
    PostState post;
    welk::hl::ResumeState resume;
    /// Bit 0: the line starts inside a literal or an embedded region.
    std::uint8_t flag = 0;

    bool is_default() const { return flag == 0 && post.is_initial() && resume.is_default(); }
    friend bool operator==(const LineState&, const LineState&) = default;
};

/// A token as the cache stores it: character offsets within the line.
struct CachedToken {
    std::uint16_t start = 0;
    std::uint16_t end = 0;
    std::uint8_t flags = 0;
    std::uint8_t kind = 0;
};

inline constexpr std::uint32_t starts_inside_bit = 0x8000'0000U;
inline constexpr std::uint32_t first_token_mask = 0x7FFF'FFFFU;
inline constexpr std::uint16_t default_state_id = 0xFFFE;
inline constexpr std::uint16_t no_state_id = 0xFFFF;
inline constexpr std::size_t max_block_lines = 128;

/// The tokens and starting states of at most 128 consecutive lines.
struct TokenBlock {
    /// Per line: index of its first token, with `starts_inside_bit`.
    std::vector<std::uint32_t> line_starts;
    std::vector<CachedToken> tokens;
    /// Per line: index into `states`, `default_state_id` or `no_state_id`.
    std::vector<std::uint16_t> state_ids;
    std::vector<LineState> states;
    std::uint64_t first_line = 0;

    std::uint64_t line_count() const { return line_starts.size(); }
    std::uint64_t end_line() const { return first_line + line_starts.size(); }
};

/// The id of `state` in the block's table: equal states among the newest eight entries are
/// shared, the default state is never stored, and a full table gives `no_state_id`.
std::uint16_t intern_state(TokenBlock& block, const LineState& state);
/// Lines [from, to) of a block as a block of their own.
TokenBlock block_slice(const TokenBlock& block, std::uint64_t from, std::uint64_t to);
/// Appends a block, merging it into the last one when they touch and fit in 128 lines.
void blocks_push_merge(std::vector<TokenBlock>& blocks, TokenBlock&& block);

/// How an edit moved the lines after it: the first line after the changed range, numbered
/// before and after the change.
struct EditShift {
    std::uint64_t old_after = 0;
    std::uint64_t new_after = 0;
};

inline constexpr std::uint64_t no_line_limit = std::numeric_limits<std::uint64_t>::max();

/// A run of cached lines: the main cache from line 0, or a window far below it.
struct LineCache {
    /// Lines from here on were highlighted before the last edit; they are served again once a
    /// run reaches them with an equal state.
    std::optional<std::uint64_t> kept_from;
    /// Where the last run stopped because it met kept lines with an equal state.
    std::optional<std::uint64_t> stop_marker;
    std::vector<TokenBlock> blocks;
    std::uint64_t start = 0;
    std::uint64_t valid_from = 0;
    std::uint64_t end_limit = no_line_limit;
    std::uint64_t hl_end = 0;
};

/// The block serving `line`, when it lies in [valid_from, hl_end).
const TokenBlock* linecache_block_of(const LineCache& cache, std::uint64_t line);
/// Cuts the cache at `line`; with `edit`, lines after the edit stay, renumbered, as kept lines.
void linecache_truncate(LineCache& cache, std::uint64_t line, std::optional<EditShift> edit);
/// Replaces the cached lines [a, b) by the lines of `block`.
void linecache_splice(LineCache& cache, std::uint64_t a, std::uint64_t b, TokenBlock&& block);

inline constexpr std::size_t max_windows = 4;

/// The tokens of one document's lines.
struct HighlightCache {
    LineCache main;
    std::vector<LineCache> windows;
    /// The compiled definition of a language served by the definition registry.
    std::shared_ptr<const CompiledSyntax> runtime;
};

/// What a reader wants of a line's tokens.
enum class TokenReadMode : std::uint8_t {
    /// Painting: every token with a kind other than text.
    Paint = 0,
    /// Word queries: not-code text reads as a string.
    Words = 1,
    /// Bracket matching: only literal text, as strings.
    Literals = 2,
};

/// The block serving `line`: the main cache first, then the windows in order.
const TokenBlock* cache_find_line(const HighlightCache& cache, std::uint64_t line);
/// Appends the line's tokens; its starts-inside flag, or nothing when it is not cached.
std::optional<bool> cache_line_tokens(const HighlightCache& cache, std::uint64_t line,
                                      std::vector<HighlightToken>& out, TokenReadMode mode);
/// For bracket decorations: false when the line is not cached or a column of `outside` lies in
/// a literal token; otherwise whether every column of `inside` lies in one.
bool line_literal_test(const HighlightCache& cache, std::uint64_t line,
                       std::span<const std::uint64_t> outside,
                       std::span<const std::uint64_t> inside);
/// Which part of the cache serves the line, for keying painted lines: 0 for the main cache,
/// a window's start + 1 for a window.
std::optional<std::uint64_t> cache_line_source(const HighlightCache& cache, std::uint64_t line);
/// Drops what an edit made stale: `line` is the first changed line and `lower` (not after it)
/// the first line whose tokens must be recomputed.
void cache_invalidate_from_line(HighlightCache& cache, std::uint64_t line, std::uint64_t lower,
                                std::optional<EditShift> edit);

/// A document's highlighter: its language and, when the language can be highlighted, a cache.
struct DocumentHighlighter {
    const LanguageDef* language = nullptr;
    std::optional<HighlightCache> cache;
    /// For languages of the definition registry: the registry version the cache was made at.
    std::optional<RegistryLink> link;
};

/// Replaces the cache when the definition registry changed since the highlighter last looked;
/// true when it did.
bool reload_grammar_if_changed(DocumentHighlighter& highlighter);

DocumentHighlighter new_document_highlighter(const LanguageDef& language);
/// Invalidation without edit information: recomputes from 256 lines above the change (from
/// the start for languages whose constructs reach arbitrarily far back).
void invalidate_line(DocumentHighlighter& highlighter, std::uint64_t line);
/// Reads a line for painting: false only when it is not cached yet. A document without a
/// cache reads as plain text (true, no tokens).
bool line_tokens_paint(const DocumentHighlighter& highlighter, std::uint64_t line,
                       std::vector<HighlightToken>& out);
/// Keys painted lines: which part of the cache serves the line (0 the main cache, a window's
/// start + 1) and the registry version it was made at (0 without a registry). Nothing while the
/// line is not cached or a definition is still being compiled.
std::optional<std::pair<std::uint64_t, std::uint64_t>>
line_source(const DocumentHighlighter& highlighter, std::uint64_t line);
/// The same in any mode; the list is emptied first.
bool line_tokens_mode(const DocumentHighlighter& highlighter, std::uint64_t line,
                      std::vector<HighlightToken>& out, TokenReadMode mode);

/// Whether a language's constructs can reach arbitrarily far back, so that every edit
/// re-highlights from the start and every run goes as far as its batch reaches.
bool language_reaches_back(std::string_view language_id);

} // namespace quorv::syntax
