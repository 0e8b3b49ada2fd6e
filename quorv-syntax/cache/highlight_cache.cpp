/*
 * Stores a document's highlighted tokens line by line, so that painting and bracket matching can
 * read a line without scanning it again. Lines sit in sorted blocks, in a main cache and in
 * windows further down; readers try the main cache first. A block owns its table of line states,
 * so lines moved to another block get new state ids. An edit lowers hl_end and may leave later
 * lines waiting behind kept_from, where readers do not see them. For registry languages,
 * reload_grammar_if_changed must run after a version change; until then lines read as plain text.
 */
#include "quorv-syntax/cache/highlight_cache.h"

#include "quorv-core/assert.h"
#include "quorv-syntax/language.h"

#include <algorithm>
#include <array>

namespace quorv::syntax {

namespace {

constexpr std::array<std::uint8_t, 17> style_kinds{255, 1,  3,   2,   6,  4,  5,  7, 8,
                                                   11,  10, 255, 255, 15, 19, 20, 20};

// A state id is an index into the table of one block, so a line that moves to another block needs
// its state stored there under a new id. The two reserved ids, 0xFFFE and 0xFFFF, are no indexes
// and pass through unchanged.
std::uint16_t reintern(TokenBlock& into, const TokenBlock& from, std::uint16_t id)
{
    if (id >= default_state_id)
        return id;
    return intern_state(into, from.states[id]);
}

/// Index of the last block whose first line is at or before `line`, or none.
std::optional<std::size_t> block_index_at(const std::vector<TokenBlock>& blocks, std::uint64_t line)
{
    auto it =
        std::upper_bound(blocks.begin(), blocks.end(), line,
                         [](std::uint64_t l, const TokenBlock& b) { return l < b.first_line; });
    if (it == blocks.begin())
        return std::nullopt;
    return static_cast<std::size_t>(it - blocks.begin() - 1);
}

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b)
{
    return a > no_line_limit - b ? no_line_limit : a + b;
}

} // namespace

TokenKind kind_for_style(std::uint8_t style)
{
    return style < style_kinds.size() ? static_cast<TokenKind>(style_kinds[style])
                                      : TokenKind::None;
}

TokenKind kind_for_style_lang(std::string_view language_id, std::string_view token,
                              std::uint8_t style)
{
    // Style 1 covers both keywords and @ words here, so the first character decides: @interface
    // becomes a Decorator, any other word a Keyword. Styles other than 1 and 2 go on to the common
    // table.
    if (language_id == "objective-c" || language_id == "objective-cpp") {
        if (style == 1)
            return !token.empty() && token.front() == '@' ? TokenKind::Decorator
                                                          : TokenKind::Keyword;
        if (style == 2)
            return token == "size_t" ? TokenKind::Builtin : TokenKind::Type;
    }
    return kind_for_style(style);
}

std::uint8_t literal_flag(TokenKind kind)
{
    return kind == TokenKind::String || kind == TokenKind::Escape || kind == TokenKind::Comment
               ? token_literal
               : 0;
}

bool PostState::is_initial() const
{
    // Tests each field of PostState against its default. A field added there must be added here
    // too, or intern_state would take a changed state for the default one and drop it.
    return !fence && in_tag == 0 && pending_embedded == 255 && current_embedded == 255 &&
           jsx.empty() && define_depth == 0 && carried_mode == 255;
}

bool operator==(const PostState& a, const PostState& b)
{
    if (a.fence != b.fence || a.in_tag != b.in_tag || a.pending_embedded != b.pending_embedded ||
        a.current_embedded != b.current_embedded || a.define_depth != b.define_depth ||
        a.carried_mode != b.carried_mode || a.jsx.size() != b.jsx.size())
        return false;
    for (std::size_t i = 0; i < a.jsx.size(); ++i) {
        const JsxContext& x = a.jsx[i];
        const JsxContext& y = b.jsx[i];
        if (x.kind != y.kind)
            return false;
        if ((x.kind == 0 || x.kind == 3) && x.depth != y.depth)
            return false;
    }
    return true;
}

