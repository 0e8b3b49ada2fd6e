/*
 * Finds the active document, changes its primary selection or scroll position, and brings its
 * caret into view. A jump goes through editor_go_to_selection, which queues itself while the
 * document is loading; editor_go_to_selection_now then scrolls first and selects second, and
 * editor_set_selection ends in editor_reveal_caret. Vertical positions are display rows and depend
 * on the folds, so folds are opened before a row is computed; horizontal positions are pixels. The
 * document is looked up again in each function rather than kept between calls.
 */
#include "quorv-app/editor_commands/caret.h"

#include "quorv-app/app/document_load.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/panes/editor_pane.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/rows.h"
#include "quorv-core/saturating_cast.h"
#include "quorv-editor/document/preview_kind.h"
#include "quorv-editor/editing/cursor_commands.h"
#include "quorv-editor/layout/folds.h"
#include "quorv-editor/layout/view_geometry.h"
#include "quorv-editor/view/scroll.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorv::app {

namespace {

/// The tab width the editor lays the document out with.
std::uint64_t tab_width_of(const editor::Document& doc)
{
    // The floor of 1 keeps a width of 0 out of the column arithmetic.
    return std::max<std::uint64_t>(editor::doc_tab_width(doc, 4), 1);
}

/// Only this many chars of a line are laid out unless the line is shown whole.
constexpr std::uint64_t k_laid_out_chars = 10'000;

/// Lifts the layout limit for the line: it is then drawn through its column index, whole.
void show_line_whole(WindowState& window, editor::Document& doc, std::uint64_t line)
{
    std::vector<std::uint64_t>& lines = doc.long_lines.lines;
    // The list is sorted and free of duplicates: the search relies on the order, and inserting at
    // the found position keeps both.
    const auto at = std::lower_bound(lines.begin(), lines.end(), line);
    if (at != lines.end() && *at == line)
        return;
    lines.insert(at, line);
    // The horizontal extent counted the line as cut.
    window.editing.extent.valid = false;
}

// Restarts the blink from its visible phase, so the caret can be seen right after it has moved.
void stamp_input(WindowState& window)
{
    window.input.blink_start = window.clock->now();
    window.input.caret_on = true;
}

double max_scroll(const WindowState& window, const editor::Document& doc)
{
    return editor::editor_max_scroll(core::doc_layout_row_count(doc), window.layout.text.height,
                                     editor_line_height(window));
}

} // namespace

editor::Document* editor_active_document(WindowState& window)
{
    // An index past the end of the document list counts as no active document, so callers only
    // have to test for null.
    if (!window.docs.active || *window.docs.active >= window.docs.docs.size())
        return nullptr;
    return &window.docs.docs[*window.docs.active];
}

editor::Document* editor_text_document(WindowState& window)
{
    editor::Document* doc = editor_active_document(window);
    if (doc == nullptr || doc->load_pending || !editor::doc_has_text_view(*doc))
        return nullptr;
    return doc;
}

float editor_line_height(const WindowState& window)
{
    return editor_font_metrics(window).line_height;
}

std::uint64_t editor_view_rows(const WindowState& window)
{
    // A partly visible row does not count: a height of 190 with rows of 18 gives 10. The floor of
    // 1 keeps callers working with a view lower than one row.
    const float rows = std::floor(window.layout.text.height / editor_line_height(window));
    return std::max<std::uint64_t>(saturating_cast<std::uint64_t>(rows), 1);
}

void editor_clamp_scroll(WindowState& window)
{
    // std::clamp needs its bounds in order, so the upper one is raised to 0 before the call.
    if (editor::Document* doc = editor_active_document(window))
        doc->scroll_top = std::clamp(doc->scroll_top, 0.0, std::max(max_scroll(window, *doc), 0.0));
}

// The selection must be set before the reveal, which reads both of its ends from the document.
void editor_set_selection(WindowState& window, CharIndex anchor, CharIndex head)
{
    if (editor::Document* doc = editor_active_document(window)) {
        core::cursors_set_primary(*doc, anchor, head);
        doc->motion_column.reset();
    }
    editor_reveal_caret(window);
    stamp_input(window);
    mark_redraw(window);
    tree_start_pending_scans(window);
}

void editor_go_to_selection(WindowState& window, std::uint64_t line, std::uint64_t column,
                            std::uint64_t length)
{
    editor::Document* doc = editor_active_document(window);
    if (doc == nullptr)
        return;
    window.focus = FocusArea::Editor;
    // The queued action holds the document's id instead of its address and looks the active
    // document up again when it runs. If another tab is active by then, the jump is dropped. The
    // focus has moved to the editor already.
    if (doc->load_pending) {
        const std::uint64_t id = doc->id;
        window.loads.waiting.push_back(
            {id, make_window_action([id, line, column, length](WindowState& target) {
                 editor::Document* now = editor_active_document(target);
                 if (now != nullptr && now->id == id)
                     editor_go_to_selection_now(target, line, column, length);
             })});
        return;
    }
    editor_go_to_selection_now(window, line, column, length);
}

