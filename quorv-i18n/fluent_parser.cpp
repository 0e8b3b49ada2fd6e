/*
 * Reads the text of a message resource into messages and errors by recursive descent. The main
 * loop takes one entry at a time: a message leads to its pattern, a pattern to placeables, a
 * placeable to an expression, and a select expression back to patterns through its variants. The
 * steps share one read position, which they move past what they accept; look-ahead that finds
 * nothing puts it back. An entry that fails gives one error and no message, and reading resumes at
 * the next line that can start an entry.
 */
#include "quorv-core/text/number_text.h"
#include "quorv-core/text/utf8.h"
#include "quorv-i18n/fluent.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace quorv::i18n {
namespace {

// Only ASCII letters count, whatever the C locale. None of these three tests accepts '\0', which
// current() gives at the end, so loops built on them stop there.
bool is_identifier_start(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_identifier_char(char c)
{
    return is_identifier_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Placeables, nested directly or through select variants, are read and resolved by recursion;
// the cap keeps a hostile resource from exhausting the stack of the reader, the formatter and
// the destructor.
constexpr std::size_t max_placeable_depth = 64;

// While a pattern is read, the line breaks and indentation before each continuation line are
// kept apart from the text so that the common indentation can be removed afterwards.
struct RawElement {
    enum class Kind {
        Text,
        // The line breaks first, then the spaces of the continuation line; dedent relies on this
        // order when it cuts from the end.
        Indent,
        Placeable,
    };
    Kind kind;
    std::string text;
    std::unique_ptr<FluentExpression> placeable;
};

// A recursive-descent reader. Each step returns false after recording the first error; the
// entry being read is then skipped up to the start of the next entry.
class Parser {
public:
    // Only a view is kept, so the source text must outlive the parser.
    explicit Parser(std::string_view source)
        : m_source(source)
    {
    }

    FluentResource parse()
    {
        FluentResource resource;
        skip_blank_block();
        while (!at_end()) {
            std::size_t entry_start = m_pos;
            // fail() keeps the first text it is given, so without this a later entry would report
            // an old error.
            m_error.clear();
            std::optional<FluentMessage> message;
            // A message counts only when its line end is found as well; otherwise the whole entry
            // becomes an error. A comment succeeds with `message` empty and leaves nothing in the
            // resource.
            if (read_entry(message) && expect_line_end()) {
                if (message)
                    resource.messages.push_back(std::move(*message));
            } else {
                resource.errors.push_back({line_of(m_error_pos), m_error});
                skip_to_next_entry_start(entry_start);
            }
            skip_blank_block();
        }
        return resource;
    }

private:
    bool at_end() const { return m_pos >= m_source.size(); }
    // The '\0' at the end lets callers compare characters without a bounds test. Loops that run
    // until a certain character appears still need at_end().
    char current() const { return at_end() ? '\0' : m_source[m_pos]; }
    char at(std::size_t pos) const { return pos < m_source.size() ? m_source[pos] : '\0'; }

    // Returns false so that a step can end with "return fail(...)". The position is taken at the
    // moment of the call, so m_pos must still be at the offending character.
    bool fail(std::string text)
    {
        if (m_error.empty()) {
            m_error = std::move(text);
            m_error_pos = m_pos;
        }
        return false;
    }

    // Errors come in source order, so the count of line breaks carries on from the previous
    // error instead of starting again at the top of the file.
    std::size_t line_of(std::size_t pos)
    {
        pos = std::min(pos, m_source.size());
        if (pos < m_counted_pos) {
            m_counted_pos = 0;
            m_counted_lines = 1;
        }
        m_counted_lines += static_cast<std::size_t>(
            std::count(m_source.begin() + static_cast<std::ptrdiff_t>(m_counted_pos),
                       m_source.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
        m_counted_pos = pos;
        return m_counted_lines;
    }

    // Only spaces are blank here; a tab is content. Called at a line start, the count returned is
    // the indentation.
    std::size_t skip_blank_inline()
    {
        std::size_t start = m_pos;
        while (current() == ' ')
            ++m_pos;
        return m_pos - start;
    }

    void skip_blank()
    {
        while (current() == ' ' || current() == '\n')
            ++m_pos;
    }

    // Skips blank lines; returns one line break per skipped line and stops at the start of the
    // first line with content (or at the end).
    std::string skip_blank_block()
    {
        std::string breaks;
        for (;;) {
            std::size_t line_start = m_pos;
            skip_blank_inline();
            if (current() == '\n') {
                breaks += '\n';
                ++m_pos;
                continue;
            }
            // Going back to the line start leaves the indentation for the caller to measure. At
            // the end there is no such line, so trailing spaces stay skipped and the loop in
            // parse() can finish.
            if (!at_end())
                m_pos = line_start;
            return breaks;
        }
    }

    bool expect_char(char c)
    {
        if (current() != c)
            return fail(std::string("expected \"") + c + "\"");
        ++m_pos;
        return true;
    }

    bool expect_line_end()
    {
        // The last line of a resource needs no line break.
        if (at_end())
            return true;
        if (current() == '\n') {
            ++m_pos;
            return true;
        }
        return fail("expected a line end");
    }

    void skip_to_next_entry_start(std::size_t entry_start)
    {
        // An error may show up lines after its cause, so the search first steps back to the last
        // line break before it. In "a = {\nb = x" the open brace takes "b" for a reference and
        // fails at the second "="; stepping back to the break at offset 5 lets "b = x" be read as
        // a message of its own.
        std::size_t last_break = m_source.rfind('\n', m_pos == 0 ? 0 : m_pos - 1);
        // A break before the entry's own start is not used: it would lead back to the same entry,
        // and parse() would never get past it.
        if (last_break != std::string_view::npos && last_break > entry_start && last_break < m_pos)
            m_pos = last_break;
        while (!at_end()) {
            if (current() != '\n') {
                ++m_pos;
                continue;
            }
            ++m_pos;
            char first = current();
            // Only these characters in the first column can start an entry, so indented lines and
            // a closing brace left over from the failed entry are passed over. "-" is included so
            // that a term gets an error of its own.
            if (is_identifier_start(first) || first == '-' || first == '#')
                break;
        }
    }

    // Entries have to start in the first column; with leading spaces the first character fits none
    // of the cases and the entry fails.
    bool read_entry(std::optional<FluentMessage>& message)
    {
        char c = current();
        if (c == '#')
            return read_comment();
        if (c == '-')
            return fail("terms are not supported");
        if (is_identifier_start(c)) {
            message.emplace();
            return read_message(*message);
        }
        return fail("expected a message or a comment");
    }

    // "#", "##" or "###", then a space and text, or the line end.
    bool read_comment()
    {
        std::size_t hashes = 0;
        // A fourth "#" is not taken here, so "####" fails below, where a space is required.
        while (current() == '#' && hashes < 3) {
            ++m_pos;
            ++hashes;
        }
        if (!at_end() && current() != '\n') {
            if (!expect_char(' '))
                return false;
            while (!at_end() && current() != '\n')
                ++m_pos;
        }
        return true;
    }

    // Gives an empty string when the position is not on a letter; the callers test for that
    // beforehand.
    std::string read_identifier()
    {
        std::size_t start = m_pos;
        if (is_identifier_start(current())) {
            ++m_pos;
            while (is_identifier_char(current()))
                ++m_pos;
        }
        return std::string(m_source.substr(start, m_pos - start));
    }

    bool read_message(FluentMessage& message)
    {
        message.id = read_identifier();
        skip_blank_inline();
        if (!expect_char('='))
            return false;
        std::optional<FluentPattern> value;
        if (!maybe_read_pattern(value))
            return false;
        // Attributes would start on a following line with ".".
        std::size_t after = m_pos;
        // Looks past the line end for an attribute and then goes back, because parse() still has
        // to find that line end. As this comes before the test for a missing value, a message made
        // only of attributes is reported for the attributes.
        skip_blank();
        if (current() == '.')
            return fail("attributes are not supported");
        m_pos = after;
        if (!value)
            return fail("message \"" + message.id + "\" has no value");
        message.value = std::move(*value);
        return true;
    }

    // A line that continues a pattern: indented and not starting with a character that begins
    // a variant or an attribute or closes a placeable; or a placeable at any indentation.
    bool is_value_continuation(std::size_t pos) const
    {
        std::size_t indented = pos;
        while (at(indented) == ' ')
            ++indented;
        char c = at(indented);
        if (c == '{')
            return true;
        // With no indentation the line belongs to the next entry; the second test catches spaces
        // at the very end of the source.
        if (indented == pos || indented >= m_source.size())
            return false;
        return c != '}' && c != '.' && c != '[' && c != '*' && c != '\n';
    }

    // A pattern starts on the line of its "=" or "]", or on a following indented line. Without
    // one, the position stays where it was and `pattern` stays empty.
    bool maybe_read_pattern(std::optional<FluentPattern>& pattern)
    {
        skip_blank_inline();
        if (!at_end() && current() != '\n')
            return read_pattern(pattern.emplace(), false);
        std::size_t saved = m_pos;
        skip_blank_block();
        if (!at_end() && is_value_continuation(m_pos))
            return read_pattern(pattern.emplace(), true);
        m_pos = saved;
        return true;
    }

    bool read_pattern(FluentPattern& pattern, bool is_block)
    {
        std::vector<RawElement> raw;
        // Stays at the maximum when no line is continued; then there is no Indent element either,
        // and nothing is cut.
        std::size_t common_indent = std::numeric_limits<std::size_t>::max();
        if (is_block) {
            // In a block pattern the first line takes part in the common indentation. Text that
            // starts right after "=" or "]" does not, as its column says nothing about the lines
            // below.
            std::size_t indent = skip_blank_inline();
            raw.push_back({RawElement::Kind::Indent, std::string(indent, ' '), nullptr});
            common_indent = indent;
        }
        while (!at_end()) {
            char c = current();
            if (c == '\n') {
                std::size_t line_end = m_pos;
                ++m_pos;
                // Blank lines between two lines of text survive as line breaks, but the spaces on
                // them are dropped.
                std::string breaks = "\n" + skip_blank_block();
                if (!at_end() && is_value_continuation(m_pos)) {
                    std::size_t indent = skip_blank_inline();
                    common_indent = std::min(common_indent, indent);
                    raw.push_back(
                        {RawElement::Kind::Indent, breaks + std::string(indent, ' '), nullptr});
                    continue;
                }
                // The break that ends the pattern is left unread, since parse() and
                // read_variants() both expect a line end after it.
                m_pos = line_end;
                break;
            }
            if (c == '{') {
                auto expression = std::make_unique<FluentExpression>();
                if (!read_placeable(*expression))
                    return false;
                raw.push_back({RawElement::Kind::Placeable, {}, std::move(expression)});
                continue;
            }
            // Variant texts are read here too, so the brace that closes a select has to stand on a
            // line after the last variant. A brace meant as text goes into a string literal inside
            // a placeable.
            if (c == '}')
                return fail("unbalanced closing brace");
            std::size_t start = m_pos;
            while (!at_end() && current() != '{' && current() != '}' && current() != '\n')
                ++m_pos;
            raw.push_back({RawElement::Kind::Text,
                           std::string(m_source.substr(start, m_pos - start)), nullptr});
        }
        dedent(raw, common_indent, pattern);
        return true;
    }

    // Builds the final elements from the raw ones. For a block with "one" indented by 4 and "two"
    // by 6, the common indentation is 4: the first Indent shrinks to nothing and is dropped, the
    // second goes from a break and 6 spaces to a break and 2, and the result is "one\n  two".
    static void dedent(std::vector<RawElement>& raw, std::size_t common_indent,
                       FluentPattern& pattern)
    {
        auto& out = pattern.elements;
        for (RawElement& element : raw) {
            if (element.kind == RawElement::Kind::Placeable) {
                out.push_back({{}, std::move(element.placeable)});
                continue;
            }
            if (element.kind == RawElement::Kind::Indent) {
                std::size_t cut = std::min(common_indent, element.text.size());
                // The spaces stand after the line breaks and number at least common_indent, so
                // cutting from the end never removes a break.
                element.text.resize(element.text.size() - cut);
                if (element.text.empty())
                    continue;
            }
            // Adjoining texts are merged, so a message without placeables ends up as one element,
            // the case format_pattern returns directly.
            if (!out.empty() && !out.back().placeable)
                out.back().text += element.text;
            else
                out.push_back({std::move(element.text), nullptr});
        }
        // Blanks are trimmed only at the end of the pattern and only from text. In "a {$b} " the
        // last space goes and its empty element with it, while the space before the placeable
        // stays.
        if (!out.empty() && !out.back().placeable) {
            std::string& text = out.back().text;
            std::size_t keep = text.find_last_not_of(" \n\r");
            text.resize(keep == std::string::npos ? 0 : keep + 1);
            if (text.empty())
                out.pop_back();
        }
    }

    bool read_placeable(FluentExpression& expression)
    {
        // Tested before the brace is taken. The depth also covers placeables inside variants,
        // because their patterns are read while the outer placeable is still open.
        if (m_depth == max_placeable_depth)
            return fail("placeables are nested more than " + std::to_string(max_placeable_depth) +
                        " levels deep");
        if (!expect_char('{'))
            return false;
        ++m_depth;
        skip_blank();
        bool read = read_expression(expression);
        // Lowered before the result is tested, so a failed entry does not pass its depth on to the
        // next one.
        --m_depth;
        if (!read)
            return false;
        skip_blank();
        return expect_char('}');
    }

    bool read_expression(FluentExpression& expression)
    {
        // Whether this is a plain placeable or a select shows only after the first expression.
        // That one is therefore read into a node of its own, which becomes either the result or
        // the selector.
        auto selector = std::make_unique<FluentExpression>();
        if (!read_inline_expression(*selector))
            return false;
        skip_blank();
        if (current() != '-' || at(m_pos + 1) != '>') {
            expression = std::move(*selector);
            return true;
        }
        m_pos += 2;
        skip_blank_inline();
        // Nothing but spaces may follow "->" on its line; the first variant starts on a later one.
        if (!expect_line_end())
            return false;
        expression.kind = FluentExpression::Kind::Select;
        expression.selector = std::move(selector);
        return read_variants(expression);
    }

    bool is_variant_start() const
    {
        std::size_t pos = m_pos;
        if (at(pos) == '*')
            ++pos;
        // "[[" is not taken as the start of a variant.
        return at(pos) == '[' && at(pos + 1) != '[';
    }

    bool read_variants(FluentExpression& select)
    {
        bool has_default = false;
        skip_blank();
        // The loop ends at whatever does not start a variant, and read_placeable() then demands
        // the closing brace there.
        while (is_variant_start()) {
            bool is_default = false;
            if (current() == '*') {
                if (has_default)
                    return fail("a select expression has more than one default variant");
                is_default = true;
                has_default = true;
                ++m_pos;
            }
            ++m_pos;
            skip_blank();
            FluentVariant variant;
            if (!read_variant_key(variant))
                return false;
            skip_blank();
            if (!expect_char(']'))
                return false;
            std::optional<FluentPattern> value;
            if (!maybe_read_pattern(value))
                return false;
            if (!value)
                return fail("a variant has no value");
            variant.value = std::move(*value);
            // Before the push_back, the size is the index this variant is about to get.
            if (is_default)
                select.default_variant = select.variants.size();
            select.variants.push_back(std::move(variant));
            if (!expect_line_end())
                return false;
            skip_blank();
        }
        if (select.variants.empty())
            return fail("a select expression has no variants");
        // Formatting falls back on the default variant when no key matches, so a select without
        // one could not be resolved.
        if (!has_default)
            return fail("a select expression has no default variant");
        return true;
    }

    bool read_variant_key(FluentVariant& variant)
    {
        char c = current();
        // Number keys keep their spelling but are matched by value: [1.0] has the value 1 and is
        // chosen for a count of 1.
        if (is_digit(c) || c == '-') {
            std::string text;
            double value = 0;
            if (!read_number(text, value))
                return false;
            variant.key = std::move(text);
            variant.key_is_number = true;
            variant.key_number = value;
            return true;
        }
        if (!is_identifier_start(c))
            return fail("expected a variant key");
        variant.key = read_identifier();
        return true;
    }

    // Accepts an optional minus, digits and an optional fraction that has digits of its own, so
    // ".5" and "2." both fail. The text is kept for output and the value for comparing.
    bool read_number(std::string& text, double& value)
    {
        std::size_t start = m_pos;
        if (current() == '-')
            ++m_pos;
        if (!is_digit(current()))
            return fail("expected a digit");
        while (is_digit(current()))
            ++m_pos;
        if (current() == '.') {
            ++m_pos;
            if (!is_digit(current()))
                return fail("expected a digit");
            while (is_digit(current()))
                ++m_pos;
        }
        text = std::string(m_source.substr(start, m_pos - start));
        // The text already has a form that from_chars reads whatever the locale. A number outside
        // the range of double leaves `value` as the caller set it, which is 0 in both callers.
        std::from_chars(text.data(), text.data() + text.size(), value);
        return true;
    }

    // Takes exactly `digits` hex digits, each one moving the earlier ones up by a factor of 16:
    // "0041" runs through 0, 0, 4 and 65, the letter A. The callers ask for at most six, which fit
    // in 32 bits.
    bool read_hex_escape(std::size_t digits, std::string& out)
    {
        std::uint32_t code = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            std::optional<std::uint32_t> digit = core::hex_digit_value(current());
            if (!digit)
                return fail("invalid unicode escape");
            code = code * 16 + *digit;
            ++m_pos;
        }
        // Surrogates and values above the Unicode range are no characters; they become U+FFFD
        // rather than an error.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = 0xFFFD;
        core::utf8_push(out, code);
        return true;
    }

    bool read_string_literal(std::string& out)
    {
        ++m_pos;
        for (;;) {
            // A string literal may not span lines, so a missing quote cannot swallow the entries
            // that follow.
            if (at_end() || current() == '\n')
                return fail("unterminated string literal");
            char c = current();
            ++m_pos;
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            char kind = current();
            ++m_pos;
            if (kind == '\\' || kind == '"')
                out += kind;
            else if (kind == 'u') {
                if (!read_hex_escape(4, out))
                    return false;
            } else if (kind == 'U') {
                if (!read_hex_escape(6, out))
                    return false;
            } else {
                // Steps back onto the character after the backslash. If that is a line break, the
                // error is still reported on the literal's own line.
                --m_pos;
                return fail("unknown escape sequence");
            }
        }
    }

    bool read_inline_expression(FluentExpression& expression)
    {
        char c = current();
        if (c == '{') {
            // A placeable inside a placeable resolves to the inner expression.
            return read_placeable(expression);
        }
        // The next character separates "-5", a number, from "-name", a term, which is refused
        // further down.
        if (is_digit(c) || (c == '-' && is_digit(at(m_pos + 1)))) {
            expression.kind = FluentExpression::Kind::NumberLiteral;
            return read_number(expression.text, expression.number);
        }
        if (c == '"') {
            expression.kind = FluentExpression::Kind::StringLiteral;
            return read_string_literal(expression.text);
        }
        if (c == '$') {
            ++m_pos;
            if (!is_identifier_start(current()))
                return fail("expected a variable name");
            expression.kind = FluentExpression::Kind::Variable;
            expression.text = read_identifier();
            return true;
        }
        if (c == '-')
            return fail("terms are not supported");
        // Only the id is stored. The message may be defined later or in another resource, so its
        // existence is checked when the reference is formatted.
        if (is_identifier_start(c)) {
            expression.kind = FluentExpression::Kind::MessageReference;
            expression.text = read_identifier();
            if (current() == '(')
                return fail("functions are not supported");
            if (current() == '.')
                return fail("attributes are not supported");
            return true;
        }
        return fail("expected an inline expression");
    }

    std::string_view m_source;
    std::size_t m_pos = 0;
    // Empty means that the current entry has no error yet; fail() depends on this.
    std::string m_error;
    std::size_t m_error_pos = 0;
    // The number of placeables open at m_pos, back at 0 between entries.
    std::size_t m_depth = 0;
    // m_counted_lines is the line number at m_counted_pos, so the two have to change together.
    std::size_t m_counted_pos = 0;
    std::size_t m_counted_lines = 1;
};

} // namespace

FluentResource parse_fluent_resource(std::string_view source)
{
    // Line ends are normalised once so that the reader only deals with "\n".
    std::string normalised;
    normalised.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        // Only a "\r" directly before "\n" is dropped, so the number of line breaks, and with it
        // the lines in the errors, matches the source. A lone "\r" stays in the text.
        if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n')
            continue;
        normalised += source[i];
    }
    // The parser looks into `normalised`, which lives until the return; the resource it gives back
    // holds its own strings.
    return Parser(normalised).parse();
}

} // namespace quorv::i18n
