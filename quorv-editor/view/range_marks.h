#pragma once

#include "quorv-core/units.h"
#include "quorv-editor/view/caret_layers.h"
#include "quorv-editor/view/view_style.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// Ranges of the text the view boxes under the text besides the selection: the find bar's
// matches, the highlighted words and the linked occurrences of an inline rename; and the place
// of a char a card hangs from.
namespace quorv::editor {

struct EditorPaintContext;
struct LineLayout;

/// A start and end char of the document.
using MarkRange = std::pair<std::uint64_t, std::uint64_t>;

/// One highlighted word: every occurrence of its chars (whole words only when the query says
/// so) is boxed in the colour of its slot.
struct WordMark {
    OccurrenceQuery query;
    /// 0..5.
    std::size_t slot = 0;
};

/// What the pane boxes for this frame. The spans are borrowed from their owners for the frame.
struct RangeMarks {
    /// The find bar's matches in this document, sorted and not overlapping. Only the ones on
    /// the painted lines are looked at (by bisection), so a long list costs nothing per line.
    std::span<const MarkRange> find_matches;
    /// The match the find bar stands on, boxed stronger.
    std::optional<MarkRange> current_match;
    std::vector<WordMark> words;
    /// The linked occurrences of an inline rename, sorted; the primary one outlined stronger.
    std::vector<MarkRange> rename_ranges;
    std::optional<std::size_t> rename_primary;
};

/// The colour of a highlighted word's slot: six fixed colours at 0.38 alpha, repeating.
Colour word_mark_colour(std::size_t slot);

/// The find matches whose range meets [from, to]: empty matches only when they start inside
/// it. Bisection over the sorted list.
std::span<const MarkRange> find_matches_in(std::span<const MarkRange> matches, std::uint64_t from,
                                           std::uint64_t to);

/// The boxes of the find matches on a laid-out line (under everything else of the line).
void paint_find_match_boxes(const EditorPaintContext& context, const LineLayout& layout);

/// The boxes of the highlighted words and the outlines of the rename's occurrences on a
/// laid-out line.
void paint_word_and_rename_marks(const EditorPaintContext& context, const LineLayout& layout);

/// Where a char of the layout sits on screen (a caret-sized box at its left edge), when the
/// layout holds it and its row is in the text area.
std::optional<LogicalRect> layout_char_box(const EditorPaintContext& context,
                                           const LineLayout& layout, std::uint64_t doc_char);

} // namespace quorv::editor
