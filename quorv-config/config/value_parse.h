#pragma once

#include "quorv-config/config/config.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorv::config {

/// The accepted range of a numeric setting (both ends included, compared as 32-bit floats)
/// and the message id of the phrase that names it in the out-of-range message.
struct ConfigNumberRange {
    float min = 0;
    float max = 0;
    std::string_view label;
};

/// A message with one argument "name".
Failure config_message(std::string_view id, std::string_view name);

/// `text` without Unicode white space at both ends.
std::string_view config_trim(std::string_view text);
/// `text` without Unicode white space at its start.
std::string_view config_trim_start(std::string_view text);

/// The shortest decimal text that reads back to the same float (or double), never with an
/// exponent: 1.2, 40, 1000000.
std::string config_float_text(float value);
std::string config_double_text(double value);

std::optional<bool> config_parse_bool(const JsonValue& value, std::string_view name,
                                      ConfigMessages& messages);
std::optional<std::string> config_parse_text(const JsonValue& value, std::string_view name,
                                             ConfigMessages& messages);
std::optional<std::string> config_parse_language_key(std::string_view language,
                                                     std::string_view name,
                                                     const ConfigReadContext& context,
                                                     ConfigMessages& messages);
std::optional<float> config_parse_number(const JsonValue& value, std::string_view name,
                                         const ConfigNumberRange& range, ConfigMessages& messages);
/// A number in range without a fraction; 64 bits wide (narrower fields check their range).
std::optional<std::uint64_t> config_parse_whole_number(const JsonValue& value,
                                                       std::string_view name,
                                                       const ConfigNumberRange& range,
                                                       ConfigMessages& messages);
/// A number in range, rounded half away from zero and clamped to `limit`.
std::optional<std::uint32_t> config_parse_rounded_number(const JsonValue& value,
                                                         std::string_view name,
                                                         const ConfigNumberRange& range,
                                                         std::uint32_t limit,
                                                         ConfigMessages& messages);
/// The position of a name in `names` (exact bytes), or the key's own message.
std::optional<std::size_t> config_parse_choice(const JsonValue& value, std::string_view name,
                                               std::span<const std::string_view> names,
                                               std::string_view message_id,
                                               ConfigMessages& messages);

/// A float as a JSON number through its shortest text, so 1.2 is written as 1.2.
JsonValue config_number_to_json(float value);
/// An object of strings in key order, or nothing for an empty map.
std::optional<JsonValue> config_write_text_map(const TextMap& map);

} // namespace quorv::config
