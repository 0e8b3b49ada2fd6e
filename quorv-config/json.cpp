/*
 * Reads JSON text into JsonValue trees and writes such trees back as text. The reader is a
 * recursive descent over one shared JsonReader: json_read_value counts the depth and picks a
 * helper by the first character, and the array and object helpers call it again for their
 * contents. A failure at any level is an empty optional that ends the whole parse, with no message
 * or position. The reader's flags decide whether comments and trailing commas are accepted and
 * whether container contents are kept or only checked. The writers append to the caller's string
 * and leave what it already holds.
 */
#include "quorv-config/json.h"

#include "quorv-core/text/number_text.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace quorv::config {
namespace {

// Only the four blanks of the JSON grammar count here, unlike the Unicode white space that
// config_trim removes.
bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// `at` must not be past the end of the input, or the unsigned subtraction wraps and the length
// test passes. The digits "00e9" build up as 0, 0, 14 and 14 * 16 + 9 = 233.
std::optional<std::uint32_t> read_hex4(std::string_view input, std::size_t at)
{
    if (input.size() - at < 4)
        return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        std::optional<std::uint32_t> digit = core::hex_digit_value(input[i]);
        if (!digit)
            return std::nullopt;
        value = value * 16 + *digit;
    }
    return value;
}

// from_chars reports both overflow and underflow as out of range; the reader accepts
// underflow (as a signed zero) and rejects overflow. The decimal exponent of the token's
// first significant digit tells the two apart.
bool token_underflows(std::string_view token)
{
    std::size_t i = token.starts_with('-') ? 1 : 0;
    long long leading = 0;
    bool found = false;
    long long int_digits = 0;
    while (i < token.size() && is_digit(token[i])) {
        if (!found && token[i] != '0') {
            found = true;
            // Holds minus the number of zeros before the first significant digit. The full count
            // of integer digits isn't known yet, so it is added after the loop.
            leading = -int_digits;
        }
        ++int_digits;
        ++i;
    }
    // For "0012" the loop left -2 with four digits counted, and -2 + 3 = 1 is the exponent of
    // 1.2e1. For "0.001" the fraction loop below sets -3 instead.
    if (found)
        leading += int_digits - 1;
    if (i < token.size() && token[i] == '.') {
        ++i;
        long long frac = 0;
        while (i < token.size() && is_digit(token[i])) {
            ++frac;
            if (!found && token[i] != '0') {
                found = true;
                leading = -frac;
            }
            ++i;
        }
    }
    long long exponent = 0;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
            negative = token[i] == '-';
            ++i;
        }
        for (; i < token.size(); ++i) {
            // Further digits are dropped once the exponent reaches a billion, which keeps a very
            // long exponent from overflowing while its size still decides the sign of the sum.
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (token[i] - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    // "1e-400" gives 0 - 400, an underflow. "0.001e400" gives -3 + 400 = 397, an overflow.
    return leading + exponent < 0;
}

// Marks out the longest run that looks like a number, then lets from_chars judge it. The reader's
// position moves only on success.
std::optional<double> read_number(JsonReader& reader)
{
    std::string_view input = reader.input;
    std::size_t start = reader.position;
    std::size_t i = start;
    if (i < input.size() && input[i] == '-')
        ++i;
    while (i < input.size() && is_digit(input[i]))
        ++i;
    if (i < input.size() && input[i] == '.') {
        ++i;
        while (i < input.size() && is_digit(input[i]))
            ++i;
    }
    if (i < input.size() && (input[i] == 'e' || input[i] == 'E')) {
        ++i;
        if (i < input.size() && (input[i] == '+' || input[i] == '-'))
            ++i;
        while (i < input.size() && is_digit(input[i]))
            ++i;
    }
    std::string_view token = input.substr(start, i - start);
    // from_chars does not take a leading "-" before ".5"; handle the sign here.
    bool negative = token.starts_with('-');
    std::string_view body = negative ? token.substr(1) : token;
    if (body.empty() || body.front() == '-' || body.front() == '+')
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    // The whole token has to be used up. In "1e" from_chars stops after the "1", so the token is
    // rejected rather than read as 1 with a stray "e".
    if (end != body.data() + body.size())
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        if (!token_underflows(token))
            return std::nullopt;
        // The sign is applied at the return, so "-1e-400" becomes negative zero.
        value = 0;
    } else if (ec != std::errc() || std::isinf(value)) {
        return std::nullopt;
    }
    reader.position = i;
    return negative ? -value : value;
}

