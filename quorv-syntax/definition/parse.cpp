/*
 * Reads the line-based text of a syntax definition into a SyntaxDefinition. Each line is cut into
 * tokens; an unindented line is a directive that fills a field or opens a keywords, mode or
 * fragment block, and an indented line adds to the block opened last. The first problem ends
 * reading and is returned with its file name and line number. Kinds, mode options and rule words
 * are stored as written, together with their locations, so that compilation can check them and
 * still point at the right line.
 */
#include "quorv-syntax/definition/parse.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"
#include "quorv-syntax/ascii.h"
#include "quorv-syntax/definition_error.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace quorv::syntax {
namespace {

// Decodes one whole code point at `at` and leaves `next` just behind it, whether or not it is
// blank. Callers use `next` to step through UTF-8 text without stopping inside a character.
bool is_blank_at(std::string_view line, std::size_t at, std::size_t& next)
{
    next = at;
    return core::unicode_is_white_space(core::utf8_decode(line, next));
}

/// Cuts a line into tokens; quoted tokens keep their opening delimiter so later stages can
/// tell them apart.
Result<std::vector<std::string>> tokenize(std::string_view line, bool indented,
                                          const SourceLocation& location)
{
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t next = 0;
        if (is_blank_at(line, at, next)) {
            at = next;
            continue;
        }
        const char first = line[at];
        // A `#` starts a comment only where a token could begin. Inside a bare word such as `a#b`,
        // or within quotes or a regex, it is ordinary text.
        if (first == '#')
            break;
        // A slash opens a regex on indented lines alone. On a directive line it is plain text,
        // which is what lets `comment line //` pass its marker unquoted.
        if (first == '"' || (indented && first == '/')) {
            std::string token(1, first);
            std::size_t i = at + 1;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i];
                if (c == first) {
                    closed = true;
                    ++i;
                    break;
                }
                // Takes a backslash and the byte after it as one pair, so an escaped delimiter
                // does not close the token. `\"` in quotes and `\/` in a regex lose the backslash.
                // `\\` becomes one backslash in quotes but stays double in a regex, where the
                // regex syntax needs it. Other pairs such as `\b` pass through unchanged.
                if (c == '\\' && i + 1 < line.size()) {
                    const char escaped = line[i + 1];
                    if (escaped == first) {
                        token.push_back(first);
                    } else if (escaped == '\\' && first == '"') {
                        token.push_back('\\');
                    } else {
                        token.push_back('\\');
                        token.push_back(escaped);
                    }
                    i += 2;
                    continue;
                }
                token.push_back(c);
                ++i;
            }
            if (!closed)
                return definition_failure(fmt::format("{}: missing closing {}", location, first));
            // The token has its opening delimiter but not its closing one: `"a b"` is stored as
            // `"a b`, and `""` as a lone quote. Text directly after the closing delimiter starts a
            // new token.
            tokens.push_back(std::move(token));
            at = i;
            continue;
        }
        // A bare word runs to the next blank, so quotes and slashes inside it are kept. Its first
        // character is known not to be blank, which guarantees that `at` moves forward.
        std::size_t end = at;
        while (end < line.size() && !is_blank_at(line, end, next))
            end = next;
        tokens.emplace_back(line.substr(at, end - at));
        at = end;
    }
    return tokens;
}

// The last component of the path, used in front of the line number in problems: `langs/x.syntax`
// gives `x.syntax`, and trailing slashes are ignored. A path ending in `.` or `..` as its
// component, or consisting of slashes, gives an empty name.
std::string location_name(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last == ".." || last == "." || last == "/")
        last = {};
    return std::string(last);
}

// Removes one leading quote at most. The tokenizer has already dropped the closing quote, so text
// that itself begins with a quote keeps it.
std::string unquoted(std::string_view token)
{
    if (token.starts_with('"'))
        token.remove_prefix(1);
    return std::string(token);
}

