/*
 * Turns presses on editor text and on its scrollbar into selections, column blocks and scroll
 * positions. A press fills a fresh `PointerDrag` and stores it in `window.frame.drag`; later
 * motions read that record, so the anchor survives between events without pointers into the
 * document. Each selection motion looks the document up again by id, takes one autoscroll step,
 * clamps the pointer into the text and then sets the selection from the anchor. Text geometry
 * comes from the pane's last frame record, which has to belong to the document being edited.
 */
#include "quorv-app/pointer/editor_drags.h"

#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/line_widths.h"
#include "quorv-app/input/key_input.h"
#include "quorv-app/pointer/mouse_target.h"
#include "quorv-app/pointer/pane_lookup.h"
#include "quorv-app/pointer/text_drag.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/rows.h"
#include "quorv-core/saturating_cast.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/editing/cursor_commands.h"
#include "quorv-editor/layout/view_geometry.h"
#include "quorv-editor/navigation/word_range.h"
#include "quorv-editor/panes/panes.h"
#include "quorv-editor/view/scroll.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quorv::app {

namespace {

/// A press turns into a drag once the pointer moved this far on either axis (further after
/// touch input, whose presses wobble).
constexpr float k_drag_threshold = 4;
constexpr float k_touch_drag_threshold = 16;

/// Autoscroll: rows per second grow with the distance past the text's edge, up to a cap; one
/// step covers at most this long.
constexpr double k_autoscroll_max_rows = 120;
constexpr double k_autoscroll_max_step = 0.1;

/// How far a coordinate lies before `low` (negative) or after `high` (positive); 0 between.
float distance_past(float value, float low, float high)
{
    // The sign gives the scroll direction. For a range of 100 to 500, a value of 80 gives -20 and
    // 530 gives 30; both ends themselves give 0.
    if (value < low)
        return value - low;
    if (value > high)
        return value - high;
    return 0;
}

/// Rows (or columns) per second of an autoscroll `past` px beyond the text's edge, for cells
/// `cell` px large: faster the further out, up to a cap.
double autoscroll_speed(float past, float cell)
{
    // With 20 px cells, 20 px past the edge gives 6 * 1 + 6 = 12 rows per second. The cap of 120
    // is reached 19 cells out. The added 6 keeps the view moving noticeably just past the edge.
    return std::min(6 * std::fabs(static_cast<double>(past)) / cell + 6, k_autoscroll_max_rows);
}

// These values are stored in `PointerDrag::b1` and cast back in `select_to`, so they must match
// the numbers documented for `EditorSelect`. A default drag has `b1` 0 and therefore selects by
// character.
enum class Granularity : std::uint8_t {
    Character = 0,
    Word = 1,
};

CharIndex line_start(const editor::Document& doc, std::uint64_t line)
{
    return core::text_line_to_char(doc.text, LineIndex(line));
}

/// The start of the line after `line`, or the text's end after the last line.
CharIndex line_end(const editor::Document& doc, std::uint64_t line)
{
    // The last line has no following line to ask for, so its end is the text's end. For other
    // lines the result includes the line break.
    if (line + 1 >= core::text_len_lines(doc.text))
        return core::text_len_chars(doc.text);
    return line_start(doc, line + 1);
}

std::uint64_t line_of(const editor::Document& doc, CharIndex offset)
{
    return core::text_char_to_line_col(doc.text, offset).line.value();
}

// Extends a character or word selection from the unit stored at the press to `offset`. With the
// word 10 to 15 pressed, moving to 3 inside a word 2 to 6 selects from 15 back to 2; moving to 22
// inside a word 20 to 25 selects from 10 to 25. The anchor switches sides so that the pressed word
// stays selected in both directions.
void select_to(WindowState& window, editor::Document& doc, const PointerDrag& drag,
               CharIndex offset)
{
    const CharIndex start(drag.w1);
    const CharIndex end(drag.w2);
    if (static_cast<Granularity>(drag.b1) == Granularity::Character) {
        pointer_set_selection(window, doc, start, offset);
        return;
    }
    // The `max` in the forward case keeps the pressed word covered even when the range found at
    // `offset` ends before it does.
    const core::CharSpan word = editor::doc_word_range_at(doc.text, offset);
    // Backwards the selection keeps the whole pressed word from its end.
    if (offset < start)
        pointer_set_selection(window, doc, end, word.start);
    else
        pointer_set_selection(window, doc, start, std::max(word.end, end));
}

void select_lines_to(WindowState& window, editor::Document& doc, std::uint64_t anchor,
                     std::uint64_t line)
{
    const std::uint64_t top = std::min(anchor, line);
    const std::uint64_t bottom = std::max(anchor, line);
    pointer_set_selection(window, doc, line_start(doc, top), line_end(doc, bottom));
}

void block_to(WindowState& window, editor::Document& doc, const PointerDrag& drag,
              const editor::PointGeometry& g, float x, float y)
{
    // The block is set anew from the stored anchor on each motion, so it shrinks as readily as it
    // grows. The head is a display column and may lie past a short line's end when lines are not
    // wrapped.
    const LineColumn head = editor_point_line_col(doc, g, x, y);
    editor::column_selection_set(doc, drag.w1, DisplayColumn(drag.w2), head.line,
                                 DisplayColumn(head.column), g.tab_width);
    if (const std::optional<Failure> notice = editor::cursors_cap_notice(doc))
        show_notice(window, i18n::format_failure_current(*notice));
    // This path does not go through `pointer_set_selection`, so it has to report the caret
    // activity itself.
    caret_activity(window);
}

} // namespace

