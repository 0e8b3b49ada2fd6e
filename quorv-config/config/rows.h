#pragma once

#include "quorv-config/config/config.h"
#include "quorv-config/config/value_parse.h"

#include <array>
#include <limits>
#include <span>
#include <string_view>

// Row builders shared by the key tables: one parse and one serialise function per field,
// stamped out from the field's member pointer.
namespace quorv::config::detail {

/// The accepted names of a choice setting and the message that rejects anything else.
struct ChoiceSpec {
    std::span<const std::string_view> names;
    std::string_view message;
};

template <auto Field>
void parse_bool(Config& target, const JsonValue& value, std::string_view setting,
                const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    // Assigned even when rejected: a later member for the same field (the proxy switch read
    // from two sections) leaves it unset when its own value is bad.
    target.*Field = config_parse_bool(value, setting, messages);
}

template <auto Field>
void parse_text(Config& target, const JsonValue& value, std::string_view setting,
                const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    if (std::optional<std::string> text = config_parse_text(value, setting, messages))
        target.*Field = std::move(*text);
}

template <auto Field, const ConfigNumberRange& Range>
void parse_number(Config& target, const JsonValue& value, std::string_view setting,
                  const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    if (std::optional<float> number = config_parse_number(value, setting, Range, messages))
        target.*Field = *number;
}

template <auto Field, const ConfigNumberRange& Range>
void parse_whole(Config& target, const JsonValue& value, std::string_view setting,
                 const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    using Stored = typename std::remove_reference_t<decltype(target.*Field)>::value_type;
    if (std::optional<std::uint64_t> number =
            config_parse_whole_number(value, setting, Range, messages))
        target.*Field = static_cast<Stored>(*number);
}

template <auto Field, const ConfigNumberRange& Range>
void parse_rounded(Config& target, const JsonValue& value, std::string_view setting,
                   const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    using Stored = typename std::remove_reference_t<decltype(target.*Field)>::value_type;
    if (std::optional<std::uint32_t> number = config_parse_rounded_number(
            value, setting, Range, std::numeric_limits<Stored>::max(), messages))
        target.*Field = static_cast<Stored>(*number);
}

template <auto Field, const ChoiceSpec& Spec>
void parse_choice(Config& target, const JsonValue& value, std::string_view setting,
                  const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    using Stored = typename std::remove_reference_t<decltype(target.*Field)>::value_type;
    if (std::optional<std::size_t> index =
            config_parse_choice(value, setting, Spec.names, Spec.message, messages))
        target.*Field = static_cast<Stored>(*index);
}

template <auto Field>
std::optional<JsonValue> write_plain(const Config& config)
{
    const auto& field = config.*Field;
    if (!field)
        return std::nullopt;
    return JsonValue(*field);
}

template <auto Field>
std::optional<JsonValue> write_float(const Config& config)
{
    const auto& field = config.*Field;
    if (!field)
        return std::nullopt;
    return config_number_to_json(static_cast<float>(*field));
}

template <auto Field, const ChoiceSpec& Spec>
std::optional<JsonValue> write_choice(const Config& config)
{
    const auto& field = config.*Field;
    if (!field)
        return std::nullopt;
    return JsonValue(Spec.names[static_cast<std::size_t>(*field)]);
}

template <auto Field>
std::optional<JsonValue> write_text_map(const Config& config)
{
    return config_write_text_map(config.*Field);
}

template <auto Field>
constexpr ConfigKeyEntry bool_row(std::string_view name)
{
    return {name, &parse_bool<Field>, &write_plain<Field>};
}

template <auto Field>
constexpr ConfigKeyEntry text_row(std::string_view name)
{
    return {name, &parse_text<Field>, &write_plain<Field>};
}

template <auto Field, const ConfigNumberRange& Range>
constexpr ConfigKeyEntry number_row(std::string_view name)
{
    return {name, &parse_number<Field, Range>, &write_float<Field>};
}

template <auto Field, const ConfigNumberRange& Range>
constexpr ConfigKeyEntry whole_row(std::string_view name)
{
    // A whole number is written as exactly that value, not through float text.
    return {name, &parse_whole<Field, Range>, &write_plain<Field>};
}

template <auto Field, const ConfigNumberRange& Range>
constexpr ConfigKeyEntry rounded_row(std::string_view name)
{
    return {name, &parse_rounded<Field, Range>, &write_float<Field>};
}

template <auto Field, const ChoiceSpec& Spec>
constexpr ConfigKeyEntry choice_row(std::string_view name)
{
    return {name, &parse_choice<Field, Spec>, &write_choice<Field, Spec>};
}

} // namespace quorv::config::detail
