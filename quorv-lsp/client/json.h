#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// Messages from a language server are read as text: a member is found by scanning its object,
// a value is handed on as the piece of text it occupies, and a string is unescaped only when
// its text is wanted. Nothing builds a tree.

namespace quorv::lsp {

/// A borrowed view of exactly one JSON value inside a message text, without surrounding white
/// space. Valid as long as the message text.
struct LspJson {
    std::string_view text;

    bool is_null() const { return text == "null"; }
    bool is_string() const { return !text.empty() && text.front() == '"'; }
    bool is_object() const { return !text.empty() && text.front() == '{'; }
    bool is_array() const { return !text.empty() && text.front() == '['; }
};

/// A position in a text; parsing a value advances it past the value.
struct JsonCursor {
    std::string_view rest;
    /// Set by the array walk once no separator followed the last element.
    bool exhausted = false;
};

/// Containers nested this deep are refused, which bounds the recursion on hostile input.
inline constexpr int json_depth_limit = 128;

/// Skips leading white space and steps over one complete value; none when the text there is
/// not a valid value. Callers pass depth 0.
std::optional<LspJson> json_parse_value(JsonCursor& cursor, int depth = 0);

/// The value of the first member of `object` whose decoded key is `key`.
std::optional<LspJson> json_object_get(LspJson object, std::string_view key);

/// The cursor over the elements of an array value (behind its `[`); none when not an array.
std::optional<JsonCursor> json_array_cursor(LspJson array);

/// The next element of an array, or none when no further element can be read.
std::optional<LspJson> json_array_next(JsonCursor& cursor);

/// A decoded string: borrowed from the message when it held no escape, owned otherwise.
class JsonString {
public:
    explicit JsonString(std::string_view borrowed)
        : m_value(borrowed)
    {
    }
    explicit JsonString(std::string owned)
        : m_value(std::move(owned))
    {
    }

    std::string_view view() const
    {
        if (const auto* borrowed = std::get_if<std::string_view>(&m_value))
            return *borrowed;
        return std::get<std::string>(m_value);
    }
    bool borrowed() const { return std::holds_alternative<std::string_view>(m_value); }

private:
    std::variant<std::string_view, std::string> m_value;
};

/// Decodes a complete string literal (quotes included); none when it is not one.
std::optional<JsonString> json_string_decode(std::string_view token);
std::optional<std::string> json_string_owned(std::string_view token);

/// Appends `text` with JSON escapes, without quotes.
void json_escape_into(std::string& out, std::string_view text);
/// Appends `text` as a JSON string literal.
void json_write_string(std::string& out, std::string_view text);

/// Whether `text` is one complete JSON value with only white space around it.
bool json_is_single_value(std::string_view text);

} // namespace quorv::lsp