// The first character has to be an ASCII letter; digits may follow, so `r2` passes and `2r` does
// not.
bool valid_string_prefix(std::string_view prefix)
{
    return !prefix.empty() &&
           ((prefix[0] >= 'a' && prefix[0] <= 'z') || (prefix[0] >= 'A' && prefix[0] <= 'Z')) &&
           std::all_of(prefix.begin(), prefix.end(), is_ascii_alnum);
}

// Directives for which header_line reads args[0] without checking the size itself. A new directive
// that does so has to be listed here, with the array size raised to match, or a line without a
// value would read past the end of args.
constexpr std::array<std::string_view, 15> needs_value = {
    "language",     "extends",       "first-line",
    "indent-after", "name-suffixes", "long-bracket-comments",
    "surround",     "mode",          "fragment",
    "table",        "name-chars",    "name-sigils",
    "indent-unit",  "welk",          "keywords"};

// What an indented line belongs to.
enum class Block {
    None,
    Keywords,
    Mode,
    Fragment
};

// Holds the state carried from line to line while one text is read. It serves for a single read(),
// which moves the finished definition out.
class DefinitionReader {
public:
    // The member initializer copies the short name out of `source_path` before the constructor
    // body moves the string away.
    explicit DefinitionReader(std::string source_path)
        : m_name(location_name(source_path))
    {
        m_def.source_path = std::move(source_path);
    }

    Result<SyntaxDefinition> read(std::string_view text)
    {
        std::size_t number = 0;
        // Each pass takes one line off the front of `text`. A final line without a newline is
        // still read, and a newline at the very end does not start another line.
        while (!text.empty() || number == 0) {
            ++number;
            const std::size_t feed = text.find('\n');
            std::string_view line = text.substr(0, feed);
            text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
            if (feed != std::string_view::npos && line.ends_with('\r'))
                line.remove_suffix(1);
            const SourceLocation location = m_name + ":" + std::to_string(number);
            const bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
            QUORV_TRY(std::vector<std::string> tokens, tokenize(line, indented, location));
            // Blank and comment lines leave the open block as it is, so a mode can continue after
            // them, even after a comment that starts in the first column.
            if (tokens.empty())
                continue;
            if (indented) {
                QUORV_TRY_VOID(indented_line(tokens, location));
            } else {
                QUORV_TRY_VOID(header_line(tokens, location));
            }
            if (feed == std::string_view::npos)
                break;
        }
        // Has to wait until the last line, because directives may come in any order and the
        // conflict may appear at either end of the text.
        QUORV_TRY_VOID(check_engine_grammar());
        return std::move(m_def);
    }

private:
    Result<void> indented_line(std::span<const std::string> tokens, const SourceLocation& location)
    {
        switch (m_block) {
        case Block::None:
            return definition_failure(fmt::format("{}: indented line outside a block", location));
        // A keyword list can run over several lines, each adding to the same list. Here and for
        // modes back() has an element, because header_line pushes the entry before it sets the
        // block.
        case Block::Keywords:
            for (const std::string& token : tokens)
                m_def.keyword_lists.back().words.push_back(token);
            return {};
        case Block::Mode: {
            QUORV_TRY(RuleItem item, parse_rule_line(tokens, location));
            m_def.modes.back().items.push_back(std::move(item));
            return {};
        }
        case Block::Fragment: {
            QUORV_TRY(RuleItem item, parse_rule_line(tokens, location));
            m_def.fragments[m_fragment].push_back(std::move(item));
            return {};
        }
        }
        return {};
    }

