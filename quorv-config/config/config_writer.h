#pragma once

#include "quorv-config/config/config.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorv::config {

/// The value to write for one key: current's value when current and baseline disagree on it
/// (nothing, so the member goes), otherwise the existing member copied unchanged, rejected
/// values included. `existing` is the object the key lives in (a section or the root);
/// `from_scratch` means there is no file to merge into.
std::optional<JsonValue> config_merge_key(const Config& current, const Config& baseline,
                                          const JsonValue* existing, const ConfigKeyEntry& key,
                                          bool from_scratch);

/// The new text of config.json in the writer's own layout: sections in table order, then the
/// top-level keys, then members the program does not know, unchanged. `existing` is the file's
/// root object, or none to write every set key from scratch.
std::string config_merge_write(const Config& current, const JsonValue* existing,
                               const Config& baseline);

/// The new text of config.json from its old text. When the old text is a JSON object, only
/// the members of the settings that changed are rewritten in place: comments, layout, unknown
/// members and rejected values elsewhere stay byte for byte. Otherwise, and where an in-place
/// edit cannot express the merge (a section that is not an object, the proxy switch still in
/// the git section, the old spelling of a key), the whole text is laid out anew.
std::string config_merge_text(const Config& current, std::string_view old_text,
                              const Config& baseline);

/// True when the old text of config.json should be kept beside it before a rewrite: it is not
/// UTF-8, not JSON, holds comments, or its root is not an object. A missing or blank file
/// needs no copy.
bool config_text_needs_backup(std::string_view old_text);

/// True when the setting ("editor.size", or a top-level key) exists and has a value.
bool config_setting_is_set(const Config& config, std::string_view name);

/// Unsets one setting (or, for a section name, every setting of the section) by writing the
/// record, removing the member and reading it back. Leaves the record as it was when the
/// name matches nothing.
void config_reset_setting(Config& config, std::string_view name, const ConfigReadContext& context);

} // namespace quorv::config