// Near the end of the input substr returns a shorter piece, which simply doesn't match. The
// character after the literal isn't examined: in "truex" the "x" is left for the caller, which
// finds neither a separator nor the end.
bool read_literal(JsonReader& reader, std::string_view literal)
{
    if (reader.input.substr(reader.position, literal.size()) != literal)
        return false;
    reader.position += literal.size();
    return true;
}

// After an element or member: true when the list closes with `close` (after a trailing comma
// too where comments are allowed), false when a comma leads to the next item, none when the
// text is malformed.
std::optional<bool> read_list_separator(JsonReader& reader, char close)
{
    json_skip_blank(reader);
    if (reader.position >= reader.input.size())
        return std::nullopt;
    char c = reader.input[reader.position];
    if (c == close) {
        ++reader.position;
        return true;
    }
    if (c != ',')
        return std::nullopt;
    ++reader.position;
    json_skip_blank(reader);
    if (reader.comments_allowed && reader.position < reader.input.size() &&
        reader.input[reader.position] == close) {
        ++reader.position;
        return true;
    }
    return false;
}

// Expects the position to be on the opening bracket, as read_value_at_depth leaves it.
std::optional<JsonValue> read_array(JsonReader& reader)
{
    ++reader.position;
    JsonValue::Array elements;
    json_skip_blank(reader);
    // The empty array is settled here because the loop below demands an element on every pass.
    if (reader.position < reader.input.size() && reader.input[reader.position] == ']') {
        ++reader.position;
        return JsonValue(std::move(elements));
    }
    for (;;) {
        std::optional<JsonValue> element = json_read_value(reader);
        if (!element)
            return std::nullopt;
        // When values are being skipped, elements are still parsed, so malformed text is still
        // found, but the returned array stays empty.
        if (!reader.skip_values)
            elements.push_back(std::move(*element));
        std::optional<bool> end = read_list_separator(reader, ']');
        if (!end)
            return std::nullopt;
        if (*end)
            break;
    }
    return JsonValue(std::move(elements));
}

// Expects the position to be on the opening brace. Names are decoded even when values are skipped,
// so a bad escape in a skipped member still fails the parse.
std::optional<JsonValue> read_object(JsonReader& reader)
{
    ++reader.position;
    JsonValue::Object members;
    json_skip_blank(reader);
    if (reader.position < reader.input.size() && reader.input[reader.position] == '}') {
        ++reader.position;
        return JsonValue(std::move(members));
    }
    for (;;) {
        json_skip_blank(reader);
        if (reader.position >= reader.input.size() || reader.input[reader.position] != '"')
            return std::nullopt;
        std::optional<std::string> key = json_read_string(reader);
        if (!key)
            return std::nullopt;
        json_skip_blank(reader);
        if (reader.position >= reader.input.size() || reader.input[reader.position] != ':')
            return std::nullopt;
        ++reader.position;
        std::optional<JsonValue> value = json_read_value(reader);
        if (!value)
            return std::nullopt;
        // Members usually arrive sorted (the program writes them so), which makes the end a
        // good hint. A repeated name keeps its last value.
        if (!reader.skip_values)
            members.insert_or_assign(members.end(), std::move(*key), std::move(*value));
        std::optional<bool> end = read_list_separator(reader, '}');
        if (!end)
            return std::nullopt;
        if (*end)
            break;
    }
    return JsonValue(std::move(members));
}

// The first character alone settles the kind of value, so no alternative is tried after a failure.
// Called only through json_read_value, which does the depth count.
std::optional<JsonValue> read_value_at_depth(JsonReader& reader)
{
    json_skip_blank(reader);
    if (reader.position >= reader.input.size())
        return std::nullopt;
    switch (reader.input[reader.position]) {
    case '"': {
        std::optional<std::string> text = json_read_string(reader);
        if (!text)
            return std::nullopt;
        return JsonValue(std::move(*text));
    }
    case 't':
        if (!read_literal(reader, "true"))
            return std::nullopt;
        return JsonValue(true);
    case 'f':
        if (!read_literal(reader, "false"))
            return std::nullopt;
        return JsonValue(false);
    case 'n':
        if (!read_literal(reader, "null"))
            return std::nullopt;
        // A JSON null is a successful result holding a null value, distinct from the empty
        // optional that means failure.
        return JsonValue();
    case '[':
        return read_array(reader);
    case '{':
        return read_object(reader);
    default: {
        // A number has to start with a minus sign or a digit, so "+1" and ".5" are refused before
        // read_number sees them.
        char c = reader.input[reader.position];
        if (c != '-' && !is_digit(c))
            return std::nullopt;
        std::optional<double> number = read_number(reader);
        if (!number)
            return std::nullopt;
        return JsonValue(*number);
    }
    }
}