    // Handles a directive line. Arguments lose their quote marker first, so quoted and bare values
    // are treated alike. Directives that append to a list add up when repeated, while for single
    // values such as `language` the last one wins.
    Result<void> header_line(std::span<const std::string> tokens, const SourceLocation& location)
    {
        const std::string& directive = tokens[0];
        std::vector<std::string> args;
        for (const std::string& token : tokens.subspan(1))
            args.push_back(unquoted(token));
        // Any directive closes the previous block. After a `name` line, for example, an indented
        // line is a problem until another keywords, mode or fragment line opens a block.
        m_block = Block::None;
        if (std::find(needs_value.begin(), needs_value.end(), directive) != needs_value.end() &&
            args.empty())
            return definition_failure(fmt::format("{}: `{}` needs a value", location, directive));

        const auto append = [&](std::vector<std::string>& list) {
            list.insert(list.end(), args.begin(), args.end());
        };
        if (directive == "language") {
            m_def.id = args[0];
        } else if (directive == "name") {
            m_def.name = fmt::format("{}", fmt::join(args, " "));
        } else if (directive == "extensions") {
            append(m_def.extensions);
        } else if (directive == "files") {
            append(m_def.files);
        } else if (directive == "prefixes") {
            append(m_def.prefixes);
        } else if (directive == "interpreters") {
            append(m_def.interpreters);
        } else if (directive == "editor") {
            append(m_def.editor);
        } else if (directive == "string-prefixes") {
            // all_of is true for an empty range, so a line without prefixes needs its own test.
            if (args.empty() || !std::all_of(args.begin(), args.end(), valid_string_prefix))
                return definition_failure(
                    fmt::format("{}: expected prefixes of ASCII letters and digits", location));
            append(m_def.string_prefixes);
        } else if (directive == "comment") {
            return comment_line(args, location);
        } else if (directive == "name-chars") {
            m_def.name_chars = args[0];
        } else if (directive == "name-sigils") {
            m_def.name_sigils = args[0];
        } else if (directive == "name-suffixes") {
            m_def.name_suffixes = args[0];
        } else if (directive == "surround") {
            m_def.surround = args[0];
        } else if (directive == "indent-after") {
            m_def.indent_after = args[0];
        } else if (directive == "indent-unit") {
            m_def.indent_unit = args[0];
        } else if (directive == "long-bracket-comments") {
            m_def.long_bracket_comments = args[0];
        } else if (directive == "first-line") {
            m_def.first_line_mode = args[0];
        } else if (directive == "welk") {
            m_def.engine_grammar = args[0];
        } else if (directive == "extends") {
            m_def.extends = args[0];
            // Kept because the base is looked up later, during compilation, when a problem has to
            // name the line of this `extends`.
            m_def.extends_location = location;
        } else if (directive == "tag-indent") {
            m_def.tag_indent = true;
        } else if (directive == "ignore-case") {
            m_def.ignore_case = true;
        } else if (directive == "table") {
            if (args[0] != "dense" && args[0] != "sparse")
                return definition_failure(
                    fmt::format("{}: unknown table kind `{}`", location, args[0]));
        } else if (directive == "keywords") {
            KeywordListDef list{.kind = args[0], .location = location};
            // `keywords builtin replace nil` gives kind builtin, replace set and the words {nil};
            // without the flag the words start at index 1. A literal `replace` right after the
            // kind is therefore read as the flag, not as a keyword.
            list.replace = args.size() > 1 && args[1] == "replace";
            list.words.assign(args.begin() + (list.replace ? 2 : 1), args.end());
            m_def.keyword_lists.push_back(std::move(list));
            m_block = Block::Keywords;
        } else if (directive == "role") {
            return role_line(args, location);
        } else if (directive == "mode") {
            // A repeated mode name is pushed again rather than merged; compilation reports the
            // duplicate.
            m_def.modes.push_back(ModeDef{
                .name = args[0], .options = {args.begin() + 1, args.end()}, .location = location});
            m_block = Block::Mode;
        } else if (directive == "fragment") {
            m_fragment = args[0];
            // Indexing creates the entry, so a fragment without rules is still known by name.
            // Clearing it means a repeated fragment replaces the earlier one.
            m_def.fragments[m_fragment].clear();
            m_block = Block::Fragment;
        } else {
            return definition_failure(
                fmt::format("{}: unknown directive `{}`", location, directive));
        }
        return {};
    }