std::uint16_t intern_state(TokenBlock& block, const LineState& state)
{
    if (state.is_default())
        return default_state_id;
    const std::size_t n = block.states.size();
    // Looks back at most eight entries, which bounds the cost per line; an older equal state may
    // be stored twice. As this comes before the check for a full table, a full block can still
    // share its recent states.
    for (std::size_t back = 1; back <= std::min<std::size_t>(8, n); ++back) {
        if (block.states[n - back] == state)
            return static_cast<std::uint16_t>(n - back);
    }
    if (n >= default_state_id)
        return no_state_id;
    block.states.push_back(state);
    return static_cast<std::uint16_t>(n);
}

TokenBlock block_slice(const TokenBlock& block, std::uint64_t from, std::uint64_t to)
{
    QUORV_ASSERT(block.first_line <= from && from <= to && to <= block.end_line(),
                 "a block slice lies inside its block");
    const std::size_t r0 = from - block.first_line;
    const std::size_t r1 = to - block.first_line;
    const std::uint32_t base = block.line_starts.empty() || r0 == block.line_starts.size()
                                   ? static_cast<std::uint32_t>(block.tokens.size())
                                   : (block.line_starts[r0] & first_token_mask);
    const std::uint32_t end = r1 == block.line_starts.size()
                                  ? static_cast<std::uint32_t>(block.tokens.size())
                                  : (block.line_starts[r1] & first_token_mask);
    TokenBlock out;
    out.first_line = from;
    out.line_starts.reserve(r1 - r0);
    // Subtracting base leaves starts_inside_bit alone, because base is no larger than the index in
    // the lower 31 bits: 0x80000005 with base 5 becomes 0x80000000.
    for (std::size_t r = r0; r < r1; ++r)
        out.line_starts.push_back(block.line_starts[r] - base);
    out.tokens.assign(block.tokens.begin() + base, block.tokens.begin() + end);
    out.state_ids.reserve(r1 - r0);
    for (std::size_t r = r0; r < r1; ++r)
        out.state_ids.push_back(reintern(out, block, block.state_ids[r]));
    return out;
}

void blocks_push_merge(std::vector<TokenBlock>& blocks, TokenBlock&& block)
{
    if (!blocks.empty()) {
        TokenBlock& last = blocks.back();
        if (last.end_line() == block.first_line &&
            last.line_count() + block.line_count() <= max_block_lines) {
            // The token count must be taken before the tokens are appended, as it is the shift for
            // each new line start.
            const auto offset = static_cast<std::uint32_t>(last.tokens.size());
            for (std::uint32_t entry : block.line_starts)
                last.line_starts.push_back(entry + offset);
            last.tokens.insert(last.tokens.end(), block.tokens.begin(), block.tokens.end());
            for (std::uint16_t id : block.state_ids)
                last.state_ids.push_back(reintern(last, block, id));
            return;
        }
    }
    blocks.push_back(std::move(block));
}

const TokenBlock* linecache_block_of(const LineCache& cache, std::uint64_t line)
{
    // Lines before valid_from are stored but not served, and lines from hl_end on may be stale or
    // waiting as kept lines. The blocks alone do not show this.
    if (line < cache.valid_from || line >= cache.hl_end || cache.blocks.empty())
        return nullptr;
    auto index = block_index_at(cache.blocks, line);
    if (!index)
        return nullptr;
    const TokenBlock& block = cache.blocks[*index];
    return line < block.end_line() ? &block : nullptr;
}

