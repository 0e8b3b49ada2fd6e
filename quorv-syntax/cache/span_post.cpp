/*
 * Turns the engine's styled spans into token kinds and flags, correcting what a style alone cannot
 * tell. SpanPostProcessor picks one of two paths when it is built: a plain mapping, or a full one
 * that also follows regular expressions, JSX nesting, markup tags, Verilog time units and
 * capitalised type names. Tags, fences and JSX contexts live in PostState, so spans must arrive in
 * text order: the kind of one can depend on what came before. CSV lines take a separate route and
 * are split by character, without engine spans.
 */
#include "quorv-syntax/cache/span_post.h"

#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"
#include "quorv-syntax/cache/token_writer.h"
#include "quorv-syntax/language.h"
#include "welk-hl/language.h"

#include <algorithm>
#include <array>
#include <optional>

namespace quorv::syntax {

namespace {

// Compared exactly with the constructor's `name`; a match turns on regular expression tracking
// with the JavaScript flag letters.
constexpr std::array<std::string_view, 13> js_like{"js",     "ts",     "jsx",     "tsx",   "vue",
                                                   "svg",    "html",   "wxml",    "arkts", "astro",
                                                   "liquid", "svelte", "nunjucks"};

// Here span_variable_kind() answers Variable whatever the text looks like.
constexpr std::array<std::string_view, 9> variable_languages{
    "nix", "php", "fish", "perl", "shell", "typst", "dotenv", "nushell", "dockerfile"};

bool one_of_words(std::string_view w, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), w) != words.end();
}

// Bytes from 0x80 up count, so a UTF-8 character is not split. As `@` and `$` count too, `@Foo` is
// one word starting with `@`, which is_type_name() rejects.
bool is_word_byte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '$' ||
           b == '@' || b == '_' || b >= 0x80;
}

