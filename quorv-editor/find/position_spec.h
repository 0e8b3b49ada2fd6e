#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Positions typed or pasted by the user ("42", "10:5-8", "-1"), the forms tools print after a
// path ("src/main.rs:10:5", "Foo.cs(12,3)", "README.md#L10-L20", "at X in /a/Foo.cs:line 42")
// and the tolerant reading of a quick-open query that is still being typed. Pure text functions;
// the callers clamp and apply what comes back.
namespace quorv::editor {

/// A 1-based line (negative counts from the end, -1 being the last line) and an optional
/// 1-based column.
struct LinePosition {
    std::int64_t line = 1;
    std::optional<std::uint64_t> column;

    friend bool operator==(const LinePosition&, const LinePosition&) = default;
};

/// A position, or a range when `end` is present.
struct PositionSpec {
    LinePosition start;
    std::optional<LinePosition> end;

    friend bool operator==(const PositionSpec&, const PositionSpec&) = default;
};

/// A path with an optional position. `path` points into the text that was parsed.
struct PathPosition {
    std::string_view path;
    std::optional<PositionSpec> position;

    friend bool operator==(const PathPosition&, const PathPosition&) = default;
};

/// 1 to 9 ASCII digits with a value above zero; leading zeros are allowed.
std::optional<std::uint64_t> parse_position_number(std::string_view text);
/// "line" or "line:column" / "line,column", each part trimmed.
std::optional<LinePosition> parse_line_column(std::string_view text);
/// A position, then optionally "-" and an end; after a start with a column a bare end number
/// is an end column on the same line ("10:5-8").
std::optional<PositionSpec> parse_position_range(std::string_view text);
/// A typed position: optional leading ":", trailing " ,-:" ignored, "-N" counting from the end.
std::optional<PositionSpec> goto_parse_position_spec(std::string_view text);

/// "L10", "L3C2" (the text after "#"); no white space is removed.
std::optional<LinePosition> parse_line_anchor(std::string_view text);
/// "L10-L20", "L3C2-L4".
std::optional<PositionSpec> parse_line_anchor_range(std::string_view text);

/// Whether a partly typed anchor is already complete, and whether it can still become one.
struct LineAnchorShape {
    bool complete = false;
    bool prefix = false;

    friend bool operator==(const LineAnchorShape&, const LineAnchorShape&) = default;
};
LineAnchorShape is_line_anchor(std::string_view text);

/// The text trimmed and without one pair of enclosing double quotes, apostrophes or backticks.
std::string_view strip_matching_quotes(std::string_view text);

/// The path before a position suffix and that position; none unless a suffix is recognised.
std::optional<PathPosition> split_path_position(std::string_view text);

/// A quick-open query as a path and an optional position, accepting positions still being
/// typed ("main.rs:", "Foo.cs(12,", "README.md#L12-").
PathPosition parse_goto_query(std::string_view query);

/// The rest of a diff path after "a/", "b/", "a\" or "b\"; none without that prefix or rest.
std::optional<std::string_view> strip_diff_prefix(std::string_view text);

} // namespace quorv::editor