std::optional<JsonValue> parse_whole(JsonReader& reader)
{
    json_skip_blank(reader);
    std::optional<JsonValue> value = json_read_value(reader);
    if (!value)
        return std::nullopt;
    // Blanks and allowed comments may follow the value, but anything else, such as a second value,
    // makes the whole text malformed.
    json_skip_blank(reader);
    if (reader.position != reader.input.size())
        return std::nullopt;
    return value;
}

// `levels` must not be negative, as the cast to an unsigned size would turn it into a huge count.
void append_indent(std::string& out, int levels)
{
    out.append(static_cast<std::size_t>(levels) * 2, ' ');
}

} // namespace

// Loops because blanks and comments can alternate. It reports no errors: it stops at the first
// character it can't skip and leaves the caller to judge it.
void json_skip_blank(JsonReader& reader)
{
    std::string_view input = reader.input;
    for (;;) {
        while (reader.position < input.size() && is_blank(input[reader.position]))
            ++reader.position;
        if (!reader.comments_allowed || input.size() - reader.position < 2 ||
            input[reader.position] != '/')
            return;
        char next = input[reader.position + 1];
        if (next == '/') {
            // The line break itself is left for the next pass to skip as a blank. A comment on the
            // last line may end with the input instead.
            std::size_t end = input.find('\n', reader.position + 2);
            reader.position = end == std::string_view::npos ? input.size() : end;
            reader.comments_seen = true;
        } else if (next == '*' && input.size() - reader.position >= 4) {
            std::size_t close = input.find("*/", reader.position + 2);
            // An unclosed comment leaves the position on its slash, which no caller accepts, so
            // the parse fails there.
            if (close == std::string_view::npos)
                return;
            reader.position = close + 2;
            reader.comments_seen = true;
        } else {
            return;
        }
    }
}

std::optional<JsonValue> json_read_value(JsonReader& reader)
{
    // The limit bounds the recursion, and with it the stack used for deeply nested input. Both
    // exits undo the increment, so siblings start from the same depth and only real nesting adds
    // up.
    if (++reader.depth > json_max_depth) {
        --reader.depth;
        return std::nullopt;
    }
    std::optional<JsonValue> value = read_value_at_depth(reader);
    --reader.depth;
    return value;
}

// Expects the position to be on the opening quote and moves it past the closing one only on
// success. Plain text is copied in runs between escapes.
std::optional<std::string> json_read_string(JsonReader& reader)
{
    std::string_view input = reader.input;
    std::size_t i = reader.position + 1;
    std::string out;
    for (;;) {
        std::size_t run_start = i;
        while (i < input.size() && input[i] != '"' && input[i] != '\\')
            ++i;
        std::string_view run = input.substr(run_start, i - run_start);
        if (!run.empty()) {
            // Checking run by run can't split a character: quotes and backslashes are ASCII bytes,
            // which don't occur inside a multi-byte UTF-8 sequence.
            if (!core::utf8_is_valid(run))
                return std::nullopt;
            out.append(run);
        }
        if (i >= input.size())
            return std::nullopt;
        if (input[i] == '"') {
            reader.position = i + 1;
            return out;
        }
        // A backslash escape.
        if (i + 1 >= input.size())
            return std::nullopt;
        char kind = input[i + 1];
        i += 2;
        switch (kind) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            std::optional<std::uint32_t> unit = read_hex4(input, i);
            if (!unit)
                return std::nullopt;
            i += 4;
            std::uint32_t code = *unit;
            // A low surrogate is valid only as the second half of a pair, and the branch below
            // consumes that half itself. One found here stands alone and is rejected.
            if (code >= 0xDC00 && code <= 0xDFFF)
                return std::nullopt;
            if (code >= 0xD800 && code <= 0xDBFF) {
                if (input.substr(i, 2) != "\\u")
                    return std::nullopt;
                std::optional<std::uint32_t> low = read_hex4(input, i + 2);
                if (!low || *low < 0xDC00 || *low > 0xDFFF)
                    return std::nullopt;
                // Six characters make up the second escape: the backslash, the "u" and four
                // digits.
                i += 6;
                code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
            }
            core::utf8_push(out, code);
            break;
        }
        default:
            return std::nullopt;
        }
    }
}

