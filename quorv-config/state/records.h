#pragma once

#include "quorv-config/json.h"
#include "quorv-config/state/state_record.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorv::config {

/// Truncation toward zero into an unsigned 64-bit integer: negative values and NaN give 0,
/// values at or above 2^64 the maximum.
std::uint64_t state_saturating_u64(double value);

/// The nearest 32-bit float; values beyond its range become infinities instead of undefined
/// behaviour.
float state_narrow_float(double value);

/// A number equal to its own truncation and not negative, converted with saturation.
std::optional<std::uint64_t> state_json_whole(const JsonValue& value);

/// Zero or a positive finite number, truncated toward zero with saturation.
std::optional<std::uint64_t> state_json_non_negative(const JsonValue& value);

/// Zero or a positive finite number as a 32-bit float; 0 for anything else.
float state_json_size(const JsonValue* value);

/// The string member `key`, or null.
const std::string* state_json_string(const JsonValue& object, std::string_view key);
/// The bool member `key`, or `fallback`.
bool state_json_bool(const JsonValue& object, std::string_view key, bool fallback = false);

/// A window geometry: width, height and scale must all be numbers above 0; x and y give the
/// position only when both are numbers; maximized is a bool, else false.
std::optional<WindowGeometry> state_read_window_geometry(const JsonValue& value);
JsonValue state_write_geometry(const WindowGeometry& geometry);

/// The paths as JSON strings (lossy UTF-8), in order.
JsonValue state_write_path_list(const std::vector<std::string>& paths);

/// At most 100 places; elements without a text or view place, or repeating the very bytes of
/// a kept path, are skipped.
std::vector<Place> state_read_places(const JsonValue& value);
/// Appends the page positions of old sessions as view places, skipping paths already held
/// (path equality), until 100 places are held.
void state_merge_legacy_places(std::vector<Place>& places, const std::vector<LegacyPlace>& legacy);
/// View offsets are written with at most four decimals.
JsonValue state_write_places(const std::vector<Place>& places);

/// The first 50 valid elements of each approval list.
std::vector<ToolChoice> state_read_tool_choices(const JsonValue& value);
std::vector<ApprovedCommand> state_read_approved_commands(const JsonValue& value);
std::vector<TrustedRepo> state_read_trusted_repos(const JsonValue& value);
JsonValue state_write_tool_choices(const std::vector<ToolChoice>& choices);
JsonValue state_write_approved_commands(const std::vector<ApprovedCommand>& commands);
/// Fingerprints are written as 16 lower-case hexadecimal digits.
JsonValue state_write_trusted_repos(const std::vector<TrustedRepo>& repos);

/// An unsigned 64-bit hexadecimal number: one optional "+", then digits only.
std::optional<std::uint64_t> state_parse_fingerprint(std::string_view text);

/// Valid marks sorted by letter, path, line and column; one per letter.
std::vector<VimMark> state_read_vim_marks(const JsonValue& value);
JsonValue state_write_vim_marks(const std::vector<VimMark>& marks);

/// The object form, or the older single string that sets every kind.
std::map<std::string, std::string> state_read_preview_mode(const JsonValue& value);

/// Entries whose values are whole numbers above 0 and below 2^53; among keys equal as paths
/// the last in byte order wins.
PathMap<std::uint64_t> state_read_time_map(const JsonValue& value);
JsonValue state_write_time_map(const PathMap<std::uint64_t>& times);

} // namespace quorv::config