    // The line form takes exactly one marker. The block form takes two and looks for `nested`
    // among the words after them; once set, that flag holds for the whole language, not for one
    // pair of markers.
    Result<void> comment_line(const std::vector<std::string>& args, const SourceLocation& location)
    {
        if (args.size() == 2 && args[0] == "line") {
            m_def.line_comments.push_back(args[1]);
            return {};
        }
        if (args.size() >= 3 && args[0] == "block") {
            m_def.block_comments.emplace_back(args[1], args[2]);
            if (std::find(args.begin() + 3, args.end(), "nested") != args.end())
                m_def.nested_block_comments = true;
            return {};
        }
        return definition_failure(
            fmt::format("{}: expected `comment line X` or `comment block A B`", location));
    }

    // Splits at the first `->`. In `role word capitalized -> type` the arrow is at index 2, the
    // least allowed, and the condition words are empty. An unknown condition is accepted here and
    // reported by compilation.
    Result<void> role_line(const std::vector<std::string>& args, const SourceLocation& location)
    {
        const auto arrow = std::find(args.begin(), args.end(), "->");
        if (arrow == args.end())
            return definition_failure(fmt::format("{}: a role needs `-> kind`", location));
        // Besides subject and condition, this makes sure that something follows the arrow, which
        // `*(arrow + 1)` below relies on.
        if (arrow - args.begin() < 2 || arrow + 1 == args.end())
            return definition_failure(fmt::format(
                "{}: expected `role <kind> <after|before|capitalized> … -> <kind>`", location));
        m_def.roles.push_back(RoleDef{.subject = args[0],
                                      .condition = args[1],
                                      .condition_words = {args.begin() + 2, arrow},
                                      .target = *(arrow + 1),
                                      .location = location});
        return {};
    }

    Result<void> check_engine_grammar() const
    {
        if (!m_def.engine_grammar)
            return {};
        const bool only_capitalized_types =
            std::all_of(m_def.roles.begin(), m_def.roles.end(), [](const RoleDef& role) {
                return role.subject == "word" && role.condition == "capitalized" &&
                       role.condition_words.empty() && role.target == "type";
            });
        if (m_def.extends || !m_def.modes.empty() || !m_def.keyword_lists.empty() ||
            !m_def.fragments.empty() || !only_capitalized_types)
            return definition_failure(
                fmt::format("{}:1: welk cannot be combined with custom rules", m_def.source_path));
        return {};
    }

    std::string m_name;
    SyntaxDefinition m_def;
    Block m_block = Block::None;
    // Name of the fragment being filled. Fragments are looked up by name, so unlike modes the
    // current one cannot be reached through back().
    std::string m_fragment;
};

} // namespace

Result<SyntaxDefinition> parse_syntax_definition(std::string source_path, std::string_view text)
{
    return DefinitionReader(std::move(source_path)).read(text);
}

// Expects at least one token, cut as an indented line so that a regex still has its opening slash.
// `/a/ text push m` gives the regex `a`, the kind `text` and the words {push, m}. Kind and words
// keep their quote markers, which is how later stages tell `"text"` from `text`.
Result<RuleItem> parse_rule_line(std::span<const std::string> tokens,
                                 const SourceLocation& location)
{
    const std::string& first = tokens[0];
    if (first.starts_with('/')) {
        if (tokens.size() < 2)
            return definition_failure(
                fmt::format("{}: a rule needs a kind after the regex", location));
        return RuleItem(RuleDef{.regex = first.substr(1),
                                .kind = tokens[1],
                                .words = {tokens.begin() + 2, tokens.end()},
                                .location = location});
    }
    if (first.starts_with('@'))
        return RuleItem(FragmentRef{.name = first.substr(1), .location = location});
    return definition_failure(fmt::format("{}: a rule starts with /regex/ or @fragment", location));
}

} // namespace quorv::syntax
