#pragma once

#include "quorv-core/result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::app {

/// A place in a file to go to once it is open; lines and columns count from 1.
struct GotoPosition {
    std::int64_t line = 1;
    std::optional<std::uint64_t> column;
    std::optional<std::uint64_t> end_line;
    std::optional<std::uint64_t> end_column;

    friend bool operator==(const GotoPosition&, const GotoPosition&) = default;
};

/// A document or folder named at launch: the path's bytes and where to go in it.
struct OpenTarget {
    std::string path;
    std::optional<GotoPosition> position;

    friend bool operator==(const OpenTarget&, const OpenTarget&) = default;
};

struct DiffPair {
    std::string left;
    std::string right;
};

struct MergeFiles {
    std::string current;
    std::string incoming;
    std::string base;
    std::string result;
};

/// Everything the program's arguments ask for, before any file is looked at beyond whether a
/// path exists.
struct CommandLine {
    std::vector<OpenTarget> targets;
    std::vector<DiffPair> diffs;
    std::vector<MergeFiles> merges;
    bool add = false;
    bool wait = false;
    bool read_stdin = false;
    bool help = false;
    bool version = false;
    bool new_instance = false;
    std::optional<std::string> wsl_distribution;
};

/// The version line's number.
inline constexpr std::string_view program_version = "0.0.042";

/// Parses the arguments after the program name. A usage error is a message failure whose id
/// names the mistake; `usage_error_text` turns it into what standard error shows.
Result<CommandLine> parse_command_line(std::span<const std::string> args);

/// The target an argument names: the whole path when it exists or is not UTF-8, else the path
/// before a recognised position suffix with that position.
OpenTarget open_target_from_argument(std::string_view argument);

/// Decodes "%hh" escapes; none when an escape is cut or not hexadecimal, or the result is not
/// UTF-8 or holds a control character (NUL included).
std::optional<std::string> percent_decode(std::string_view text);

/// The text before a trailing position suffix ("a.txt:10:4", "a.txt(10,4)", "a.txt#L10") and
/// that position; none without a suffix.
std::optional<OpenTarget> split_path_position(std::string_view text);

/// A fragment's position ("L10", "L3C2", "L10-L20"); none when it is not one.
std::optional<GotoPosition> parse_fragment_position(std::string_view fragment);

/// What standard error shows for a usage error: the localised message, and for the errors
/// about the form of the arguments an empty line and the usage text too; ends with a line feed.
std::string usage_error_text(const Failure& failure);

} // namespace quorv::app
