/*
 * Turns raw JSON values from a server into typed ones: numbers, strings, positions, ranges, edits,
 * markup and locations. Small readers check the type and range of a single value, and the decoders
 * look up members and combine those readers. Failure is reported as an empty optional, which
 * passes upward, so a missing or malformed required part makes the enclosing value fail too. The
 * readers accept an empty optional as input, which lets a lookup result be passed straight in.
 */
#include "quorv-lsp/client/values.h"

#include <charconv>
#include <limits>

namespace quorv::lsp {
namespace {

// Reads a value as a whole number of type T and gives none for other input. Fractions, exponents
// and quoted digits are refused, not rounded or converted.
template <typename T>
std::optional<T> read_integer(std::optional<LspJson> value)
{
    if (!value)
        return std::nullopt;
    std::string_view text = value->text;
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    // Unsigned types refuse a minus sign even on -0.
    if (text.front() == '-' && !std::numeric_limits<T>::is_signed)
        return std::nullopt;
    // from_chars takes "-" for signed types itself and refuses "+", which the check above
    // already removed, so "+-1" stays refused.
    if (text.front() == '-' && (text.size() < 2 || text[1] < '0' || text[1] > '9'))
        return std::nullopt;
    T out{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Both checks are needed. The error catches values that do not fit, such as 256 for an 8-bit
    // type, and the end check catches leftovers: 1.5 parses as 1 and stops at the dot.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return out;
}

std::optional<LspJson> member(LspJson object, std::string_view key)
{
    return json_object_get(object, key);
}

} // namespace

bool json_literal_true(std::optional<LspJson> value)
{
    return value && value->text == "true";
}

// Servers announce a feature either with true or with an options object, so even an empty object
// counts as support, while false, null and a missing member do not.
bool json_supported(std::optional<LspJson> value)
{
    return json_literal_true(value) || (value && value->is_object());
}

std::optional<std::uint8_t> json_read_u8(std::optional<LspJson> value)
{
    return read_integer<std::uint8_t>(value);
}

std::optional<std::uint32_t> json_read_u32(std::optional<LspJson> value)
{
    return read_integer<std::uint32_t>(value);
}

std::optional<std::int32_t> json_read_i32(std::optional<LspJson> value)
{
    return read_integer<std::int32_t>(value);
}

std::optional<std::uint64_t> json_read_u64(std::optional<LspJson> value)
{
    return read_integer<std::uint64_t>(value);
}

std::optional<std::string> json_read_string(std::optional<LspJson> value)
{
    // Checking the type first keeps a number or an object from being taken as text.
    if (!value || !value->is_string())
        return std::nullopt;
    return json_string_owned(value->text);
}

std::optional<LspPosition> decode_position(LspJson value)
{
    std::optional<std::uint64_t> line = json_read_u64(member(value, "line"));
    std::optional<std::uint64_t> character = json_read_u64(member(value, "character"));
    // Both members are required; a missing line is not read as 0, which would point at a real
    // place in the document.
    if (!line || !character)
        return std::nullopt;
    return LspPosition{*line, *character};
}

// The two ends are kept as sent and are not compared with each other.
std::optional<LspRange> decode_range(LspJson value)
{
    std::optional<LspJson> start = member(value, "start");
    std::optional<LspJson> end = member(value, "end");
    if (!start || !end)
        return std::nullopt;
    std::optional<LspPosition> from = decode_position(*start);
    std::optional<LspPosition> to = decode_position(*end);
    if (!from || !to)
        return std::nullopt;
    return LspRange{*from, *to};
}

std::optional<LspTextEdit> decode_text_edit(LspJson value)
{
    std::optional<LspJson> range_text = member(value, "range");
    if (!range_text)
        return std::nullopt;
    std::optional<LspRange> range = decode_range(*range_text);
    std::optional<std::string> text = json_read_string(member(value, "newText"));
    if (!range || !text)
        return std::nullopt;
    return LspTextEdit{*range, std::move(*text)};
}

// All or nothing: one bad edit rejects the list, because applying just some of the edits could
// leave a document half changed. An empty array gives an empty list, which differs from none.
std::optional<std::vector<LspTextEdit>> decode_text_edit_list(LspJson value)
{
    std::optional<JsonCursor> cursor = json_array_cursor(value);
    if (!cursor)
        return std::nullopt;
    std::vector<LspTextEdit> out;
    while (std::optional<LspJson> element = json_array_next(*cursor)) {
        std::optional<LspTextEdit> edit = decode_text_edit(*element);
        if (!edit)
            return std::nullopt;
        out.push_back(std::move(*edit));
    }
    return out;
}

// One element that is not a string rejects the whole list, as with text edits.
std::optional<std::vector<std::string>> decode_string_list(LspJson value)
{
    std::optional<JsonCursor> cursor = json_array_cursor(value);
    if (!cursor)
        return std::nullopt;
    std::vector<std::string> out;
    while (std::optional<LspJson> element = json_array_next(*cursor)) {
        std::optional<std::string> text = json_read_string(*element);
        if (!text)
            return std::nullopt;
        out.push_back(std::move(*text));
    }
    return out;
}

// Accepts three shapes: a bare string, an object with language and value, and an object with kind
// and value.
std::optional<MarkupText> decode_markup_text(LspJson value)
{
    if (value.is_string()) {
        std::optional<std::string> text = json_read_string(value);
        if (!text)
            return std::nullopt;
        return MarkupText{std::move(*text), MarkupFormat::PlainText, {}};
    }
    std::optional<std::string> text = json_read_string(member(value, "value"));
    // Language is tested before kind, so an object with both is treated as code.
    if (std::optional<std::string> language = json_read_string(member(value, "language"))) {
        if (!text)
            return std::nullopt;
        return MarkupText{std::move(*text), MarkupFormat::Code, std::move(*language)};
    }
    std::optional<std::string> kind = json_read_string(member(value, "kind"));
    if (!kind || !text)
        return std::nullopt;
    if (*kind == "markdown")
        return MarkupText{std::move(*text), MarkupFormat::Markdown, {}};
    if (*kind == "plaintext")
        return MarkupText{std::move(*text), MarkupFormat::PlainText, {}};
    // A kind other than the two above is refused, not shown as plain text.
    return std::nullopt;
}

std::optional<LspLocation> decode_location(LspJson value)
{
    // Joins a missing member and a malformed range into the same empty result, so callers test
    // once.
    auto range_of = [&](std::string_view key) -> std::optional<LspRange> {
        std::optional<LspJson> text = member(value, key);
        if (!text)
            return std::nullopt;
        return decode_range(*text);
    };
    // The presence of targetUri selects the link form. From then on a bad member means failure,
    // with no attempt to read the plain form.
    if (std::optional<LspJson> target = member(value, "targetUri")) {
        std::optional<std::string> uri = json_read_string(target);
        std::optional<LspRange> range = range_of("targetRange");
        std::optional<LspRange> selection = range_of("targetSelectionRange");
        if (!uri || !range || !selection)
            return std::nullopt;
        // The origin range is optional, so a missing or malformed one is passed on as none without
        // rejecting the link.
        return LspLocation{std::move(*uri), *range, *selection, range_of("originSelectionRange")};
    }
    std::optional<std::string> uri = json_read_string(member(value, "uri"));
    std::optional<LspRange> range = range_of("range");
    if (!uri || !range)
        return std::nullopt;
    // The plain form has a single range, which serves as both the full target and the selection.
    return LspLocation{std::move(*uri), *range, *range, std::nullopt};
}

} // namespace quorv::lsp