bool is_ascii_capital(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool is_ascii_small(char c)
{
    return c >= 'a' && c <= 'z';
}

std::string encode(char32_t c)
{
    std::string s;
    core::utf8_push(s, c);
    return s;
}

// Both mappings are compared: raising must leave the letter alone and lowering must change it.
bool is_upper_letter(char32_t c)
{
    if (!core::unicode_is_cased(c))
        return false;
    const std::string s = encode(c);
    return core::unicode_to_upper(s) == s && core::unicode_to_lower(s) != s;
}

bool is_lower_letter(char32_t c)
{
    if (!core::unicode_is_cased(c))
        return false;
    const std::string s = encode(c);
    return core::unicode_to_lower(s) == s && core::unicode_to_upper(s) != s;
}

// Wants an upper-case first letter and a lower-case one somewhere: `Foo` passes, `FOO` does not.
// Words that ASCII cannot settle are decoded, so `École` passes and `ÉCOLE` does not. The word
// must not be empty.
bool is_type_name(std::string_view word)
{
    const bool has_small = std::any_of(word.begin(), word.end(), is_ascii_small);
    if (is_ascii_capital(word.front()) && has_small)
        return true;
    const bool non_ascii_first = static_cast<unsigned char>(word.front()) >= 0x80;
    const bool has_non_ascii = std::any_of(
        word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (!(non_ascii_first || (is_ascii_capital(word.front()) && !has_small && has_non_ascii)))
        return false;
    std::size_t pos = 0;
    if (!is_upper_letter(core::utf8_decode(word, pos)))
        return false;
    pos = 0;
    while (pos < word.size()) {
        if (is_lower_letter(core::utf8_decode(word, pos)))
            return true;
    }
    return false;
}

bool equals_no_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// Dropping `\r` keeps a fence's info text the same in files with CRLF line ends.
std::string_view trim_blanks(std::string_view t)
{
    const std::size_t a = t.find_first_not_of(" \t\r");
    if (a == std::string_view::npos)
        return {};
    return t.substr(a, t.find_last_not_of(" \t\r") - a + 1);
}

TokenKind in_tag_kind(std::string_view language_id, std::string_view token, std::uint8_t style)
{
    return style == 1 || style == 10 ? TokenKind::Attribute
                                     : kind_for_style_lang(language_id, token, style);
}

/// Fence markers of Markdown: a run of three or more backticks or tildes alone at the start
/// of its line. Nothing when the span is no fence marker or the marker is an ordinary span.
std::optional<TokenKind> markdown_fence(PostState& state, std::string_view text, std::uint32_t s,
                                        std::uint32_t e)
{
    const std::string_view span = text.substr(s, e - s);
    if (span.size() < 3 || (span[0] != '`' && span[0] != '~') ||
        span.find_first_not_of(span[0]) != std::string_view::npos)
        return std::nullopt;
    // The test for 0 keeps `s - 1` from wrapping round.
    const std::size_t line_start = text.rfind('\n', s == 0 ? 0 : s - 1);
    const std::size_t from = line_start == std::string_view::npos || s == 0 ? 0 : line_start + 1;
    if (!trim_blanks(text.substr(from, s - from)).empty())
        return std::nullopt;
    const std::size_t line_end = std::min(text.find('\n', e), text.size());
    const std::string_view info = trim_blanks(text.substr(e, line_end - e));
    if (state.fence) {
        // Closing needs the same character, at least the opening length and no info text, so three
        // backticks inside a block opened with four stay an ordinary span.
        if (span[0] == state.fence->fence && span.size() >= state.fence->length && info.empty()) {
            state.fence.reset();
            return TokenKind::String;
        }
        return std::nullopt;
    }
    MarkdownFence fence;
    fence.length = span.size();
    fence.fence = span[0];
    // An unknown info text still opens the fence, but without a language, and the contents then
    // use the fallback of markup_region_language().
    if (const LanguageDef* language = syntax_language_for_fence(info))
        fence.language = std::string(language->id);
    state.fence = std::move(fence);
    return TokenKind::String;
}

} // namespace

bool syntax_is_markup_language(std::string_view language_id)
{
    return one_of_words(language_id, {"vue", "svg", "astro", "html", "wxml", "svelte", "liquid",
                                      "nunjucks", "markdown"});
}

// Embedded code comes before an open fence, and the fence before `fallback`. The result may point
// into `state.fence`, so it must not be used after the fence changes.
std::string_view markup_region_language(const PostState& state, std::string_view fallback)
{
    switch (state.current_embedded) {
    case 0:
        return "javascript";
    case 1:
        return "css";
    case 255:
        return state.fence && !state.fence->language.empty()
                   ? std::string_view(state.fence->language)
                   : fallback;
    default:
        return "wxs";
    }
}

// Also moves the tag state on, so spans must come in order. For `<script>` in html, the name sets
// in_tag and stores 0 in pending_embedded; the `>` clears in_tag and makes 0 the current_embedded
// value, which holds until `</script>`.
TokenKind markup_kind_for_span(PostState& state, std::string_view language_id,
                               std::string_view text, std::uint32_t s, std::uint32_t e,
                               std::uint8_t style)
{
    const std::string_view span = text.substr(s, e - s);
    std::string_view q = language_id;
    if ((q == "liquid" || q == "nunjucks") && state.current_embedded == 255 &&
        one_of_words(span, {"{{-", "-}}", "{%-", "-%}", "{{", "}}", "{%", "%}"}))
        return TokenKind::Decorator;
    if (q == "markdown" && !span.empty()) {
        // Fences are tested before `q` changes, as the marker belongs to the document and not to
        // the block's language.
        if (style == 1) {
            if (std::optional<TokenKind> fence = markdown_fence(state, text, s, e))
                return *fence;
        }
        if (!state.fence) {
            if (style == 1 && (span.starts_with("**") || span.starts_with("__")))
                return TokenKind::Strong;
            if (style == 2 && (span[0] == '*' || span[0] == '_'))
                return TokenKind::Emphasis;
            if (style == 8 && span[0] == '[')
                return TokenKind::Link;
            if (style == 15 && span.starts_with("~~"))
                return TokenKind::Emphasis;
        }
        q = markup_region_language(state, q);
    }
    if (style != 1 && style != 2) {
        if (style == 12 && state.in_tag == 1) {
            const std::size_t close = span.find('>');
            if (close != std::string_view::npos) {
                const std::uint8_t pending = state.pending_embedded;
                state.in_tag = 0;
                state.pending_embedded = 255;
                // A self-closing tag has no contents, so its pending language is dropped. The
                // slash is looked up in `text` because it may lie before this span.
                if (pending != 255 && !(s + close > 0 && text[s + close - 1] == '/'))
                    state.current_embedded = pending;
            }
            return kind_for_style_lang(q, span, style);
        }
        return state.in_tag == 1 ? in_tag_kind(q, span, style)
                                 : kind_for_style_lang(q, span, style);
    }
    const bool closing = s >= 2 && text.substr(s - 2, 2) == "</";
    const bool opening = !closing && s >= 1 && text[s - 1] == '<';
    if (closing || opening) {
        std::uint8_t announced = 255;
        if (syntax_is_markup_language(q)) {
            if (equals_no_case(span, "script"))
                announced = 0;
            else if (equals_no_case(span, "style"))
                announced = 1;
            else if (q == "wxml" && span == "wxs")
                announced = 2;
        }
        // Inside embedded code only the matching closing tag counts; another name after `<` is
        // left as code.
        if (state.current_embedded != 255) {
            if (closing && announced == state.current_embedded) {
                state.in_tag = 1;
                state.current_embedded = 255;
                return TokenKind::Tag;
            }
        } else {
            // An ordinary opening tag stores 255 as pending, so its `>` starts no embedded region.
            state.in_tag = 1;
            if (closing)
                state.current_embedded = 255;
            else
                state.pending_embedded = announced;
            return TokenKind::Tag;
        }
    }
    return state.in_tag == 1 ? in_tag_kind(q, span, style) : kind_for_style_lang(q, span, style);
}

// Null for languages other than markup and php, so callers must test the result.
const welk::hl::Registry* span_post_registry(const LanguageDef& language)
{
    if (syntax_is_markup_language(language.id) || language.id == "php")
        return &welk::hl::language_registry();
    return nullptr;
}

// The decorator test comes first because `@` is also in the character list below it. For Rust the
// two bytes before the span decide, so `derive` in `#[derive` is a Variable.
TokenKind span_variable_kind(std::string_view language_id, std::string_view text,
                             std::uint32_t start, std::uint32_t end)
{
    const std::string_view t = text.substr(start, end - start);
    if ((language_id == "julia" || language_id == "arkts") && t.starts_with('@'))
        return TokenKind::Decorator;
    if (!t.empty() && std::string_view("$%&*@").find(t.front()) != std::string_view::npos)
        return TokenKind::Variable;
    if (std::find(variable_languages.begin(), variable_languages.end(), language_id) !=
        variable_languages.end())
        return TokenKind::Variable;
    if (language_id == "rust" && start >= 2 && text.substr(start - 2, 2) == "#[")
        return TokenKind::Variable;
    if (language_id == "batch" && t.starts_with('!'))
        return TokenKind::Variable;
    return TokenKind::None;
}

// Extends a number over a time unit that touches it: in `#10ns;` the number is 1 to 3 and the
// result is 5. A longer word as in `10nsx`, a blank before the unit, or a number with other
// characters such as a base leaves `end` unchanged.
std::uint32_t span_verilog_time_end(std::string_view text, std::uint32_t start, std::uint32_t end)
{
    const std::string_view rest = text.substr(end);
    std::uint32_t unit = 0;
    if (rest.size() >= 2 && std::string_view("fpnum").find(rest[0]) != std::string_view::npos &&
        rest[1] == 's')
        unit = 2;
    else if (!rest.empty() && rest[0] == 's')
        unit = 1;
    if (unit == 0)
        return end;
    if (rest.size() > unit) {
        const char after = rest[unit];
        if (after == '_' || is_ascii_capital(after) || is_ascii_small(after) ||
            (after >= '0' && after <= '9'))
            return end;
    }
    const std::string_view number = text.substr(start, end - start);
    if (!std::all_of(number.begin(), number.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '_'; }))
        return end;
    return end + unit;
}