EditorDragTarget editor_drag_target(WindowState& window, std::uint64_t doc_id)
{
    const std::uint32_t pane = window.docs.current_pane;
    editor::Document* doc = pane_live_document(window, pane);
    const EditorPaneRecord* record = find_editor_pane_record(window, pane);
    // The record describes the last frame, which may have shown another document in this pane.
    // Both ids must match the drag's, or a point would be measured with the wrong geometry.
    if (doc == nullptr || record == nullptr || doc->id != doc_id || record->doc_id != doc_id)
        return {};
    return {doc, record};
}

std::pair<float, float> clamp_into_text(const editor::LogicalRect& text, float x, float y)
{
    // The inner `max` calls keep the upper bounds from falling below the lower ones, which
    // `std::clamp` requires. The bottom bound stops one pixel short because the height's end is
    // already outside: for a text at y 100 and 400 high, 620 becomes 499.
    return {std::clamp(x, text.x, text.x + std::max(text.w, 0.0F)),
            std::clamp(y, text.y, text.y + std::max(text.h - 1, 0.0F))};
}

bool drag_past_threshold(const WindowState& window, const PointerDrag& drag, float x, float y)
{
    const float threshold = window.input.touch ? k_touch_drag_threshold : k_drag_threshold;
    // The axes are compared separately, so a move of 3 px on both is still a press, while exactly
    // 4 px on one is a drag.
    return std::fabs(x - drag.a) >= threshold || std::fabs(y - drag.b) >= threshold;
}

