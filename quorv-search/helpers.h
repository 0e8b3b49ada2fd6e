#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Small routines the rest of the editor shares with the search: char-boundary clamps, the
// natural order of names and the forms in which paths are shown.
namespace quorv::search {

/// The offset moved back to the start of the char it falls inside (0 stays 0).
std::size_t floor_char_boundary(std::string_view bytes, std::size_t offset);

/// A line end without its "\r" (when `drop_trailing_cr`), cut to `cap` bytes on a char
/// boundary.
std::size_t clamp_line_end(std::string_view line, std::size_t end, bool drop_trailing_cr,
                           std::size_t cap);

/// 128 bits hold any digit run of up to 38 digits exactly.
__extension__ typedef unsigned __int128 DigitValue;

struct DigitRun {
    /// Saturates at the largest value.
    DigitValue value = 0;
    std::size_t digits = 0;
};

/// Reads the ASCII digits at `at` and moves `at` past them.
DigitRun read_digit_run(std::string_view text, std::size_t& at);

/// Case-insensitive natural order: digit runs by value, then by digit count, letters by their
/// lower-case form, and the bytes when nothing else differs.
std::strong_ordering natural_compare(std::string_view a, std::string_view b);

/// The components of a relative path joined with "/"; none for an empty path or one that is
/// not UTF-8.
std::optional<std::string> path_to_slash_text(const std::filesystem::path& path);

/// The text a full path is shown under: relative to `root` when inside it, the remote label
/// for a remote path, "~/" for paths below the home folder, else the whole path.
std::string path_display_relative(const std::filesystem::path& path,
                                  const std::optional<std::filesystem::path>& root);

} // namespace quorv::search