// `name` selects the regex flags and JSX, `language.id` the other features, so both must describe
// the same text. The state is copied, and spans change only the copy.
SpanPostProcessor::SpanPostProcessor(TokenWriter& writer, const LanguageDef& language,
                                     std::string_view name, const PostState& state)
    : m_writer(writer)
    , m_language(language)
    , m_state(state)
{
    if (std::find(js_like.begin(), js_like.end(), name) != js_like.end())
        m_regex_flags = "dgimsuvy";
    else if (name == "rb")
        m_regex_flags = "imxouesn";
    m_jsx = name == "jsx" || name == "tsx";
    m_verilog = language.id == "verilog";
    m_markup = syntax_is_markup_language(language.id) || language.id == "xml";
    m_full = !m_regex_flags.empty() || m_verilog || m_markup || language.caps_types;
}

bool SpanPostProcessor::span(std::uint32_t s, std::uint32_t e, std::uint8_t style)
{
    return m_full ? full(s, e, style) : simple(s, e, style);
}

// Empty ranges succeed without a write, so callers can pass the leftovers of a split unchecked.
bool SpanPostProcessor::put(std::uint32_t s, std::uint32_t e, TokenKind kind, std::uint8_t flags)
{
    if (s >= e)
        return true;
    return m_writer.write(s, e, kind, flags);
}