void editor_go_to_selection_now(WindowState& window, std::uint64_t line, std::uint64_t column,
                                std::uint64_t length)
{
    editor::Document* doc = editor_active_document(window);
    if (doc == nullptr)
        return;
    const core::DocText& text = doc->text;
    const std::uint64_t lines = core::text_len_lines(text);
    // The test for 0 lines keeps the subtraction from wrapping around; a line past the end becomes
    // the last one.
    const LineIndex at_line(std::min(line, lines == 0 ? 0 : lines - 1));
    const CharIndex line_start = core::text_line_to_char(text, at_line);
    // The column stops at the line's end, so the start never slips onto the next line. The length
    // is limited only by the end of the text and may run over several lines.
    const CharIndex start =
        line_start + std::min(CharIndex(column), core::text_line_len_chars(text, at_line));
    // Scrolling comes first and the reveal inside editor_set_selection last: a selection that ends
    // far below its first line still gets its caret into view.
    editor_scroll_to_offset(window, line, KeepVisible::No, 1.0F / 3.0F);
    const CharIndex end = std::min(start + CharIndex(length), core::text_len_chars(text));
    editor_set_selection(window, start, end);
}

void editor_scroll_to_offset(WindowState& window, std::uint64_t line, KeepVisible keep,
                             float fraction)
{
    const auto rows = static_cast<double>(editor_view_rows(window));
    editor::Document* doc = editor_active_document(window);
    if (doc == nullptr)
        return;
    const std::uint64_t lines = core::text_len_lines(doc->text);
    const std::uint64_t clamped = std::min(line, lines == 0 ? 0 : lines - 1);
    // Opening the fold changes the rows below it, so this has to come before the row is counted.
    editor::doc_unfold_around(*doc, core::text_line_to_char(doc->text, LineIndex(clamped)));
    const auto row = static_cast<double>(core::layout_rows_before_line(doc->fold_layout, line));
    const double scroll = doc->scroll_top;
    // With ten rows and a scroll of 20, row 28 stays where it is, while row 29, the last one, is
    // scrolled to.
    if (keep == KeepVisible::Yes && scroll <= row && row < scroll + rows - 1)
        return;
    doc->scroll_top = std::min(max_scroll(window, *doc),
                               std::max(0.0, row - static_cast<double>(fraction) * rows));
    mark_redraw(window);
}

void editor_reveal_caret(WindowState& window)
{
    editor::Document* doc = editor_active_document(window);
    if (doc == nullptr || !editor::doc_has_text_view(*doc))
        return;
    // Both ends are unfolded before the caret's row is taken, since an opened fold above the caret
    // moves it down.
    editor::doc_unfold_around(*doc, doc->selection.anchor);
    editor::doc_unfold_around(*doc, doc->selection.head);
    const auto rows = static_cast<double>(editor_view_rows(window));
    const auto caret_row =
        static_cast<double>(core::editor_display_row_of_offset(*doc, doc->selection.head));
    // FIXME: the top margin grows with the sticky header rows once the view paints them.
    constexpr double top_margin = 1;
    // With ten rows and a scroll of 0, a caret on row 9 is past 0 + 10 - 2, so the scroll becomes
    // 9 - 10 + 2 = 1. A caret between the two margins leaves the scroll alone.
    double scroll = doc->scroll_top;
    if (caret_row < scroll + top_margin)
        scroll = std::max(0.0, caret_row - top_margin);
    else if (caret_row > scroll + rows - 2)
        scroll = std::max(0.0, caret_row - rows + 2);
    // The upper bound is at least the caret's row, so it cannot fall below 0 and limiting the
    // scroll cannot push the caret out above the top.
    doc->scroll_top = std::clamp(scroll, 0.0, std::max(max_scroll(window, *doc), caret_row));

    const std::uint64_t tab = tab_width_of(*doc);
    // Wrapped rows fit the view's width: a column far along the line is on a later row, not to
    // the right, and a horizontal scroll would only cut the rows' starts off.
    const bool wrapped = doc->fold_layout.wrap || doc->fold_layout.wrap_pending;
    // Aligned columns count only once their layout exists; until then the text is scrolled
    // sideways like any other.
    if (wrapped || (doc->align_columns && editor::csv_layout_peek(*doc, tab) != nullptr)) {
        doc->scroll_x = 0;
        return;
    }
    const core::LineCol at = core::text_char_to_line_col(doc->text, doc->selection.head);
    // A caret past the laid-out part of a long line would stand where nothing is drawn, and
    // what is typed there would not show: the line is shown whole instead.
    if (at.column.value() > k_laid_out_chars)
        show_line_whole(window, *doc, at.line.value());
    const std::uint64_t shown = doc->long_lines.is_long(at.line.value())
                                    ? at.column.value()
                                    : std::min(at.column.value(), k_laid_out_chars);
    const std::uint64_t column = editor::editor_visual_column(*doc, at.line.value(), shown, tab);
    const float char_width = window.gutter.char_width;
    const float x = static_cast<float>(column) * char_width;
    const float margin = 4 * char_width;
    const float gutter_margin = window.gutter.line_numbers ? 8.0F : 2.0F;
    // With chars 7 wide the margin is 28: a caret at x = 70 under a scroll of 50 is less than 78,
    // so the scroll becomes 42. Near the line's start it stops at 0.
    if (x < doc->scroll_x + margin) {
        doc->scroll_x = std::max(0.0F, x - margin);
    } else {
        // With line numbers, a width of 600 and chars 7 wide, the room is 600 - 8 - 28 - 12 = 552.
        // A caret at x = 1000 in an unscrolled view then gives a scroll of 448.
        const float room = window.layout.text.width - gutter_margin - margin - 12;
        if (x > doc->scroll_x + room)
            doc->scroll_x = x - room;
    }
}

} // namespace quorv::app