// Steps depend on elapsed time rather than on the number of calls, so frequent motion events do
// not speed the scrolling up. `scroll_top` counts rows and `scroll_x` pixels, hence the different
// arithmetic for the two axes.
bool editor_drag_autoscroll(WindowState& window, editor::Document& doc,
                            const EditorPaneRecord& record, AutoscrollAxes axes, float x, float y)
{
    PointerDrag& drag = window.frame.drag;
    const editor::LogicalRect& text = record.geometry.text;
    const float dy = distance_past(y, text.y, text.y + text.h);
    // The scrollbar's strip at the right end of the text is not text.
    const float dx = axes == AutoscrollAxes::Both
                         ? distance_past(x, text.x, text.x + std::max(text.w - 12, 0.0F))
                         : 0;
    const core::MonoTime now = window.clock->now();
    // The new time is stored before the distances are tested; the old one decides how long this
    // step is.
    const std::optional<core::MonoTime> previous = std::exchange(drag.autoscroll_at, now);
    if (dx == 0 && dy == 0) {
        // Back inside the text the run ends. Without the reset, the next run would count the time
        // spent inside as part of its first step.
        drag.autoscroll_at.reset();
        return false;
    }
    // The first step of a run moves by one frame's worth.
    double seconds = 1.0 / 60;
    if (previous)
        seconds = static_cast<double>(editor::nanos_between(*previous, now)) / 1e9;
    // After a pause of half a second the step still covers only 0.1 s, so the view does not jump.
    // At 12 rows per second that is at most 1.2 rows.
    seconds = std::clamp(seconds, 0.0, k_autoscroll_max_step);
    bool moved = false;
    if (dy != 0) {
        const float line_height = std::max(record.geometry.line_height, 1.0F);
        const double rows = autoscroll_speed(dy, line_height);
        const double largest = editor::editor_max_scroll(core::doc_layout_row_count(doc),
                                                         record.area.height, line_height);
        const double before = doc.scroll_top;
        doc.scroll_top =
            std::clamp(before + (dy < 0 ? -1 : 1) * rows * seconds, 0.0, std::max(largest, 0.0));
        // At either end of the document the clamp leaves the position as it was, and this reports
        // no movement.
        moved = doc.scroll_top != before;
    }
    // Wrapped text is not scrolled sideways here.
    if (dx != 0 && !doc.fold_layout.wrap) {
        const float char_width = std::max(record.geometry.char_width, 1.0F);
        const auto step =
            static_cast<float>(autoscroll_speed(dx, char_width) * char_width * seconds);
        // Including the current position in the right limit keeps a view that is already further
        // right from being pulled back by a rightward step.
        const float before = doc.scroll_x;
        // Rightwards only as far as the widest visible line reaches.
        const float widest = std::max(editor_horizontal_extent(window), before);
        doc.scroll_x = dx < 0 ? std::max(before - step, 0.0F) : std::min(before + step, widest);
        moved = moved || doc.scroll_x != before;
    }
    return moved;
}

void pointer_set_selection(WindowState& window, editor::Document& doc, CharIndex anchor,
                           CharIndex head)
{
    core::cursors_set_primary(doc, anchor, head);
    doc.motion_column.reset();
    caret_activity(window);
}

LineColumn editor_point_line_col(const editor::Document& doc, const editor::PointGeometry& g,
                                 float x, float y)
{
    // Wrapped rows do not correspond to lines, so the point goes through a character offset first.
    // The column is then that of a real position in the text, not one past the line's end.
    if (doc.fold_layout.wrap) {
        const CharIndex offset = editor::editor_offset_at_point(doc, g, x, y);
        const core::LineCol at = core::text_char_to_line_col(doc.text, offset);
        return {at.line.value(),
                editor::editor_visual_column(doc, at.line.value(), at.column.value(), g.tab_width)};
    }
    const float h = std::max(g.line_height, 1.0F);
    // `scroll_top` may be fractional and is added before rounding down: 50 px below the text's top
    // with 20 px rows and a scroll of 3.5 gives 2.5 + 3.5, row 6. Points above the first row or
    // below the last one are held to those rows.
    const double row_value = std::floor(static_cast<double>(y - g.text.y) / h + doc.scroll_top);
    const std::uint64_t rows = core::doc_layout_row_count(doc);
    const std::uint64_t row =
        std::min(saturating_cast<std::uint64_t>(std::max(row_value, 0.0)), rows - 1);
    // Folds make layout rows differ from document lines, so the row is translated through the fold
    // layout.
    const std::uint64_t line = core::layout_row_to_line(doc.fold_layout, row).line;
    // Where column 0 is drawn: the text starts 8 px in with line numbers and 2 px without, shifted
    // left by the horizontal scroll.
    const double left = static_cast<double>(g.text.x) + (g.line_numbers ? 8 : 2) -
                        static_cast<double>(doc.scroll_x);
    const double cells = g.char_width > 0 ? (x - left) / g.char_width : 0;
    // Rounding picks the nearest column boundary: with 8 px cells, 30 px from `left` is 3.75 cells
    // and gives column 4.
    return {line, saturating_cast<std::uint64_t>(std::max(std::round(cells), 0.0))};
}