bool SpanPostProcessor::simple(std::uint32_t s, std::uint32_t e, std::uint8_t style)
{
    const std::string_view text = m_writer.text;
    const std::string_view t = text.substr(s, e - s);
    TokenKind kind;
    // Must precede the style 9 branch, or quoted SQL names of that style would be handled as
    // variables.
    if (m_language.id == "sql" && (style == 5 || style == 9) &&
        (t.front() == '"' || t.front() == '`'))
        kind = TokenKind::Property;
    else if (style == 9)
        kind = span_variable_kind(m_language.id, text, s, e);
    else
        kind = kind_for_style_lang(m_language.id, t, style);
    return put(s, e, kind, literal_flag(kind));
}

// Finds the kind first, then leaves through the first special case that applies. Finding the kind
// may change the markup state, so it must not be done twice for one span.
bool SpanPostProcessor::full(std::uint32_t s, std::uint32_t e, std::uint8_t style)
{
    const std::string_view text = m_writer.text;
    // A Verilog unit is written together with its number, so a later span loses the part already
    // covered.
    s = std::max(s, m_processed_to);
    if (s >= e)
        return true;
    // Without this, an unmatched slash would mark the following lines as a regular expression.
    if (m_in_regex && text.substr(s, e - s).find('\n') != std::string_view::npos)
        m_in_regex = false;

    TokenKind kind;
    const std::string_view t = text.substr(s, e - s);
    if (m_language.id == "arkts" && t == "constructor") {
        kind = TokenKind::Keyword;
    } else if (style == 9) {
        // The name right after `<` or `</` of a JSX tag is a Variable even if its text alone would
        // give None. Depth 0 leaves out names in nested angle brackets.
        const bool element_name =
            m_jsx && !m_state.jsx.empty() &&
            (m_state.jsx.back().kind == 2 ||
             (m_state.jsx.back().kind == 0 && m_state.jsx.back().depth == 0)) &&
            ((s >= 1 && text[s - 1] == '<') || (s >= 2 && text.substr(s - 2, 2) == "</"));
        kind = element_name ? TokenKind::Variable : span_variable_kind(m_language.id, text, s, e);
    } else if (m_markup) {
        kind = markup_kind_for_span(m_state, m_language.id, text, s, e, style);
    } else {
        kind = kind_for_style_lang(m_language.id, t, style);
    }

    // Flags count only directly behind the closing slash: in `/a/g` the expression ends at 3,
    // where `g` starts. What follows the flag letters goes on as ordinary code.
    if (style == 1 && s == m_after_regex) {
        std::uint32_t p = s;
        while (p < e && m_regex_flags.find(text[p]) != std::string_view::npos)
            ++p;
        if (!put(s, p, kind, token_not_code | token_literal))
            return false;
        if (p == e)
            return true;
        s = p;
    }
    if (style == 4 && m_verilog) {
        e = span_verilog_time_end(text, s, e);
        m_processed_to = e;
    }
    // Must come before the m_in_regex return, because the closing slash is found in there.
    if (kind == TokenKind::None && style == 12 && !m_regex_flags.empty())
        return regex_punctuation(s, e);
    if (m_in_regex)
        return put(s, e, kind, token_not_code | token_literal);
    const std::uint8_t flags = literal_flag(kind);
    if (style == 11 && m_jsx) {
        jsx_track_operator(text.substr(s, e - s));
        return put(s, e, kind, flags);
    }
    // Text between JSX tags is prose, so its capitalised words must not become types.
    if (style == 0 && m_jsx && !m_state.jsx.empty() && m_state.jsx.back().kind == 1)
        return put(s, e, TokenKind::None, token_literal);
    if (style != 0 && style != 9)
        return put(s, e, kind, flags);
    // Without caps_types, types are still sought in embedded script, but not in style sheets (1)
    // or outside embedded code (255).
    if (!m_language.caps_types &&
        (m_state.current_embedded == 1 || m_state.current_embedded == 255))
        return put(s, e, kind, flags);
    return capitalised_types(s, e, kind);
}

