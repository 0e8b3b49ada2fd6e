#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorv::config {

/// The program's own JSON value: null, bool, number (one double; whole numbers too), string,
/// array or object. Objects keep their members sorted by the bytes of the names, so iteration
/// and both printers visit them in that order whatever order they were added in. A value owns
/// its whole tree: copying copies it, destroying releases it.
class JsonValue {
public:
    enum class Kind : std::uint8_t {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object,
    };
    using Array = std::vector<JsonValue>;
    /// std::less<> on std::string compares as unsigned bytes, the order the printers need.
    using Object = std::map<std::string, JsonValue, std::less<>>;

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool value)
        : m_value(value)
    {
    }
    JsonValue(double value)
        : m_value(value)
    {
    }
    template <std::integral I>
    requires(!std::same_as<I, bool>) JsonValue(I value)
        : m_value(static_cast<double>(value))
    {
    }
    JsonValue(std::string value)
        : m_value(std::move(value))
    {
    }
    JsonValue(std::string_view value)
        : m_value(std::string(value))
    {
    }
    JsonValue(const char* value)
        : m_value(std::string(value))
    {
    }
    JsonValue(Array value)
        : m_value(std::move(value))
    {
    }
    JsonValue(Object value)
        : m_value(std::move(value))
    {
    }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool is_null() const { return kind() == Kind::Null; }

    const bool* find_bool() const { return std::get_if<bool>(&m_value); }
    const double* find_number() const { return std::get_if<double>(&m_value); }
    const std::string* find_string() const { return std::get_if<std::string>(&m_value); }
    const Array* find_array() const { return std::get_if<Array>(&m_value); }
    Array* find_array() { return std::get_if<Array>(&m_value); }
    const Object* find_object() const { return std::get_if<Object>(&m_value); }
    Object* find_object() { return std::get_if<Object>(&m_value); }

    friend bool operator==(const JsonValue&, const JsonValue&) = default;

private:
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> m_value;
};

/// A value read by the lenient reader, and whether the text held comments (a later rewrite
/// keeps a backup of a commented file).
struct JsonParsed {
    JsonValue value;
    bool comments_seen = false;
};

/// The reader's working state. Strict readers (comments_allowed false) reject comments and
/// trailing commas.
struct JsonReader {
    std::string_view input;
    std::size_t position = 0;
    int depth = 0;
    bool comments_allowed = false;
    bool comments_seen = false;
    /// Values are read to check them and find their end only: arrays and objects come back
    /// without their elements, so that checking a large text builds no tree.
    bool skip_values = false;
};

/// Values nest at most this deep; the top-level value is at depth 1.
inline constexpr int json_max_depth = 256;

/// The lenient reader for files people edit: skips a UTF-8 byte order mark, accepts "//" and
/// "/* */" comments and trailing commas. Nothing when the text is not accepted; there is no
/// error position by design, callers report their own message.
std::optional<JsonParsed> json_parse_bytes(std::string_view input);

/// What `json_parse_bytes_keeping` read: the value, the names of the top-level members left
/// out (in the order of the text, repeats included) and whether the text held comments.
struct JsonMembersParsed {
    JsonValue value;
    std::vector<std::string> skipped;
    bool comments_seen = false;
};

/// The lenient reader, building of a top-level object only the members `keep` accepts: the
/// others are checked as thoroughly but not kept, so that a large member the caller does not
/// want costs no tree. A value that is not an object is read whole.
std::optional<JsonMembersParsed>
json_parse_bytes_keeping(std::string_view input,
                         const std::function<bool(std::string_view name)>& keep);

/// The strict reader for what the program wrote or received itself.
std::optional<JsonValue> json_parse_strict(std::string_view input);

/// Advances over blanks and, when comments are allowed, comments.
void json_skip_blank(JsonReader& reader);
/// Reads one value at the reader's position; nothing on failure.
std::optional<JsonValue> json_read_value(JsonReader& reader);
/// Reads a string literal starting at its opening double quote; nothing on failure.
std::optional<std::string> json_read_string(JsonReader& reader);

/// The member named exactly `key`, or null when there is none or `value` is not an object.
const JsonValue* json_object_get(const JsonValue& value, std::string_view key);
JsonValue* json_object_get(JsonValue& value, std::string_view key);

/// Builds an object; where several entries share a key, the last one wins.
JsonValue json_object_from_entries(std::vector<std::pair<std::string, JsonValue>> entries);

/// Appends compact JSON (no blanks); json_parse_bytes reads it back to an equal value.
void json_write_value(const JsonValue& value, std::string& out);
/// Appends indented JSON (two spaces per level) for a value at `depth`; no trailing newline.
void json_write_pretty(const JsonValue& value, std::string& out, int depth = 0);
/// Appends null, a bool, a number or a string; never called with an array or an object.
void json_write_scalar(const JsonValue& value, std::string& out);
/// Appends one JSON string literal.
void json_write_string(std::string_view text, std::string& out);
/// Appends a number as the printers write it: whole values below 10^15 as integers, others in
/// their shortest positional decimal form, non-finite values as null.
void json_write_number(double value, std::string& out);

} // namespace quorv::config
