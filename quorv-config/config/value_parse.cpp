/*
 * Converts single JSON values to typed settings and back. Each config_parse function either
 * returns a value or appends one message and returns nothing, so a caller can go on to the next
 * setting and gather all the problems. The whole-number and rounding readers go through
 * config_parse_number first, so the range is tested before any fraction is looked at. Going back
 * to JSON, floats pass through their shortest decimal text to keep the digits a user would type.
 */
#include "quorv-config/config/value_parse.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace quorv::config {
namespace {

// The type of F decides the digits: 1.2f gives "1.2" as a float, but widened to double first it
// would give "1.2000000476837158".
template <typename F>
std::string shortest_fixed(F value)
{
    // The largest double has 309 digits before the point and the smallest, 5e-324, takes 326
    // characters in fixed form, so 400 holds any finite value with its sign.
    std::array<char, 400> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed);
    if (error != std::errc())
        return "0";
    return std::string(buffer.data(), end);
}

} // namespace

Failure config_message(std::string_view id, std::string_view name)
{
    return Failure::message(std::string(id), {{"name", std::string(name)}});
}

// Steps by decoded character, not by byte, because white space such as U+3000 takes three bytes.
// The result is a view into the caller's text and lives no longer than that text.
std::string_view config_trim_start(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!core::unicode_is_white_space(core::utf8_decode(text, next)))
            break;
        start = next;
    }
    return text.substr(start);
}

std::string_view config_trim(std::string_view text)
{
    // Trimming the start first turns an all-blank text into an empty one, so the backward loop has
    // nothing to do.
    text = config_trim_start(text);
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t before = end;
        if (!core::unicode_is_white_space(core::utf8_decode_before(text, before)))
            break;
        end = before;
    }
    return text.substr(0, end);
}

std::string config_float_text(float value)
{
    return shortest_fixed(value);
}

std::string config_double_text(double value)
{
    return shortest_fixed(value);
}

std::optional<bool> config_parse_bool(const JsonValue& value, std::string_view name,
                                      ConfigMessages& messages)
{
    if (const bool* flag = value.find_bool())
        return *flag;
    messages.push_back(config_message("config-not-bool", name));
    return std::nullopt;
}

std::optional<std::string> config_parse_text(const JsonValue& value, std::string_view name,
                                             ConfigMessages& messages)
{
    const std::string* text = value.find_string();
    if (text == nullptr) {
        messages.push_back(config_message("config-not-string", name));
        return std::nullopt;
    }
    // Trimming serves only this test. A text such as " a " is returned with its spaces, while "  "
    // counts as empty.
    if (config_trim(*text).empty()) {
        messages.push_back(config_message("config-empty", name));
        return std::nullopt;
    }
    return *text;
}

std::optional<std::string> config_parse_language_key(std::string_view language,
                                                     std::string_view name,
                                                     const ConfigReadContext& context,
                                                     ConfigMessages& messages)
{
    std::optional<std::string> id;
    // Without a resolver every language is reported as unknown. With one, the caller gets the id
    // the resolver returned, not the spelling that was passed in.
    if (context.resolve_language)
        id = context.resolve_language(language);
    if (!id)
        messages.push_back(
            Failure::message("config-unknown-language",
                             {{"name", std::string(name)}, {"language", std::string(language)}}));
    return id;
}

std::optional<float> config_parse_number(const JsonValue& value, std::string_view name,
                                         const ConfigNumberRange& range, ConfigMessages& messages)
{
    const double* number = value.find_number();
    if (number == nullptr) {
        messages.push_back(config_message("config-not-number", name));
        return std::nullopt;
    }
    const double x = *number;
    // A double beyond the float range has no float to convert to; it is out of every range.
    const bool representable =
        std::isfinite(x) && std::fabs(x) <= double(std::numeric_limits<float>::max());
    if (representable) {
        // The bounds are floats, so the value is narrowed before comparing. With a minimum of
        // 0.1f, which is slightly above the double 0.1, an unconverted 0.1 would be rejected at
        // its own limit.
        const auto y = static_cast<float>(x);
        if (range.min <= y && y <= range.max)
            return y;
    }
    std::string setting(name);
    setting += ' ';
    // Shows the double that was read, not its float rounding, so the message matches the user's
    // number more closely.
    setting += std::isfinite(x) ? config_double_text(x) : std::string(x > 0 ? "inf" : "-inf");
    std::string bounds = config_float_text(range.min);
    bounds += "\u2013";
    bounds += config_float_text(range.max);
    messages.push_back(Failure::message("config-out-of-range",
                                        {{"setting", std::move(setting)},
                                         {"label", Failure::message(std::string(range.label))},
                                         {"range", std::move(bounds)}}));
    return std::nullopt;
}

std::optional<std::uint64_t> config_parse_whole_number(const JsonValue& value,
                                                       std::string_view name,
                                                       const ConfigNumberRange& range,
                                                       ConfigMessages& messages)
{
    const std::optional<float> y = config_parse_number(value, name, range, messages);
    if (!y)
        return std::nullopt;
    // A value that fails the range has already been reported, so 2.5 against a range of 0 to 1
    // gets only the range message. The fraction test sees the float, not the original double.
    if (*y != std::trunc(*y)) {
        messages.push_back(Failure::message(
            "config-not-integer", {{"name", std::string(name)}, {"value", config_float_text(*y)}}));
        return std::nullopt;
    }
    // Every whole-number range starts at zero or above.
    return static_cast<std::uint64_t>(*y);
}

std::optional<std::uint32_t> config_parse_rounded_number(const JsonValue& value,
                                                         std::string_view name,
                                                         const ConfigNumberRange& range,
                                                         std::uint32_t limit,
                                                         ConfigMessages& messages)
{
    const std::optional<float> y = config_parse_number(value, name, range, messages);
    if (!y)
        return std::nullopt;
    // With a wide enough range, 2.5 becomes 3 and 2.4 becomes 2. Both clamps come before the cast
    // because converting a double outside the 32-bit range is undefined behaviour.
    const double rounded = std::round(double(*y));
    if (rounded <= 0)
        return 0;
    if (rounded >= double(limit))
        return limit;
    return static_cast<std::uint32_t>(rounded);
}

std::optional<std::size_t> config_parse_choice(const JsonValue& value, std::string_view name,
                                               std::span<const std::string_view> names,
                                               std::string_view message_id,
                                               ConfigMessages& messages)
{
    // A value that isn't a string and an unknown name end in the same message. Nothing is trimmed
    // or case-folded, so "Dark" doesn't match "dark".
    if (const std::string* text = value.find_string()) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (*text == names[i])
                return i;
    }
    messages.push_back(config_message(message_id, name));
    return std::nullopt;
}

JsonValue config_number_to_json(float value)
{
    // Widening 1.2f directly would store 1.2000000476837158. Reading its text "1.2" back as a
    // double stores the double nearest to 1.2, which then prints as 1.2.
    const std::string text = config_float_text(value);
    double back = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
    // Text that isn't consumed to its end falls back to plain widening, so the caller gets a
    // number in every case.
    if (error != std::errc() || end != text.data() + text.size())
        back = double(value);
    return JsonValue(back);
}

std::optional<JsonValue> config_write_text_map(const TextMap& map)
{
    if (map.empty())
        return std::nullopt;
    JsonValue::Object object;
    for (const auto& [key, text] : map)
        object.emplace(key, JsonValue(text));
    std::optional<JsonValue> written;
    written.emplace(std::move(object));
    return written;
}

} // namespace quorv::config