void linecache_truncate(LineCache& cache, std::uint64_t line, std::optional<EditShift> edit)
{
    cache.stop_marker.reset();
    if (line >= cache.hl_end && !cache.kept_from)
        return;
    // Lines can be kept for one edit at a time: if some already wait from an earlier edit,
    // everything from the cut on is dropped instead. There must also be cached lines after the
    // edit, or there is nothing to keep.
    if (edit && !cache.kept_from && !cache.blocks.empty() &&
        cache.blocks.back().end_line() > edit->old_after) {
        if (edit->old_after != edit->new_after) {
            TokenBlock empty;
            empty.first_line = edit->new_after;
            linecache_splice(cache, line, edit->old_after, std::move(empty));
        }
        // When the line count is unchanged, the changed lines stay in their blocks, and lowering
        // hl_end is what hides them from readers.
        cache.hl_end = std::min(line, cache.hl_end);
        cache.kept_from = edit->new_after;
        return;
    }
    // With kept lines waiting, `line` may lie beyond hl_end; taking the smaller of the two makes
    // sure the kept lines are dropped too.
    const std::uint64_t cut = std::min(line, cache.hl_end);
    while (!cache.blocks.empty() && cache.blocks.back().first_line >= cut)
        cache.blocks.pop_back();
    if (!cache.blocks.empty()) {
        // This block starts before the cut, so it keeps at least one line. Tokens are cut first,
        // since their end is read from a line entry that the next statement removes. The state
        // table stays whole, which keeps the remaining ids valid.
        TokenBlock& block = cache.blocks.back();
        const std::uint64_t r = cut - block.first_line;
        if (r < block.line_count()) {
            block.tokens.resize(block.line_starts[r] & first_token_mask);
            block.line_starts.resize(r);
            block.state_ids.resize(r);
        }
    }
    cache.hl_end = cut;
    cache.kept_from.reset();
}

void linecache_splice(LineCache& cache, std::uint64_t a, std::uint64_t b, TokenBlock&& block)
{
    std::vector<TokenBlock>& blocks = cache.blocks;
    // v is the first block that reaches past a, and e counts the blocks that start before b. The
    // blocks in [v, u) are the ones replaced.
    const std::size_t v = static_cast<std::size_t>(
        std::partition_point(blocks.begin(), blocks.end(),
                             [a](const TokenBlock& x) { return x.end_line() <= a; }) -
        blocks.begin());
    const std::size_t e = static_cast<std::size_t>(
        std::partition_point(blocks.begin(), blocks.end(),
                             [b](const TokenBlock& x) { return x.first_line < b; }) -
        blocks.begin());
    const std::size_t u = std::max(v, e);
    const std::uint64_t f = block.first_line;
    const std::uint64_t g = block.end_line();

    std::vector<TokenBlock> pieces;
    if (v < blocks.size() && blocks[v].first_line < a)
        blocks_push_merge(pieces, block_slice(blocks[v], blocks[v].first_line, a));
    for (std::uint64_t from = f; from < g; from += max_block_lines)
        blocks_push_merge(pieces, block_slice(block, from, std::min(g, from + max_block_lines)));
    if (u >= 1 && blocks[u - 1].end_line() > b) {
        TokenBlock tail = block_slice(blocks[u - 1], b, blocks[u - 1].end_line());
        tail.first_line = g;
        blocks_push_merge(pieces, std::move(tail));
    }
    // Replace in place where the counts agree, so that a splice in a long document shifts the
    // blocks after it at most once.
    const std::size_t inserted = pieces.size();
    const std::size_t common = std::min(u - v, inserted);
    std::move(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(common),
              blocks.begin() + static_cast<std::ptrdiff_t>(v));
    const auto rest = blocks.begin() + static_cast<std::ptrdiff_t>(v + common);
    if (inserted > common)
        blocks.insert(rest,
                      std::make_move_iterator(pieces.begin() + static_cast<std::ptrdiff_t>(common)),
                      std::make_move_iterator(pieces.end()));
    else
        blocks.erase(rest, rest + static_cast<std::ptrdiff_t>(u - v - common));
    // Blocks after the pieces move by g - b. The unsigned sum also holds when lines were removed,
    // because first_line is at least b there.
    if (g != b) {
        for (std::size_t i = v + inserted; i < blocks.size(); ++i)
            blocks[i].first_line = blocks[i].first_line + g - b;
    }
}