std::optional<JsonParsed> json_parse_bytes(std::string_view input)
{
    // A UTF-8 byte order mark isn't a JSON blank, so left in place it would make the whole text
    // malformed.
    if (input.starts_with("\xEF\xBB\xBF"))
        input.remove_prefix(3);
    JsonReader reader{.input = input, .comments_allowed = true};
    std::optional<JsonValue> value = parse_whole(reader);
    if (!value)
        return std::nullopt;
    return JsonParsed{std::move(*value), reader.comments_seen};
}

// Walks the members of the outermost object here instead of in read_object, so that `keep` can see
// a name before its value is built. Unwanted values are still checked for syntax, but their
// contents aren't stored and only their names are returned.
std::optional<JsonMembersParsed>
json_parse_bytes_keeping(std::string_view input,
                         const std::function<bool(std::string_view name)>& keep)
{
    if (input.starts_with("\xEF\xBB\xBF"))
        input.remove_prefix(3);
    JsonReader reader{.input = input, .comments_allowed = true};
    json_skip_blank(reader);
    // Any other kind of root has no member names to ask about, so it is parsed in full and `keep`
    // isn't called.
    if (reader.position >= input.size() || input[reader.position] != '{') {
        std::optional<JsonValue> value = parse_whole(reader);
        if (!value)
            return std::nullopt;
        return JsonMembersParsed{std::move(*value), {}, reader.comments_seen};
    }
    JsonMembersParsed parsed{JsonValue(JsonValue::Object()), {}, false};
    JsonValue::Object& members = *parsed.value.find_object();
    // Stands for the outer object, which didn't pass through json_read_value. Members are then
    // read at depth 2, just as in json_parse_bytes, and the nesting limit is the same for both.
    reader.depth = 1;
    ++reader.position;
    json_skip_blank(reader);
    bool closed = reader.position < input.size() && input[reader.position] == '}';
    if (closed)
        ++reader.position;
    while (!closed) {
        json_skip_blank(reader);
        if (reader.position >= input.size() || input[reader.position] != '"')
            return std::nullopt;
        std::optional<std::string> key = json_read_string(reader);
        if (!key)
            return std::nullopt;
        json_skip_blank(reader);
        if (reader.position >= input.size() || input[reader.position] != ':')
            return std::nullopt;
        ++reader.position;
        // Asked for each occurrence of a name, so a repeated one is asked about again.
        const bool kept = keep(*key);
        reader.skip_values = !kept;
        std::optional<JsonValue> value = json_read_value(reader);
        // Reset before the failure test and the next name, so the flag covers exactly one value.
        reader.skip_values = false;
        if (!value)
            return std::nullopt;
        // A repeated kept name ends with its last value, whereas a repeated skipped name is listed
        // once per occurrence.
        if (kept)
            members.insert_or_assign(std::move(*key), std::move(*value));
        else
            parsed.skipped.push_back(std::move(*key));
        std::optional<bool> end = read_list_separator(reader, '}');
        if (!end)
            return std::nullopt;
        closed = *end;
    }
    json_skip_blank(reader);
    if (reader.position != input.size())
        return std::nullopt;
    parsed.comments_seen = reader.comments_seen;
    return parsed;
}

// Comments and trailing commas are refused, and so is a leading byte order mark, since it isn't
// removed here.
std::optional<JsonValue> json_parse_strict(std::string_view input)
{
    JsonReader reader{.input = input, .comments_allowed = false};
    return parse_whole(reader);
}

// A null result means either that the value isn't an object or that the key is absent. Otherwise
// the pointer refers to the member inside `value` and lasts no longer than that member.
const JsonValue* json_object_get(const JsonValue& value, std::string_view key)
{
    const JsonValue::Object* object = value.find_object();
    if (object == nullptr)
        return nullptr;
    auto it = object->find(key);
    return it == object->end() ? nullptr : &it->second;
}

