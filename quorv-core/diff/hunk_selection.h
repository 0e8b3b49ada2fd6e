#pragma once

#include "quorv-core/diff/line_diff.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::core {

/// What part of a hunk is selected for staging, unstaging or discarding.
enum class SelectionKind : std::uint64_t {
    RemovedLine = 0,
    AddedLine = 1,
    WholeHunk = 2,
};

/// A selected hunk by its line ranges, with the selected line: an old-text line for
/// `RemovedLine`, a new-text line for `AddedLine`; ignored for `WholeHunk`. A kind outside the
/// three values behaves as `AddedLine`.
struct HunkSelection {
    std::uint64_t old_start = 0;
    std::uint64_t old_end = 0;
    std::uint64_t new_start = 0;
    std::uint64_t new_end = 0;
    SelectionKind kind = SelectionKind::WholeHunk;
    std::uint64_t line = 0;
};

/// The old text with the selected part of the old → new change applied. A selection that
/// matches no hunk gives the old text back.
std::string apply_hunk_selection(std::string_view old_text, std::string_view new_text,
                                 const HunkSelection& selection);
/// The new text with the selected part of the old → new change undone.
std::string revert_hunk_selection(std::string_view old_text, std::string_view new_text,
                                  const HunkSelection& selection);

/// For a view of left → right, applies to `middle` the matching part of middle → right.
/// [from, to) is a line range of the right text (the selected hunk's new range); `line` is a
/// right line for `AddedLine` and a left line for `RemovedLine`.
std::string apply_selection_three_way(std::string_view left, std::string_view middle,
                                      std::string_view right, std::uint64_t from, std::uint64_t to,
                                      SelectionKind kind, std::uint64_t line);
/// Undoes in `middle` the matching part of left → middle. [from, to) is a line range of the
/// left text (the selected hunk's old range).
std::string revert_selection_three_way(std::string_view left, std::string_view middle,
                                       std::string_view right, std::uint64_t from, std::uint64_t to,
                                       SelectionKind kind, std::uint64_t line);

/// How much of a left → right hunk the middle text already carries.
struct HunkCoverage {
    enum class Kind {
        Covered,
        Uncovered,
        Partly,
    };
    Kind kind = Kind::Covered;
    /// For `Partly`: hunk offsets of old lines the middle text still has.
    std::vector<std::uint64_t> old_lines_left;
    /// For `Partly`: hunk offsets of new lines the middle text lacks.
    std::vector<std::uint64_t> new_lines_missing;

    friend bool operator==(const HunkCoverage&, const HunkCoverage&) = default;
};

std::vector<HunkCoverage> hunks_against_middle(std::string_view left, std::string_view middle,
                                               std::string_view right,
                                               std::span<const DiffHunk> hunks);

} // namespace quorv::core