// Splits punctuation at slashes that open or close a regular expression; both slashes belong to
// the expression. For `(/` it writes `(` without flags and `/` as regex text, and m_in_regex stays
// set for the spans that follow.
bool SpanPostProcessor::regex_punctuation(std::uint32_t s, std::uint32_t e)
{
    const std::string_view text = m_writer.text;
    std::uint32_t p = s;
    for (std::uint32_t i = s; i < e; ++i) {
        if (text[i] != '/')
            continue;
        if (m_in_regex) {
            if (!put(p, i + 1, TokenKind::None, token_not_code | token_literal))
                return false;
            m_after_regex = i + 1;
            m_in_regex = false;
            p = i + 1;
            continue;
        }
        // The slash of `</` or `/>` is tag punctuation and opens nothing.
        const bool tag_slash = (i > s && text[i - 1] == '<') || (i + 1 < e && text[i + 1] == '>');
        if (tag_slash)
            continue;
        // Stops before the slash, so brackets inside the expression do not disturb the JSX stack.
        if (m_jsx)
            jsx_track(p, i);
        if (!put(p, i, TokenKind::None, 0))
            return false;
        m_in_regex = true;
        p = i;
    }
    if (!m_in_regex && m_jsx)
        jsx_track(p, e);
    return put(p, e, TokenKind::None, m_in_regex ? token_not_code | token_literal : 0);
}

// Splits the span around type names: `new Foo` gives `new ` in `kind` and `Foo` as Type. `plain`
// marks the start of the text not yet written.
bool SpanPostProcessor::capitalised_types(std::uint32_t s, std::uint32_t e, TokenKind kind)
{
    const std::string_view text = m_writer.text;
    std::uint32_t plain = s;
    std::uint32_t i = s;
    while (i < e) {
        if (!is_word_byte(text[i])) {
            ++i;
            continue;
        }
        std::uint32_t j = i;
        while (j < e && is_word_byte(text[j]))
            ++j;
        // The neighbours are read from the whole text, so part of a word cut by a span border is
        // not taken for a type.
        const bool bounded =
            (i == 0 || !is_word_byte(text[i - 1])) && (j >= text.size() || !is_word_byte(text[j]));
        if (bounded && is_type_name(text.substr(i, j - i))) {
            if (!put(plain, i, kind, 0) || !put(i, j, TokenKind::Type, 0))
                return false;
            plain = j;
        }
        i = j;
    }
    return put(plain, e, kind, 0);
}

