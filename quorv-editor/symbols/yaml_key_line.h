#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::editor {

/// One YAML line as the key path of the caret reads it.
struct YamlKeyLine {
    /// Leading spaces (U+0020 only; a tab ends the indentation).
    std::uint64_t indent = 0;
    /// The line is a list item ("- ...").
    bool item = false;
    /// Byte offset where the key text starts: after the dash and its spaces for an item.
    std::uint64_t content_column = 0;
    std::optional<std::string> key;

    friend bool operator==(const YamlKeyLine&, const YamlKeyLine&) = default;
};

/// Reads one line (without its ending); none for a blank line or a comment line.
std::optional<YamlKeyLine> yaml_key_line(std::string_view line);

} // namespace quorv::editor
