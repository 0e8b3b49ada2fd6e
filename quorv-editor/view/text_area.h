#pragma once

#include "quorv-core/diff/line_diff.h"
#include "quorv-core/text/columns.h"
#include "quorv-core/units.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/scopes/sticky_headers.h"
#include "quorv-editor/view/bracket_index.h"
#include "quorv-editor/view/caret_layers.h"
#include "quorv-editor/view/conflict_blocks.h"
#include "quorv-editor/view/glyph_runs.h"
#include "quorv-editor/view/line_layout.h"
#include "quorv-editor/view/minimap.h"
#include "quorv-editor/view/range_marks.h"
#include "quorv-editor/view/view_style.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Painting one document into the editor's text area: lines with their gutter, selections and
// current-line bands behind them, carets in front, and the records pointer input reads.
namespace quorv::editor {

/// Where a document's highlight colours come from. The highlighter fills it; without one the
/// text is painted in the plain text colour.
class LineColourSource {
public:
    virtual ~LineColourSource() = default;
    /// Brings the colours up to `line`; false when the work stopped at its budget (the painter
    /// asks for another frame).
    virtual bool advance_to_line(std::uint64_t line) = 0;
    /// Appends the style spans of a line (chars of the line, sorted, not overlapping).
    virtual void line_spans(std::uint64_t line, std::vector<StyleSpan>& out) = 0;
};

/// The colours of the document's highlight cache, when its highlighter keeps one; null
/// otherwise. Borrows the document.
std::unique_ptr<LineColourSource> highlight_cache_colours(Document& doc);

/// The rectangles of the editor area in logical pixels.
struct TextAreaRects {
    LogicalRect editor_area;
    LogicalRect gutter;
    LogicalRect text;
    /// The minimap's column at the text's right; empty when the minimap is off.
    LogicalRect minimap;
};

/// A pane's own view of a document whose live view belongs to another pane.
struct SavedPaneView {
    double scroll_top = 0;
    float scroll_x = 0;
    core::SelRange selection;
};

/// A fold or unfold sliding the lines below it into place: the frame is laid out with the
/// range still open and the lines from `end_line` on are moved up by the part of the range's
/// rows that is already closed.
struct FoldSlide {
    /// The view's folds with the range open (the state before a fold, after an unfold).
    const core::FoldLayout* open_layout = nullptr;
    /// The lines that fold away: [first_line, end_line).
    std::uint64_t first_line = 0;
    std::uint64_t end_line = 0;
    /// The slide's eased progress, 0 to 1.
    float progress = 1;
    bool unfolding = false;
};

/// What the pane shows besides the document's own view state, for this frame.
struct EditorPaneView {
    /// The pane's saved view, painted instead of the document's live view (its extra carets
    /// stay with the live view).
    std::optional<SavedPaneView> saved_view;
    /// The line shown while a scroll animation carries the view toward its scroll line.
    std::optional<double> shown_line;
    /// The prose focus that applies to the document (its preview and setting decide).
    FocusMode focus_mode = FocusMode::None;
    /// Lines whose fold chevron shows although they are not folded (the gutter is hovered).
    std::vector<std::uint64_t> foldable_lines;
    /// The frame's time, for the gliding caret.
    core::MonoTime now;
    /// A fold slide in progress.
    std::optional<FoldSlide> fold_slide;
    /// The editor holds the keyboard focus (and the window is active).
    bool focused = true;
    bool window_active = true;
    /// The caret blink phase.
    bool caret_visible = true;
    /// Change hunks of the document against its base (ranges of lines, sorted by new range).
    std::vector<core::DiffHunk> hunks;
    std::optional<std::size_t> hovered_hunk;
    std::optional<std::size_t> selected_hunk;
    /// The inline hint the pointer is over: its line and index in the document's store.
    std::optional<std::pair<std::uint64_t, std::size_t>> hovered_hint;
    /// The line whose show-whole link the pointer is over.
    std::optional<std::uint64_t> hovered_show_whole;
    /// The drop position of a text drag over the document.
    std::optional<CharIndex> drag_caret;
    /// Pending input-method composition text at the caret.
    std::string preedit;
    /// The pane's number (the minimap keeps a raster per pane).
    std::uint64_t pane_id = 0;
    /// The minimap is hovered or its slider dragged.
    bool minimap_hovered = false;
    /// The conflict button under the pointer (its rectangle is not compared).
    std::optional<ConflictButton> hovered_conflict;
    /// Find matches, highlighted words and rename occurrences boxed under the text.
    RangeMarks marks;
    /// A char a card hangs from: the paint reports where it is on screen.
    std::optional<std::uint64_t> hint_anchor;
};

/// The scroll line the pane shows: the line a scroll animation shows, else the saved view's,
/// else the document's.
double pane_scroll_top(const EditorPaneView& pane, const Document& doc);

/// The primary selection the pane shows: the saved view's, else the document's.
const core::SelRange& pane_primary_selection(const EditorPaneView& pane, const Document& doc);

/// A clickable link that shows a cut line whole.
struct ShowWholeLink {
    LogicalRect rect;
    std::uint64_t line = 0;
};

/// A piece of a diagnostic's underline (or its gutter icon) the pointer can hover.
struct DiagnosticRegion {
    LogicalRect rect;
    std::uint64_t doc_id = 0;
    std::uint64_t line = 0;
    /// Index of the diagnostic in the document's store.
    std::size_t index = 0;
    /// 0 a range of the text, 1 the gutter icon.
    std::uint8_t kind = 0;
};

/// A part of an inline hint's label (the whole box for a hint of one part).
struct InlineHintRegion {
    LogicalRect rect;
    std::uint64_t doc_id = 0;
    std::uint64_t line = 0;
    /// Index of the hint in the document's store, and of the part in its label.
    std::size_t hint = 0;
    std::size_t part = 0;
};

/// What a paint of the text area leaves for the window.
struct EditorPaintOutput {
    std::vector<ShowWholeLink> show_whole_links;
    std::vector<DiagnosticRegion> diagnostic_regions;
    std::vector<InlineHintRegion> hint_regions;
    /// Pinned scope headers: the rectangle and the header's line.
    std::vector<std::pair<LogicalRect, std::uint64_t>> sticky_headers;
    /// The buttons of the conflicts' bars.
    std::vector<ConflictButton> conflict_buttons;
    /// The painted minimap, for the pointer.
    std::optional<MinimapRegion> minimap;
    /// The primary caret's rectangle, when it was painted.
    std::optional<LogicalRect> caret_rect;
    /// Where the pane's hint anchor char is, when it was on a painted row.
    std::optional<LogicalRect> hint_anchor_rect;
    /// Work was left for a later frame (highlighting, line reads), or the caret glides.
    bool needs_repaint = false;
    /// Other occurrences of the query were boxed (at least two on screen).
    bool occurrences_shown = false;
    /// The lines [first, last] of the focus block; the others were dimmed.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> focus_block;
};

/// A cached window of a long line's chars.
struct LongLineWindow {
    std::uint64_t doc_id = 0;
    std::uint64_t version = 0;
    std::uint64_t line = 0;
    std::uint64_t tab_width = 0;
    std::uint64_t first_char = 0;
    std::uint64_t end_char = 0;
    std::shared_ptr<const std::vector<char32_t>> chars;
};

/// What the editor view keeps between frames for one window: the ligature results, the long
/// line windows (least recently used first, at most 128), the gliding caret and the per-frame
/// line buffers.
struct EditorViewCache {
    LigatureCache ligatures;
    std::optional<CaretGlide> caret_glide;
    std::vector<LongLineWindow> windows;
    std::vector<FrameLine> lines;
    std::vector<LineLayout> layouts;
    /// The sticky headers found for the document `sticky_doc`, and the header lines' buffers.
    std::uint64_t sticky_doc = 0;
    StickyMemo sticky;
    MinimapCache minimap;
    CaretBracketMatch bracket_match;
    ConflictCache conflicts;
    std::vector<FrameLine> sticky_lines;
    LineLayout sticky_layout;
};

/// The tab width the view lays the document out with: its own, else the options', within
/// [1, 16].
std::uint64_t editor_view_tab_width(const Document& doc, const EditorViewOptions& options);

/// The columns one level of indent guides spans: the document's indent in spaces, else a tab.
std::uint64_t editor_view_indent_unit(const Document& doc, std::uint64_t tab_width);

/// The bytes of a line the painter reads: 40,008; 64 when the view is scrolled more than
/// max(tab, 2) x 10,000 columns right (no soft wrap, no aligned columns); for a large text the
/// visible columns x 4 + 8 at most.
std::uint64_t editor_line_byte_cap(const Document& doc, bool column_mode, float text_origin_x,
                                   float text_left, float text_right, float char_width,
                                   std::uint64_t tab_width);

/// Reads lines [first, end) of the document's text, each cut to `byte_cap` bytes (a large
/// text's invalid bytes decoded as U+FFFD), appending them to `out`.
void editor_read_lines(const Document& doc, std::uint64_t first, std::uint64_t end,
                       std::uint64_t byte_cap, std::vector<FrameLine>& out);

/// The aligned column layout of a CSV or TSV document for this version and tab width, brought
/// up to date in the document's cache (only the changed lines are measured again); none for
/// other documents, large texts, texts over 2 MiB or with aligned columns switched off.
std::shared_ptr<const core::CsvColumnLayout> editor_csv_layout(Document& doc,
                                                               std::uint64_t tab_width);

/// Colour spans of a delimited line: every field takes the style of its index modulo 6 from
/// (text, keyword, string, function, number, type), every delimiter outside quotes style 22.
std::vector<StyleSpan> csv_field_spans(std::span<const char32_t> chars, char32_t delimiter);

/// x of display column 0: the text rectangle's left plus 8 (line numbers shown) or 2, minus
/// the horizontal scroll of the pane's view.
double editor_text_origin(const Document& doc, const EditorPaneView& pane,
                          const TextAreaRects& rects, const EditorViewOptions& options);

/// Paints the document's text area. Event-loop thread; reads the document's view state
/// (scroll, selections, folds, wrap rows) and advances its highlighting through `colours`
/// (null paints plain text).
EditorPaintOutput paint_editor_text_area(vorn::render::Canvas& canvas, const TextAreaRects& rects,
                                         Document& doc, const EditorPaneView& pane,
                                         const EditorViewOptions& options,
                                         const EditorColours& colours, const EditorMetrics& metrics,
                                         EditorViewCache& cache, LineColourSource* line_colours);

} // namespace quorv::editor