const TokenBlock* cache_find_line(const HighlightCache& cache, std::uint64_t line)
{
    if (const TokenBlock* block = linecache_block_of(cache.main, line))
        return block;
    for (const LineCache& window : cache.windows) {
        if (const TokenBlock* block = linecache_block_of(window, line))
            return block;
    }
    return nullptr;
}

std::optional<std::uint64_t> cache_line_source(const HighlightCache& cache, std::uint64_t line)
{
    if (linecache_block_of(cache.main, line) != nullptr)
        return 0;
    for (const LineCache& window : cache.windows) {
        if (linecache_block_of(window, line) != nullptr)
            return window.start + 1;
    }
    return std::nullopt;
}

std::optional<bool> cache_line_tokens(const HighlightCache& cache, std::uint64_t line,
                                      std::vector<HighlightToken>& out, TokenReadMode mode)
{
    const TokenBlock* block = cache_find_line(cache, line);
    if (block == nullptr)
        return std::nullopt;
    const std::size_t r = line - block->first_line;
    const std::uint32_t entry = block->line_starts[r];
    const std::size_t from = entry & first_token_mask;
    const std::size_t to = r + 1 < block->line_starts.size()
                               ? (block->line_starts[r + 1] & first_token_mask)
                               : block->tokens.size();
    if (mode != TokenReadMode::Literals)
        out.reserve(out.size() + (to - from));
    for (std::size_t i = from; i < to; ++i) {
        const CachedToken& t = block->tokens[i];
        std::uint8_t kind = t.kind;
        switch (mode) {
        case TokenReadMode::Paint:
            if (kind == 0)
                continue;
            break;
        case TokenReadMode::Words:
            // The flag is tested before the kind, so not-code text of kind 0 comes out as a string
            // instead of being skipped.
            if ((t.flags & token_not_code) != 0)
                kind = static_cast<std::uint8_t>(TokenKind::String);
            else if (kind == 0)
                continue;
            break;
        case TokenReadMode::Literals:
            if ((t.flags & token_literal) == 0)
                continue;
            kind = static_cast<std::uint8_t>(TokenKind::String);
            break;
        }
        out.push_back({t.start, t.end, static_cast<TokenKind>(kind)});
    }
    return (entry & starts_inside_bit) != 0;
}

bool line_literal_test(const HighlightCache& cache, std::uint64_t line,
                       std::span<const std::uint64_t> outside,
                       std::span<const std::uint64_t> inside)
{
    std::vector<HighlightToken> literals;
    if (!cache_line_tokens(cache, line, literals, TokenReadMode::Literals))
        return false;
    const auto in_literal = [&literals](std::uint64_t column) {
        return std::any_of(literals.begin(), literals.end(), [column](const HighlightToken& t) {
            return t.start <= column && column < t.end;
        });
    };
    if (std::any_of(outside.begin(), outside.end(), in_literal))
        return false;
    return std::all_of(inside.begin(), inside.end(), in_literal);
}

void cache_invalidate_from_line(HighlightCache& cache, std::uint64_t line, std::uint64_t lower,
                                std::optional<EditShift> edit)
{
    // An edit beyond hl_end touches no served line, but kept lines still have to go, as they wait
    // on the numbering of an earlier edit.
    LineCache& main = cache.main;
    if (lower < main.hl_end)
        linecache_truncate(main, std::max(main.start, lower), edit);
    else if (main.kept_from)
        linecache_truncate(main, std::max(main.start, main.hl_end), edit);

    std::vector<LineCache> kept;
    kept.reserve(cache.windows.size());
    for (LineCache& window : cache.windows) {
        // A window that starts above the changed line is cut like the main cache. One that starts
        // at or below it would need new line numbers, so it survives only an edit that ends above
        // it and keeps the line count.
        if (window.start < line) {
            if (lower < window.hl_end || window.kept_from) {
                linecache_truncate(window, std::max(window.start, lower), edit);
                if (edit) {
                    // The limit moves with the lines: 1,000 with a shift from 501 to 504 becomes
                    // 1,003. Adding before subtracting lets the shift go either way without a
                    // signed difference.
                    const std::uint64_t grown = add_saturating(window.end_limit, edit->new_after);
                    window.end_limit = grown > edit->old_after ? grown - edit->old_after : 0;
                }
            }
            kept.push_back(std::move(window));
        } else if (edit && edit->old_after == edit->new_after && edit->old_after <= window.start) {
            kept.push_back(std::move(window));
        }
    }
    cache.windows = std::move(kept);
}