double thumb_fraction(float pointer, float grab, float track_start, float track_length,
                      float thumb_length)
{
    // The track has a 6 px margin at each end. A track starting at 100, 412 long, with a thumb of
    // 80 leaves 320 px of travel; a pointer at 306 with a grab of 40 gives (306 - 40 - 106) / 320
    // = 0.5. The minimum of 1 avoids dividing by zero when the thumb fills the track.
    const float travel = std::max(std::max(track_length - 12, 0.0F) - thumb_length, 1.0F);
    return std::clamp(static_cast<double>(pointer - grab - (track_start + 6)) / travel, 0.0, 1.0);
}

void editor_text_press(WindowState& window, std::uint32_t pane, std::uint8_t clicks, float x,
                       float y)
{
    editor::DocumentSet& docs = window.docs;
    // The switch comes first, so that the lookups below and the drag that follows work on the pane
    // that was pressed.
    if (pane != docs.current_pane && editor::pane_switch_to(docs, pane))
        refresh_window_state(window);
    window.focus = FocusArea::Editor;
    editor::Document* doc = pane_live_document(window, pane);
    const EditorPaneRecord* record = find_editor_pane_record(window, pane);
    // Focus and pane may have changed already, so a redraw is asked for even though no selection
    // can be made. The drag record is left untouched.
    if (doc == nullptr || record == nullptr || record->doc_id != doc->id || doc->load_pending) {
        mark_redraw(window);
        return;
    }
    const editor::PointGeometry& g = record->geometry;
    // A press left of the text is taken at its left edge. The drag keeps the raw `x`, so the
    // threshold is measured from the real press point.
    const float px = std::max(x, g.text.x);
    const CharIndex offset = editor::editor_offset_at_point(*doc, g, px, y);
    const std::uint16_t held = window.input.modifiers;
    // Control with Alt does not count as Alt, since Windows reports AltGr as that pair.
    const bool alt = (held & modifier::alt) != 0 && (held & modifier::control) == 0;
    const bool shift = (held & modifier::shift) != 0;
    // A single press inside the selection may be the start of moving the selected text.
    const bool plain = (held & (modifier::alt | modifier::shift)) == 0;
    // This has to run before the cursors are touched: a press that may move the selected text
    // needs the selection as it is.
    if (plain && clicks == 1 && text_move_press(window, *doc, *record, offset, x, y))
        return;
    // The history is pushed while the old selection and secondary cursors are still in place;
    // afterwards only the primary is left to change.
    core::cursor_history_push(*doc);
    core::cursors_clear_secondaries(*doc);

    PointerDrag drag;
    drag.w3 = doc->id;
    drag.a = x;
    drag.b = y;
    if (alt) {
        // The block grows from here once the pointer moves.
        const LineColumn at = editor_point_line_col(*doc, g, px, y);
        pointer_set_selection(window, *doc, offset, offset);
        drag.kind = DragKind::EditorBlockPending;
        drag.w1 = at.line;
        drag.w2 = at.column;
    } else if (shift && clicks == 1) {
        // Shift keeps the existing anchor and moves only the head. With the anchor at 40, a press
        // at 55 selects 40 to 55, and the drag goes on from 40.
        const CharIndex anchor = doc->selection.anchor;
        pointer_set_selection(window, *doc, anchor, offset);
        drag.kind = DragKind::EditorSelect;
        drag.w1 = anchor.value();
        drag.w2 = anchor.value();
    } else if (clicks == 2) {
        const core::CharSpan word = editor::doc_word_range_at(doc->text, offset);
        pointer_set_selection(window, *doc, word.start, word.end);
        drag.kind = DragKind::EditorSelect;
        drag.b1 = static_cast<std::uint8_t>(Granularity::Word);
        drag.w1 = word.start.value();
        drag.w2 = word.end.value();
    } else if (clicks >= 3) {
        const std::uint64_t line = line_of(*doc, offset);
        select_lines_to(window, *doc, line, line);
        drag.kind = DragKind::EditorLines;
        drag.w1 = line;
    } else {
        pointer_set_selection(window, *doc, offset, offset);
        drag.kind = DragKind::EditorSelect;
        drag.w1 = offset.value();
        drag.w2 = offset.value();
    }
    // Replaces the whole previous record, including its autoscroll time, so the first autoscroll
    // step starts a new run.
    window.frame.drag = drag;
}