// The same lookup for changing a member in place. It doesn't add a missing key.
JsonValue* json_object_get(JsonValue& value, std::string_view key)
{
    JsonValue::Object* object = value.find_object();
    if (object == nullptr)
        return nullptr;
    auto it = object->find(key);
    return it == object->end() ? nullptr : &it->second;
}

// When a key occurs twice the later entry wins, as in the reader: a=1 followed by a=2 leaves a=2.
JsonValue json_object_from_entries(std::vector<std::pair<std::string, JsonValue>> entries)
{
    JsonValue::Object members;
    for (auto& [key, value] : entries)
        members.insert_or_assign(std::move(key), std::move(value));
    return JsonValue(std::move(members));
}

void json_write_number(double value, std::string& out)
{
    // JSON has no infinity or NaN, so these are written as null and read back as null, not as a
    // number.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    std::array<char, 32> buffer;
    // Whole values print without a point or exponent, so 40.0 becomes "40". Below 1e15 they fit a
    // 64-bit integer exactly and need at most 16 characters with the sign. Negative zero takes
    // this path too and is written as "0".
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        auto whole = static_cast<std::int64_t>(value);
        auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), whole);
        out.append(buffer.data(), end);
        return;
    }
    core::append_shortest_decimal(value, out);
}

void json_write_string(std::string_view text, std::string& out)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters. As unsigned values they are copied as they are, which keeps UTF-8 text
        // intact.
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Writes the pending plain run before the escape, and the next run then starts after the
        // escaped byte.
        out.append(text, run_start, i - run_start);
        run_start = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
            break;
        }
    }
    // Writes what follows the last escape, or the whole text if nothing needed one.
    out.append(text, run_start, text.size() - run_start);
    out += '"';
}

void json_write_scalar(const JsonValue& value, std::string& out)
{
    switch (value.kind()) {
    case JsonValue::Kind::Null:
        out += "null";
        break;
    case JsonValue::Kind::Bool:
        out += *value.find_bool() ? "true" : "false";
        break;
    case JsonValue::Kind::Number:
        json_write_number(*value.find_number(), out);
        break;
    case JsonValue::Kind::String:
        json_write_string(*value.find_string(), out);
        break;
    case JsonValue::Kind::Array:
    case JsonValue::Kind::Object:
        // Callers never pass containers; keep the output valid JSON anyway.
        out += "null";
        break;
    }
}

// Writes without any spaces or line breaks. Members come out in the object's own iteration order,
// and the recursion goes as deep as the tree.
void json_write_value(const JsonValue& value, std::string& out)
{
    if (const JsonValue::Array* array = value.find_array()) {
        out += '[';
        bool first = true;
        for (const JsonValue& element : *array) {
            if (!first)
                out += ',';
            first = false;
            json_write_value(element, out);
        }
        out += ']';
    } else if (const JsonValue::Object* object = value.find_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : *object) {
            if (!first)
                out += ',';
            first = false;
            json_write_string(key, out);
            out += ':';
            json_write_value(member, out);
        }
        out += '}';
    } else {
        json_write_scalar(value, out);
    }
}

// `depth` is the level of the value itself. The caller has already placed the first line, so only
// the lines after it are indented here. Starting from depth 0, {"a":[1]} puts "a" after two spaces
// and 1 after four.
void json_write_pretty(const JsonValue& value, std::string& out, int depth)
{
    if (const JsonValue::Array* array = value.find_array()) {
        // Empty containers stay on one line instead of opening and closing around nothing.
        if (array->empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const JsonValue& element : *array) {
            // The comma goes in front of each element but the first, so no trailing comma is
            // written and json_parse_strict can read the result.
            out += first ? "\n" : ",\n";
            first = false;
            append_indent(out, depth + 1);
            json_write_pretty(element, out, depth + 1);
        }
        out += '\n';
        append_indent(out, depth);
        out += ']';
    } else if (const JsonValue::Object* object = value.find_object()) {
        if (object->empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (const auto& [key, member] : *object) {
            out += first ? "\n" : ",\n";
            first = false;
            append_indent(out, depth + 1);
            json_write_string(key, out);
            out += ": ";
            json_write_pretty(member, out, depth + 1);
        }
        out += '\n';
        append_indent(out, depth);
        out += '}';
    } else {
        json_write_scalar(value, out);
    }
}

} // namespace quorv::config
