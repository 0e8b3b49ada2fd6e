#pragma once

#include "quorv-core/diff/line_diff.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/document/document.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A side-by-side comparison of two texts shown in a compare tab. The tab's text lists both
// sides as one column: unchanged lines once, then each change as the left side's lines
// ("- ") followed by the right side's ("+ "). A side may stand for an open document, whose
// file then takes hunks copied from the other side.
namespace quorv::app {

/// The open document a side shows: its id and the version its text was taken at.
struct CompareBinding {
    std::uint64_t document = 0;
    std::uint64_t version = 0;
};

struct CompareSide {
    std::string text;
    /// Already localised.
    std::string label;
    std::optional<std::string> path;
    std::optional<CompareBinding> binding;
};

enum class CompareLineKind : std::uint8_t {
    Same,
    Removed,
    Added,
};

/// What one line of the compare tab's text shows.
struct CompareLine {
    CompareLineKind kind = CompareLineKind::Same;
    /// The change the line belongs to; none for unchanged lines.
    std::optional<std::size_t> hunk;
};

/// The view state of a compare tab.
class CompareView final : public editor::DiffViewState {
public:
    /// Compares the two sides line by line (CR LF and LF count as equal). Runs off the event
    /// loop for texts of any size up to the compare limit.
    CompareView(CompareSide left, CompareSide right);

    const CompareSide& side(int index) const { return index == 0 ? m_left : m_right; }
    const std::vector<core::DiffHunk>& hunks() const { return m_hunks; }
    const std::vector<CompareLine>& lines() const { return m_lines; }
    /// The tab text's line of the first change; 0 when the sides are equal.
    std::uint64_t first_change_line() const { return m_first_change; }
    /// The change shown on the tab text's line, else the next one below it, else the last.
    std::optional<std::size_t> hunk_near_line(std::uint64_t line) const;

    std::uint64_t row_count() const override;
    std::array<std::uint8_t, 2> options() const override { return m_options; }
    void set_options(std::array<std::uint8_t, 2> options) override { m_options = options; }
    std::array<bool, 2> side_flags() const override { return m_side_flags; }
    void set_side_flags(std::array<bool, 2> flags) override { m_side_flags = flags; }
    bool side_has_content(int side) const override;
    core::Rope combined_text() const override;
    void carry_state_from(const DiffViewState& old) override;
    void reset_position() override {}
    void move_to_first_item() override {}
    void build_rows() override {}

private:
    CompareSide m_left;
    CompareSide m_right;
    std::vector<core::DiffHunk> m_hunks;
    std::vector<CompareLine> m_lines;
    std::string m_combined;
    std::uint64_t m_first_change = 0;
    std::array<std::uint8_t, 2> m_options{};
    std::array<bool, 2> m_side_flags{};
};

/// The text of side `to` after copying change `hunk` of the view into it from the other side,
/// as the edits that turn `to`'s text into it (last edit first). None when the hunk does not
/// exist.
std::optional<std::vector<core::Edit>> compare_copy_edits(const CompareView& view, std::size_t hunk,
                                                          int to);

} // namespace quorv::app