bool editor_drag_motion(WindowState& window, float x, float y)
{
    PointerDrag& drag = window.frame.drag;
    switch (drag.kind) {
    case DragKind::EditorSelect:
    case DragKind::EditorLines:
    case DragKind::EditorBlock:
    case DragKind::EditorBlockPending:
        break;
    case DragKind::TextMove:
        return text_move_motion(window, x, y);
    default:
        return false;
    }
    const EditorDragTarget target = editor_drag_target(window, drag.w3);
    if (target.doc == nullptr) {
        // The document went away or another one is shown: the drag ends here.
        drag = PointerDrag{};
        return false;
    }
    editor::Document& doc = *target.doc;
    const editor::PointGeometry& g = target.record->geometry;
    // Small movements are consumed without a selection change. Once the kind has changed,
    // returning near the press point does not make the block pending again.
    if (drag.kind == DragKind::EditorBlockPending) {
        if (!drag_past_threshold(window, drag, x, y))
            return true;
        drag.kind = DragKind::EditorBlock;
    }
    const AutoscrollAxes axes =
        drag.kind == DragKind::EditorLines ? AutoscrollAxes::Vertical : AutoscrollAxes::Both;
    (void)editor_drag_autoscroll(window, doc, *target.record, axes, x, y);
    // Clamping follows the autoscroll, so the edge point lands on the text just scrolled into view
    // and the selection grows along with it.
    const auto [cx, cy] = clamp_into_text(g.text, x, y);
    switch (drag.kind) {
    case DragKind::EditorSelect:
        select_to(window, doc, drag, editor::editor_offset_at_point(doc, g, cx, cy));
        break;
    case DragKind::EditorLines:
        // Only the line matters here, so the text's left edge stands in for the pointer's x.
        select_lines_to(window, doc, drag.w1,
                        line_of(doc, editor::editor_offset_at_point(doc, g, g.text.x, cy)));
        break;
    default:
        block_to(window, doc, drag, g, cx, cy);
        break;
    }
    mark_redraw(window);
    return true;
}

void editor_thumb_press(WindowState& window, std::uint32_t pane, float grab, float y)
{
    editor::DocumentSet& docs = window.docs;
    if (pane != docs.current_pane && editor::pane_switch_to(docs, pane))
        refresh_window_state(window);
    PointerDrag drag;
    drag.kind = DragKind::ScrollbarThumb;
    drag.b1 = scrollbar_editor_vertical;
    drag.a = grab;
    drag.w1 = pane;
    window.frame.drag = drag;
    // The press state is set together with the drag, using the same bar number in both.
    window.frame.press = {PressState::Kind::Scrollbar, scrollbar_editor_vertical};
    // Applies the press at once, so a press beside the thumb moves it under the pointer without
    // waiting for a motion.
    editor_thumb_drag(window, drag, y);
}

void editor_thumb_drag(WindowState& window, const PointerDrag& drag, float y)
{
    const EditorPaneRecord* record = find_editor_pane_record(window, std::uint32_t(drag.w1));
    editor::Document* doc = pane_live_document(window, std::uint32_t(drag.w1));
    if (record == nullptr || doc == nullptr)
        return;
    // The thumb is worked out again on each motion, so a change in row count or pane height during
    // the drag is taken into account.
    const std::optional<EditorThumb> thumb = editor_thumb_of(window, *record);
    if (!thumb || !thumb->shown)
        return;
    const double fraction =
        thumb_fraction(y, drag.a, thumb->track.y, thumb->track.height, thumb->length);
    // The result is a fractional row: halfway along the track with a maximum scroll of 200 gives
    // row 100.
    const double line = fraction * thumb->max_scroll;
    if (line == doc->scroll_top)
        return;
    doc->scroll_top = line;
    // The thumb is where the pointer put it: no glide toward an older target.
    if (window.frame.editor_scroll && window.frame.editor_scroll->doc_id == doc->id)
        window.frame.editor_scroll.reset();
    mark_redraw(window);
}

} // namespace quorv::app
