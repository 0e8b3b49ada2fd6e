#pragma once

#include "quorv-core/editing/carriers.h"
#include "quorv-core/editing/document.h"
#include "quorv-core/editing/edit.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/result.h"
#include "quorv-core/units.h"
#include "quorv-editor/document/document.h"
#include "quorv-search/matcher.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// What the Vim engine asks of a document: searching its text line by line, the marks, change
// list and pending positions kept in its Vim state, the folds around a line, and the two ways
// the engine changes the text. Positions kept in the Vim state are never moved by edits here;
// every reader clamps them to the current text.
namespace quorv::editor {

/// Positions the Vim engine keeps in a document's text. A change drops the marks and pending
/// positions on a line it removes whole and moves the rest, and every change-list entry, by the
/// clamp rule (never between the CR and the LF of a pair the change made).
class VimPositions final : public core::PositionCarrier {
public:
    std::vector<std::pair<char32_t, std::uint64_t>> marks;
    std::vector<std::uint64_t> change_list;
    std::deque<std::uint64_t> pending;

    core::CarrierStage stage() const override { return core::CarrierStage::Positions; }
    core::CarrierNeeds needs(const core::Document& doc) const override;
    void before_change(core::Document& doc, const core::CarriedChange& change) override;
};

/// The document's Vim positions, added empty when it has none.
VimPositions& doc_vim_positions(core::Document& doc);
/// The document's Vim positions, when it has any.
const VimPositions* find_vim_positions(const core::Document& doc);

/// A compiled search pattern of the Vim engine.
class VimSearchPattern {
public:
    virtual ~VimSearchPattern() = default;
    /// The first match at or after byte `start` of `text`; the whole text is the haystack, so
    /// anchors see what lies before `start`.
    virtual std::optional<search::MatchRange> find_at(std::string_view text,
                                                      std::size_t start) const = 0;
    /// Whether a match may run across line breaks.
    virtual bool multi_line() const = 0;
};

/// A match as chars [start, end) of the whole text.
struct VimMatch {
    CharIndex start;
    CharIndex end;

    friend bool operator==(const VimMatch&, const VimMatch&) = default;
};

enum class SearchDirection : bool {
    Backward = false,
    Forward = true,
};

/// The first match that starts at or after `from` (forward), or the nearest that starts before
/// it (backward). Never wraps around; the empty line after a final line break is not searched.
/// Gives up with none after 150 ms, checked every 256 lines on the document's clock.
std::optional<VimMatch> vim_search_from(const core::Document& doc, const VimSearchPattern& pattern,
                                        CharIndex from, SearchDirection direction);

/// The matches that start in the line, left to right. A multi-line pattern sees up to 32
/// following lines; a match that runs past the line is its last.
std::vector<VimMatch> vim_line_matches(const core::Document& doc, const VimSearchPattern& pattern,
                                       LineIndex line);

void vim_mark_set(core::Document& doc, char32_t mark, CharIndex position);
/// The mark's position clamped to the text; none when it was never set.
std::optional<CharIndex> vim_mark_get(const core::Document& doc, char32_t mark);
/// Every mark with its clamped position, by mark and then position.
std::vector<std::pair<char32_t, CharIndex>> vim_marks_sorted(const core::Document& doc);

/// Most positions the change list keeps.
inline constexpr std::size_t vim_change_list_capacity = 100;

/// Records a change position; one on the same line as the newest entry replaces it.
void vim_change_list_push(core::Document& doc, CharIndex position);
/// The oldest queued position, taken out of the queue.
std::optional<CharIndex> vim_pending_pop(core::Document& doc);

/// The smallest first line and largest last line over the folds that hold the line (both ends
/// inclusive); none when no fold does.
std::optional<core::LineRange> fold_span_at_line(std::span<const core::FoldEntry> folds,
                                                 LineIndex line);

/// Whether an engine edit changed the text, and the message to show when it was refused
/// because of the user's or the window's read-only setting.
struct VimEditOutcome {
    bool applied = false;
    std::optional<Failure> notice;
};

/// Most bytes one engine edit may remove (16 MiB).
inline constexpr std::uint64_t vim_edit_removed_limit = 16 * 1024 * 1024;

/// Applies the engine's edits as one undoable step with carets before and after. Refused
/// without a notice for a read-only document or edits that remove more than 16 MiB; with one
/// for a locked document or a read-only window. Extra cursors are given up.
VimEditOutcome vim_apply_edits(Document& doc, std::span<const core::Edit> edits, CharIndex before,
                               CharIndex after);

/// Toggles line comments over whole lines [first, last] (last clamped to the text) with the
/// text core's comment options, as one undoable step ending with a caret at the first line's
/// start. The selection stays as it was when nothing changes.
VimEditOutcome vim_comment_lines(Document& doc, LineIndex first, LineIndex last,
                                 const core::TransformContext& options);

} // namespace quorv::editor
