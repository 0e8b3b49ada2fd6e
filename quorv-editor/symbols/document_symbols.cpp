/*
 * Turns a document into a flat list of symbols that carry their nesting depth. Lines are read in
 * order; a skipper drops those in comments, multi-line strings or fences, and the rest go to the C
 * rules or the plain line patterns. A stack of containers, ordered by rising level, gives a symbol
 * its parent, depth and default detail, and the C rules read that same stack to recognise members.
 * The skippers and the C state remember earlier lines, so a read has to start at the first line
 * and leave none out. The enclosing function search builds on the finished list.
 */
#include "quorv-editor/symbols/document_symbols.h"

#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/document/rope_line_reader.h"
#include "quorv-editor/document/syntax_highlighter.h"
#include "quorv-editor/symbols/c_symbols.h"
#include "quorv-editor/symbols/text_chars.h"

#include <algorithm>

namespace quorv::editor {

namespace {

bool starts_with(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Counts without overlap, so six quotes in a row hold two triple quotes. The needle must not be
// empty: the search would then never move on.
std::size_t count_occurrences(std::string_view text, std::string_view needle)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

/// Skips quoted strings and finds long brackets (with the introducer a comment, without it a
/// long string); an introducer without a bracket ends the line as a line comment. Returns the
/// closing text of a bracket the line leaves open.
std::optional<std::string> long_bracket_scan(std::string_view line, std::string_view introducer)
{
    std::size_t at = 0;
    while (at < line.size()) {
        const char c = line[at];
        if (c == '"' || c == '\'') {
            std::size_t end = at + 1;
            // A backslash steps over two bytes, so an escaped quote does not close the string. If
            // no closing quote follows, the rest of the line is string and cannot open a bracket.
            while (end < line.size() && line[end] != c)
                end += line[end] == '\\' ? 2 : 1;
            if (end >= line.size())
                return std::nullopt;
            at = end + 1;
            continue;
        }
        const bool introduced = starts_with(line.substr(at), introducer);
        std::size_t bracket = introduced ? at + introducer.size() : at;
        if (bracket < line.size() && line[bracket] == '[') {
            std::size_t level_end = bracket + 1;
            while (level_end < line.size() && line[level_end] == '=')
                ++level_end;
            if (level_end < line.size() && line[level_end] == '[') {
                // The closing text needs as many "=" as the opening one: "[==[" has 2 levels and
                // gives "]==]", while "[[" gives "]]".
                const std::size_t levels = level_end - bracket - 1;
                std::string closing = "]" + std::string(levels, '=') + "]";
                const std::size_t close = line.find(closing, level_end + 1);
                if (close == std::string_view::npos)
                    return closing;
                at = close + closing.size();
                continue;
            }
        }
        // Reached when no long bracket follows the introducer, so the rest of the line is a
        // comment.
        if (introduced)
            return std::nullopt;
        ++at; // only ASCII is compared, so stepping by bytes finds the same places
    }
    return std::nullopt;
}

/// Line-by-line skipping of comments, docstrings and fences.
class LineSkipper {
public:
    explicit LineSkipper(const syntax::LanguageDef& language)
        : m_language(language)
        , m_markdown(language.id == "markdown")
    {
    }

    bool skip(std::string_view line)
    {
        const std::string_view trimmed = trim_blank_start(line);
        if (m_markdown) {
            // Both fence marks flip the same flag, so either one closes a fence the other opened.
            // The fence line itself is skipped as well.
            if (starts_with(trimmed, "```") || starts_with(trimmed, "~~~")) {
                m_in_fence = !m_in_fence;
                return true;
            }
            return m_in_fence;
        }
        // A non-empty closing text means an earlier line left the comment open. The line that
        // closes it is skipped whole.
        if (!m_block_close.empty()) {
            if (line.find(m_block_close) != std::string_view::npos)
                m_block_close.clear();
            return true;
        }
        for (const syntax::CommentPair& pair : m_language.block_comments) {
            if (!pair.open.empty() && starts_with(trimmed, pair.open)) {
                if (trimmed.substr(pair.open.size()).find(pair.close) == std::string_view::npos)
                    m_block_close.assign(pair.close);
                return true;
            }
        }
        if (!m_language.long_bracket.empty()) {
            if (!m_long_close.empty()) {
                if (line.find(m_long_close) != std::string_view::npos)
                    m_long_close.clear();
                return true;
            }
            // The opening line is not skipped here, since code may stand before the bracket; only
            // the lines after it are, up to and including the one that closes it.
            if (std::optional<std::string> open = long_bracket_scan(line, m_language.long_bracket))
                m_long_close = std::move(*open);
        }
        if (m_language.triple_strings) {
            const std::size_t count =
                count_occurrences(line, "\"\"\"") + count_occurrences(line, "'''");
            // An odd number of marks flips the state. A one-line docstring has two and leaves it
            // alone; x = """ has one, so that line is still read and the following lines are
            // skipped, the closing one included.
            const bool was_inside = m_in_triple;
            m_in_triple = (count % 2 == 1) ? !m_in_triple : m_in_triple;
            if (was_inside)
                return true;
            if (count > 0 && (starts_with(trimmed, "\"") || starts_with(trimmed, "'")))
                return true;
        }
        // Keeps "#define" lines readable in languages where "#" starts a line comment.
        if (!starts_with(trimmed, "#define")) {
            for (std::string_view token : m_language.line_comments) {
                if (starts_with(trimmed, token))
                    return true;
            }
        }
        return false;
    }

private:
    const syntax::LanguageDef& m_language;
    bool m_markdown = false;
    bool m_in_fence = false;
    bool m_in_triple = false;
    std::string m_block_close;
    std::string m_long_close;
};

/// Skips the lines of a "jai" document that its highlighter puts in comments or strings.
class JaiSkipper {
public:
    explicit JaiSkipper(const core::Rope& text)
        : m_text(text)
        , m_highlighter(make_syntax_highlighter("jai"))
    {
        if (m_highlighter)
            m_highlighter->reload_grammar_if_changed();
    }

    bool skip(std::uint64_t line, std::string_view line_text)
    {
        HighlightCacheAccess* cache = m_highlighter ? m_highlighter->find_cache() : nullptr;
        if (cache == nullptr)
            return false;
        // The lines above have to be highlighted first, because a comment or string may have begun
        // there.
        highlight_run_to_line(*cache, *m_highlighter, m_text, LineIndex(line));
        m_tokens.clear();
        const std::optional<bool> flag =
            cache->line_tokens(LineIndex(line), m_tokens, TokenMode::Paint);
        // A true flag skips the line outright; a false or absent one leaves the choice to the
        // first token.
        if (flag && *flag)
            return true;
        if (m_tokens.empty())
            return false;
        const HighlightToken& first = m_tokens.front();
        if (first.kind != 4 && first.kind != 7)
            return false;
        // The token start counts characters while the line is sliced by bytes, hence the
        // conversion. The line is skipped only if nothing but blanks stands before the token.
        const std::size_t before = core::utf8_byte_of_char(line_text, first.start);
        return trim_blank_start(line_text.substr(0, before)).empty();
    }

private:
    core::DocText m_text;
    std::unique_ptr<SyntaxHighlighter> m_highlighter;
    std::vector<HighlightToken> m_tokens;
};

// Other kinds, such as variables and sections, never enter the stack, so nothing nests under them.
bool is_container_kind(SymbolKind kind)
{
    return kind == SymbolKind::Function || kind == SymbolKind::Method || kind == SymbolKind::Type ||
           kind == SymbolKind::Module || kind == SymbolKind::Heading;
}

} // namespace

std::vector<OutlineSymbol> document_symbols(const core::Rope& text,
                                            const syntax::LanguageDef& language,
                                            const CancelToken* cancel)
{
    std::vector<OutlineSymbol> symbols;
    const std::string_view id = language.id;
    const bool jai = id == "jai";
    const bool c_family = is_c_family(id);
    const bool arkts = id == "arkts";
    std::optional<JaiSkipper> jai_skipper;
    if (jai)
        jai_skipper.emplace(text);
    LineSkipper skipper(language);
    CSymbolState c_state;
    std::vector<SymbolContainer> containers;
    std::string line;

    RopeLineReader lines(text);
    for (std::uint64_t index = 0; lines.next(line); ++index) {
        // Looks at the token once per 1024 lines, first at index 1023, so a shorter document is
        // read to its end even when cancelled.
        if ((index & 1023) == 1023 && cancel != nullptr && cancel->is_cancelled())
            break;
        // Skipped lines do not reach the C rules either, so a comment between a return type and
        // its function name leaves the remembered line intact.
        const bool skipped = jai ? jai_skipper->skip(index, line) : skipper.skip(line);
        if (skipped)
            continue;
        std::optional<LineSymbol> symbol =
            c_family ? c_line_symbol(line, id, c_state, containers, text, index)
                     : match_line_symbol(line, id);
        if (!symbol)
            continue;
        // Leaves only containers with a smaller level, so the last one is the parent. After
        // headings of level 1 and 2, another of level 1 removes both.
        while (!containers.empty() && containers.back().level >= symbol->level)
            containers.pop_back();
        const SymbolContainer* parent = containers.empty() ? nullptr : &containers.back();
        // Inside a function body a call followed by a block can look like a function. It is kept
        // only if it matches a declaration or an arrow function.
        if (arkts && symbol->kind == SymbolKind::Function && parent != nullptr &&
            (parent->kind == SymbolKind::Function || parent->kind == SymbolKind::Method) &&
            !symbol_pattern(SymbolPattern::Declaration).is_match(line) &&
            !symbol_pattern(SymbolPattern::ArrowFunction).is_match(line))
            continue;
        // Done before the push below, so the stack holds the final kind, which the nesting checks
        // for later lines depend on.
        if (symbol->kind == SymbolKind::Function && parent != nullptr &&
            (parent->kind == SymbolKind::Type || parent->kind == SymbolKind::Module))
            symbol->kind = SymbolKind::Method;
        // The parent's name is copied before the push, which may reallocate the stack and leave
        // parent dangling.
        std::optional<std::string> detail = symbol->detail;
        if (!detail && parent != nullptr)
            detail = parent->name;
        // Taken before the symbol joins the stack, so it does not count itself.
        const std::uint64_t depth = containers.size();
        if (is_container_kind(symbol->kind))
            containers.push_back({symbol->name, symbol->level, symbol->kind});
        const std::uint8_t heading_level =
            symbol->kind == SymbolKind::Heading ? static_cast<std::uint8_t>(symbol->level) : 0;
        symbols.push_back({std::move(symbol->name), std::move(detail), index, symbol->column, depth,
                           symbol->kind, heading_level});
    }
    return symbols;
}

std::optional<LineRangeCandidate>
enclosing_function_range(const core::Rope& text, const syntax::LanguageDef& language,
                         std::span<const LineRangeCandidate> candidates, std::uint64_t line)
{
    // Symbols come in line order, so this list is already sorted, as the binary search below
    // requires.
    std::vector<std::uint64_t> function_lines;
    for (const OutlineSymbol& symbol : document_symbols(text, language)) {
        if (symbol.kind == SymbolKind::Function || symbol.kind == SymbolKind::Method)
            function_lines.push_back(symbol.line);
    }
    std::optional<LineRangeCandidate> best;
    for (const LineRangeCandidate& candidate : candidates) {
        if (candidate.first >= line || candidate.last < line)
            continue;
        if (!std::binary_search(function_lines.begin(), function_lines.end(), candidate.first))
            continue;
        if (!best || candidate.first >= best->first)
            best = candidate;
    }
    return best;
}

} // namespace quorv::editor