// Context 0 is an opening tag, 1 its contents, 2 a closing tag and 3 a braced expression. For
// `<a>{x}</a>` the top goes from 0 to 1, a 3 is pushed and popped, `</` turns the 1 into 2, and
// the last `>` empties the stack. `depth` counts nested angle brackets in context 0 and open
// braces in context 3.
void SpanPostProcessor::jsx_track(std::uint32_t from, std::uint32_t to)
{
    const std::string_view text = m_writer.text;
    std::vector<JsxContext>& stack = m_state.jsx;
    auto tag_start = [&](std::uint32_t i) {
        // What follows decides: `a < b` pushes nothing, while the fragment `<>` does.
        if (i + 1 >= text.size())
            return;
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (is_ascii_capital(text[i + 1]) || is_ascii_small(text[i + 1]) || next == '$' ||
            next == '>' || next == '_' || next >= 0x80)
            stack.push_back({0, 0});
    };
    for (std::uint32_t i = from; i < to; ++i) {
        const char c = text[i];
        const std::uint8_t top = stack.empty() ? 255 : stack.back().kind;
        if (c == '<') {
            if (top == 0)
                ++stack.back().depth;
            else if (top == 1 && i + 1 < text.size() && text[i + 1] == '/')
                stack.back().kind = 2;
            else if (top != 2)
                tag_start(i);
        } else if (c == '>') {
            if (top == 0) {
                if (stack.back().depth > 0)
                    --stack.back().depth;
                else if (i > 0 && text[i - 1] == '/')
                    stack.pop_back();
                else
                    stack.back().kind = 1;
            } else if (top == 2) {
                stack.pop_back();
            }
        } else if (c == '{') {
            if (top == 0 || top == 1)
                stack.push_back({3, 1});
            else if (top == 3)
                ++stack.back().depth;
        } else if (c == '}' && top == 3) {
            if (stack.back().depth == 1)
                stack.pop_back();
            else
                --stack.back().depth;
        }
    }
}

// Handles angle brackets that arrive as operators inside an opening tag. A `>` at depth 0 drops
// the context instead of starting contents as jsx_track() does; `>>` at depth 1 first lowers the
// depth, then pops.
void SpanPostProcessor::jsx_track_operator(std::string_view op)
{
    std::vector<JsxContext>& stack = m_state.jsx;
    if (stack.empty() || stack.back().kind != 0 ||
        op.find_first_not_of("<>") != std::string_view::npos)
        return;
    for (char c : op) {
        if (c == '<') {
            ++stack.back().depth;
        } else if (stack.back().depth == 0) {
            stack.pop_back();
            // The context being counted is gone, and the stack may now be empty, so stack.back()
            // must not be read again.
            return;
        } else {
            --stack.back().depth;
        }
    }
}

// Positions count characters, not bytes. `a,,b` gives Text at 0, separators at 1 and 2, and String
// at 3: an empty field gets no token but still moves the colour on. Quoting starts afresh with
// each line.
void csv_line_tokens(std::u32string_view line, char32_t separator, std::vector<HighlightToken>& out)
{
    static constexpr std::array<TokenKind, 6> cycle{TokenKind::Text,   TokenKind::Keyword,
                                                    TokenKind::String, TokenKind::Function,
                                                    TokenKind::Number, TokenKind::Builtin};
    out.clear();
    bool quoted = false;
    std::size_t field = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A doubled quote flips the flag twice, so the field stays quoted.
        if (line[i] == U'"') {
            quoted = !quoted;
        } else if (line[i] == separator && !quoted) {
            if (i > start)
                out.push_back({start, i, cycle[field % cycle.size()]});
            out.push_back({i, i + 1, TokenKind::Separator});
            ++field;
            start = i + 1;
        }
    }
    if (line.size() > start)
        out.push_back({start, line.size(), cycle[field % cycle.size()]});
}

} // namespace quorv::syntax