bool language_reaches_back(std::string_view language_id)
{
    return language_id == "elixir" || language_id == "ruby";
}

DocumentHighlighter new_document_highlighter(const LanguageDef& language)
{
    DocumentHighlighter highlighter;
    highlighter.language = &language;
    // A language with a tokenizer gets its cache at once. One served by the registry can start
    // without a cache and receive it in reload_grammar_if_changed when a compiled definition is
    // there.
    if (syntax_language_tokenizer(language) != nullptr)
        highlighter.cache.emplace();
    highlighter.link = registry_link_for_language(language.id);
    return highlighter;
}

bool reload_grammar_if_changed(DocumentHighlighter& highlighter)
{
    if (!highlighter.link)
        return false;
    std::optional<RuntimeLookup> found = registry_link_reload(*highlighter.link);
    if (!found)
        return false;
    // The old lines came from another definition and cannot be mixed with new ones. Without a
    // compiled result the cache stays unset and the document reads as plain text.
    highlighter.cache.reset();
    if (found->compiled) {
        highlighter.cache.emplace();
        highlighter.cache->runtime = std::move(found->compiled);
    }
    return true;
}

void invalidate_line(DocumentHighlighter& highlighter, std::uint64_t line)
{
    if (!highlighter.cache)
        return;
    const std::uint64_t lower =
        language_reaches_back(highlighter.language->id) ? 0 : (line < 256 ? 0 : line - 256);
    cache_invalidate_from_line(*highlighter.cache, line, lower, std::nullopt);
}

bool line_tokens_mode(const DocumentHighlighter& highlighter, std::uint64_t line,
                      std::vector<HighlightToken>& out, TokenReadMode mode)
{
    out.clear();
    if (!highlighter.cache)
        return true;
    // A cache from another registry version is not read. The answer is still true, so the caller
    // gets plain text and not the sign for a line that is missing.
    const std::optional<RegistryLink>& link = highlighter.link;
    if (link && (!link->seen || link->seen_version != link->registry->version()))
        return true;
    return cache_line_tokens(*highlighter.cache, line, out, mode).has_value();
}

std::optional<std::pair<std::uint64_t, std::uint64_t>>
line_source(const DocumentHighlighter& highlighter, std::uint64_t line)
{
    using Source = std::pair<std::uint64_t, std::uint64_t>;
    const std::optional<RegistryLink>& link = highlighter.link;
    std::uint64_t version = 0;
    if (link) {
        version = link->registry->version();
        const bool current = link->seen && link->seen_version == version;
        if (!current || !highlighter.cache) {
            // While a definition may still arrive, the line gets no key. Once nothing is pending,
            // plain text is keyed as 0 with the current version.
            if (link->pending || link->registry->pending() > 0)
                return std::nullopt;
            return Source{0, version};
        }
    } else if (!highlighter.cache) {
        return Source{0, 0};
    }
    const std::optional<std::uint64_t> source = cache_line_source(*highlighter.cache, line);
    if (!source)
        return std::nullopt;
    return Source{*source, version};
}

bool line_tokens_paint(const DocumentHighlighter& highlighter, std::uint64_t line,
                       std::vector<HighlightToken>& out)
{
    return line_tokens_mode(highlighter, line, out, TokenReadMode::Paint);
}

} // namespace quorv::syntax
