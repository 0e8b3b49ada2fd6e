/*
 * Scans JSON text in place and hands out views of it instead of building a tree. The skip
 * functions check the grammar and shorten a view from the front, calling each other for nested
 * containers. `json_parse_value` wraps them and measures how much text was used, and object lookup
 * and the array walk are repeated calls to it. Strings are checked while scanning but decoded only
 * on request, with the same escape reader for both. The writing half adds escapes to text on its
 * way out.
 */
#include "quorv-lsp/client/json.h"

#include <cstdint>

namespace quorv::lsp {
namespace {

bool is_json_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void skip_space(std::string_view& rest)
{
    std::size_t i = 0;
    while (i < rest.size() && is_json_space(rest[i]))
        ++i;
    rest.remove_prefix(i);
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Four hex digits at the start of `text`, or -1.
int read_hex4(std::string_view text)
{
    if (text.size() < 4)
        return -1;
    int value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        int digit = hex_value(text[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The code point's size picks one to four bytes, with six bits in each continuation byte. U+00E9
// gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9. Surrogates are not filtered here; `read_escape`
// replaces them before calling.
void append_utf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Reads one escape that starts at the backslash of `text`. Returns the bytes it used (0 when
// invalid) and appends the decoded character when `out` is given.
std::size_t read_escape(std::string_view text, std::string* out)
{
    if (text.size() < 2)
        return 0;
    char c = text[1];
    char simple = 0;
    switch (c) {
    case '"':
        simple = '"';
        break;
    case '\\':
        simple = '\\';
        break;
    case '/':
        simple = '/';
        break;
    case 'b':
        simple = '\b';
        break;
    case 'f':
        simple = '\f';
        break;
    case 'n':
        simple = '\n';
        break;
    case 'r':
        simple = '\r';
        break;
    case 't':
        simple = '\t';
        break;
    // The only escape that leaves `simple` unset; its hex digits are read below.
    case 'u':
        break;
    default:
        return 0;
    }
    if (c != 'u') {
        if (out != nullptr)
            out->push_back(simple);
        return 2;
    }
    int unit = read_hex4(text.substr(2));
    if (unit < 0)
        return 0;
    constexpr std::uint32_t replacement = 0xFFFD;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        std::string_view after = text.substr(6);
        if (after.size() >= 6 && after[0] == '\\' && after[1] == 'u') {
            int low = read_hex4(after.substr(2));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                if (out != nullptr) {
                    auto cp = static_cast<std::uint32_t>(((unit - 0xD800) << 10) + (low - 0xDC00) +
                                                         0x10000);
                    append_utf8(*out, cp);
                }
                return 12;
            }
        }
        // Without a matching low half only the first escape is consumed, so whatever follows is
        // still read on its own.
        if (out != nullptr)
            append_utf8(*out, replacement);
        return 6;
    }
    // A low surrogate that arrives here had no high one before it and becomes the replacement
    // character.
    if (out != nullptr)
        append_utf8(*out, unit >= 0xDC00 && unit <= 0xDFFF ? replacement
                                                           : static_cast<std::uint32_t>(unit));
    return 6;
}

// Steps over a string literal that starts at the quote; false when invalid.
bool skip_string(std::string_view& rest)
{
    std::size_t i = 1;
    while (i < rest.size()) {
        char c = rest[i];
        if (c == '"') {
            rest.remove_prefix(i + 1);
            return true;
        }
        // Raw control characters are invalid inside a string. The unsigned cast matters: where
        // char is signed, UTF-8 bytes from 0x80 up would otherwise be negative and refused too.
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
        if (c == '\\') {
            // With no output the escape is only checked and measured. Stepping over it whole keeps
            // an escaped quote from ending the string.
            std::size_t used = read_escape(rest.substr(i), nullptr);
            if (used == 0)
                return false;
            i += used;
            continue;
        }
        ++i;
    }
    return false;
}

bool skip_digits(std::string_view text, std::size_t& i)
{
    std::size_t start = i;
    while (i < text.size() && is_digit(text[i]))
        ++i;
    return i > start;
}

// Needs a non-empty view, since the first character is read unchecked; `skip_value` ensures that.
bool skip_number(std::string_view& rest)
{
    std::size_t i = 0;
    if (rest[i] == '-')
        ++i;
    if (i >= rest.size() || !is_digit(rest[i]))
        return false;
    // A leading zero stands alone, so 01 stops after the 0. The 1 left over then fails in the
    // container, which expects a comma or its closing bracket.
    if (rest[i] == '0')
        ++i;
    else
        skip_digits(rest, i);
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        if (!skip_digits(rest, i))
            return false;
    }
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
        ++i;
        if (i < rest.size() && (rest[i] == '+' || rest[i] == '-'))
            ++i;
        if (!skip_digits(rest, i))
            return false;
    }
    rest.remove_prefix(i);
    return true;
}

// Matches a prefix only: truex yields true and leaves the x for the caller to judge.
bool skip_literal(std::string_view& rest, std::string_view literal)
{
    if (rest.substr(0, literal.size()) != literal)
        return false;
    rest.remove_prefix(literal.size());
    return true;
}

bool skip_value(std::string_view& rest, int depth);

// An empty container is accepted before the loop. Once a comma is read another element must
// follow, so [1,] fails because `]` starts no value.
bool skip_container(std::string_view& rest, int depth, bool object)
{
    char close = object ? '}' : ']';
    rest.remove_prefix(1);
    skip_space(rest);
    if (!rest.empty() && rest.front() == close) {
        rest.remove_prefix(1);
        return true;
    }
    for (;;) {
        if (object) {
            if (rest.empty() || rest.front() != '"' || !skip_string(rest))
                return false;
            skip_space(rest);
            if (rest.empty() || rest.front() != ':')
                return false;
            rest.remove_prefix(1);
        }
        if (!skip_value(rest, depth + 1))
            return false;
        skip_space(rest);
        if (rest.empty())
            return false;
        if (rest.front() == close) {
            rest.remove_prefix(1);
            return true;
        }
        if (rest.front() != ',')
            return false;
        rest.remove_prefix(1);
        skip_space(rest);
    }
}

bool skip_value(std::string_view& rest, int depth)
{
    skip_space(rest);
    // The limit counts scalars as well. With 128 nested arrays the innermost is at depth 127 and
    // passes when empty, but a 1 inside it would be at depth 128 and is refused.
    if (depth >= json_depth_limit || rest.empty())
        return false;
    switch (rest.front()) {
    case '"':
        return skip_string(rest);
    case '{':
        return skip_container(rest, depth, true);
    case '[':
        return skip_container(rest, depth, false);
    case 't':
        return skip_literal(rest, "true");
    case 'f':
        return skip_literal(rest, "false");
    case 'n':
        return skip_literal(rest, "null");
    default:
        if (rest.front() == '-' || is_digit(rest.front()))
            return skip_number(rest);
        return false;
    }
}

} // namespace

std::optional<LspJson> json_parse_value(JsonCursor& cursor, int depth)
{
    // Works on a copy, so the cursor stays where it was when the value is invalid.
    std::string_view rest = cursor.rest;
    skip_space(rest);
    std::string_view start = rest;
    if (!skip_value(rest, depth))
        return std::nullopt;
    cursor.rest = rest;
    // The value's length is what the scan removed: from `12 ,` with ` ,` left over, 4 - 2 gives
    // `12`.
    return LspJson{start.substr(0, start.size() - rest.size())};
}

// Absent key and malformed object both give none, whereas a member set to null is returned as a
// value. Values are stepped over whole, so keys of nested objects do not match. The text after a
// match is not examined.
std::optional<LspJson> json_object_get(LspJson object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    JsonCursor cursor{object.text.substr(1)};
    skip_space(cursor.rest);
    if (!cursor.rest.empty() && cursor.rest.front() == '}')
        return std::nullopt;
    for (;;) {
        std::optional<LspJson> name = json_parse_value(cursor);
        if (!name || !name->is_string())
            return std::nullopt;
        std::optional<JsonString> decoded = json_string_decode(name->text);
        if (!decoded)
            return std::nullopt;
        skip_space(cursor.rest);
        if (cursor.rest.empty() || cursor.rest.front() != ':')
            return std::nullopt;
        cursor.rest.remove_prefix(1);
        std::optional<LspJson> value = json_parse_value(cursor);
        if (!value)
            return std::nullopt;
        if (decoded->view() == key)
            return value;
        skip_space(cursor.rest);
        if (cursor.rest.empty() || cursor.rest.front() != ',')
            return std::nullopt;
        cursor.rest.remove_prefix(1);
    }
}

std::optional<JsonCursor> json_array_cursor(LspJson array)
{
    if (!array.is_array())
        return std::nullopt;
    return JsonCursor{array.text.substr(1)};
}

// The end of the array and an unreadable element look the same to the caller. For [] the parse
// fails at the bracket, which ends the walk.
std::optional<LspJson> json_array_next(JsonCursor& cursor)
{
    if (cursor.exhausted)
        return std::nullopt;
    std::optional<LspJson> value = json_parse_value(cursor);
    if (!value) {
        cursor.exhausted = true;
        return std::nullopt;
    }
    skip_space(cursor.rest);
    if (!cursor.rest.empty() && cursor.rest.front() == ',')
        cursor.rest.remove_prefix(1);
    else
        cursor.exhausted = true;
    return value;
}

std::optional<JsonString> json_string_decode(std::string_view token)
{
    // The size check keeps a lone quote from serving as both the opening and the closing one.
    if (token.size() < 2 || token.front() != '"' || token.back() != '"')
        return std::nullopt;
    std::string_view content = token.substr(1, token.size() - 2);
    std::size_t backslash = content.find('\\');
    if (backslash == std::string_view::npos)
        return JsonString(content);
    std::string out;
    out.reserve(content.size());
    std::size_t i = 0;
    while (i < content.size()) {
        std::size_t next = content.find('\\', i);
        if (next == std::string_view::npos) {
            out.append(content.substr(i));
            break;
        }
        out.append(content.substr(i, next - i));
        std::size_t used = read_escape(content.substr(next), &out);
        if (used == 0)
            return std::nullopt;
        i = next + used;
    }
    return JsonString(std::move(out));
}

std::optional<std::string> json_string_owned(std::string_view token)
{
    std::optional<JsonString> decoded = json_string_decode(token);
    if (!decoded)
        return std::nullopt;
    return std::string(decoded->view());
}

void json_escape_into(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    // `run` marks where the text not yet copied starts. Unescaped stretches are appended in one
    // piece, when an escape interrupts them or after the loop.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '\t':
            out.append("\\t");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        default:
            out.append("\\u00");
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    out.append(text.substr(run));
}

void json_write_string(std::string& out, std::string_view text)
{
    out.push_back('"');
    json_escape_into(out, text);
    out.push_back('"');
}

// A parse alone would accept `1 2`, because it stops after the first value; the remaining text
// must be blank too.
bool json_is_single_value(std::string_view text)
{
    JsonCursor cursor{text};
    if (!json_parse_value(cursor))
        return false;
    skip_space(cursor.rest);
    return cursor.rest.empty();
}

} // namespace quorv::lsp
