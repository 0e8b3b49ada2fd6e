/*
 * Paints one editor pane per call and keeps what pointer handling needs afterwards.
 * paint_editor_pane measures the font, splits the content rectangle, gathers document, view state,
 * marks and options into one input, and hands that to the editor view; then it adds a scrollbar
 * and records the clickable regions. The helpers translate settings, theme and font size into the
 * editor's own types. Panes share the view cache, the cached options and the font metrics through
 * the window, and each leaves one record in the frame state.
 */
#include "quorv-app/panes/editor_pane.h"

#include "quorv-app/app/load_progress.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/commands/command_available.h"
#include "quorv-app/commands/command_handlers.h"
#include "quorv-app/pointer/text_drag.h"
#include "quorv-app/panes/conflict_buttons.h"
#include "quorv-app/panes/editor_marks.h"
#include "quorv-app/panes/fold_clicks.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/panes/hex_scrollbar.h"
#include "quorv-app/panes/input_frames.h"
#include "quorv-app/panes/minimap_pointer.h"
#include "quorv-app/view/scrollbar.h"
#include "quorv-app/view/shapes.h"
#include "quorv-app/panes/wrap_sync_window.h"
#include "quorv-app/workspace/start_page.h"
#include "quorv-core/editing/rows.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/view/scroll.h"
#include "quorv-editor/view/scrollbar_marks.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quorv::app {

namespace {

// Line leaves the switch instead of returning, so the last return serves both Line and a value
// outside the enum. The two mappings below are built the same way.
editor::CaretShape caret_shape_of(config::CursorStyle style)
{
    switch (style) {
    case config::CursorStyle::Block:
        return editor::CaretShape::Block;
    case config::CursorStyle::Underline:
        return editor::CaretShape::Underline;
    case config::CursorStyle::Line:
        break;
    }
    return editor::CaretShape::Bar;
}

// The names differ between the two enums: On in the settings is All in the editor view.
editor::BracketGuideMode bracket_guide_mode_of(config::BracketGuideMode mode)
{
    switch (mode) {
    case config::BracketGuideMode::Off:
        return editor::BracketGuideMode::Off;
    case config::BracketGuideMode::On:
        return editor::BracketGuideMode::All;
    case config::BracketGuideMode::Active:
        break;
    }
    return editor::BracketGuideMode::Active;
}

// Selection, which is also the default for an unset setting, becomes InSelection.
editor::WhitespaceMarkers whitespace_markers_of(config::WhitespaceRendering rendering)
{
    switch (rendering) {
    case config::WhitespaceRendering::None:
        return editor::WhitespaceMarkers::None;
    case config::WhitespaceRendering::Leading:
        return editor::WhitespaceMarkers::Leading;
    case config::WhitespaceRendering::Trailing:
        return editor::WhitespaceMarkers::Trailing;
    case config::WhitespaceRendering::All:
        return editor::WhitespaceMarkers::All;
    case config::WhitespaceRendering::Selection:
        break;
    }
    return editor::WhitespaceMarkers::InSelection;
}

// Handed to the editor view as its message source, so that it can ask for texts by id.
std::string view_message(std::string_view id, std::span<const FailureArg> args)
{
    return i18n::format_localized_message_current(id, args);
}

// The pane's document as the view paints it (the window owns it; painting advances only its
// caches), found by id because the pane view holds it read-only.
editor::Document* pane_document(WindowState& window, const PaneView& pane)
{
    if (pane.document == nullptr)
        return nullptr;
    // The pointer reaches into the window's own document list, so it must not be kept across a
    // change to that list.
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, pane.document->id);
    return index ? &window.docs.docs[*index] : nullptr;
}

editor::EditorPaneView pane_view_state(const WindowState& window, const PaneView& pane,
                                       const editor::Document& doc)
{
    editor::EditorPaneView view;
    // An active pane loses the focus look as soon as another area, such as a panel, holds the
    // keyboard focus.
    view.focused = pane.active && window.focus == FocusArea::Editor;
    // A window that is not on screen (painted offscreen) has no focus to follow.
    const bool on_screen = window.frame.animation.platform_window;
    view.window_active = window.input.has_focus || !on_screen;
    view.caret_visible = window.input.caret_on || !on_screen;
    // Text still being composed by an input method is shown only where typing would go.
    if (view.focused)
        view.preedit = window.input.preedit_doc;
    view.now = window.clock->now();
    // A pane without the live view always gets a saved view, even when there is no record. The
    // defaults then apply, and the pane does not follow the scroll and selection of the document's
    // live view.
    if (!pane.live_view) {
        editor::SavedPaneView saved;
        if (pane.saved_view != nullptr) {
            saved.scroll_top = pane.saved_view->scroll_top;
            saved.scroll_x = pane.saved_view->scroll_x;
            saved.selection = pane.saved_view->selection;
        }
        view.saved_view = saved;
    } else if (pane.active) {
        const std::optional<editor::EditorScrollAnim>& anim = window.frame.editor_scroll;
        // A running scroll animation belongs to one document; after a switch of tabs it must not
        // move the new one.
        if (anim && anim->duration && anim->doc_id == doc.id)
            view.shown_line = editor::scroll_shown_line(anim, doc, window.clock->now());
    }
    return view;
}

/// The text's vertical scrollbar with its overview marks and the caret tick: the bar runs down
/// the editor area's right edge, the content reaching the maximum scroll below the last row.
void paint_text_scrollbar(WindowState& window, vorn::render::Canvas& canvas,
                          const editor::Document& doc, const editor::EditorAreaInput& input,
                          const editor::EditorColours& colours)
{
    FrameState& frame = window.frame;
    const editor::EditorPaneView& view = input.pane;
    const editor::LogicalRect area = input.rects.editor_area;
    const Rect track{area.x, area.y, area.w, area.h};
    const float line_height = input.metrics->line_height;
    // Counted in rows, with fractions: 2.5 rows at a line height of 20 px become an offset of 50
    // px below.
    const double scroll_top = editor::pane_scroll_top(view, doc);
    const std::uint64_t rows = core::doc_layout_row_count(doc);
    const double max_scroll = editor::editor_max_scroll(rows, area.h, line_height);
    const auto offset = static_cast<float>(scroll_top * line_height);
    // The content is one area height plus the largest scroll, so the thumb can reach the very end.
    // With an area of 400 px, rows of 20 px and a largest scroll of 30 rows it is 1000 px, and the
    // last offset is 600 = 1000 - 400.
    const auto content = static_cast<float>(area.h + max_scroll * line_height);
    // Near the bar: within 12 px of the area's right edge.
    const bool hovered = frame.pointer.inside &&
                         rect_contains(track, frame.pointer.x, frame.pointer.y) &&
                         frame.pointer.x >= track.x + track.width - 12;
    const ScrollThumb thumb = scrollbar_thumb_geometry(track.y, track.height, offset, content);
    // Without a thumb there is no hover area to give to the fade.
    const std::optional<Rect> hover_area = thumb.shown ? std::optional(track) : std::nullopt;
    // The fade is kept per document id and yields the opacity shared by the marks and the thumb.
    const ScrollbarLook look = scrollbar_fade_state(frame.scrollbar_fades, frame.animation, 0,
                                                    doc.id, hover_area, offset, hovered);

    const core::SelRange& primary = editor::pane_primary_selection(view, doc);
    editor::ScrollbarMarksInput marks;
    marks.area = area;
    marks.hunks = view.hunks;
    marks.hovered_hunk = view.hovered_hunk;
    // The tick follows the head, the moving end of the selection, not its anchor.
    marks.caret_line = core::text_char_to_line_col(doc.text, primary.head).line.value();
    // The match lines come only from results that fit this version of the document, as in
    // editor_marks_fill.
    if (const editor::FindState* find = find_shown_for(window, doc))
        marks.match_lines = find->match_lines;
    marks.scrollbar_opacity = look.opacity;
    (void)editor::paint_scrollbar_marks(canvas, doc, marks, colours);
    // Drawn after the marks, which are painted even when the text fits and no thumb is shown. The
    // thumb is 6 px wide and 1 px off the edge: with the right edge at 800 it spans 793 to 799.
    if (thumb.shown)
        paint_scrollbar_thumb(canvas, *window.theme,
                              {track.x + track.width - 1 - 6, thumb.start, 6, thumb.length},
                              look.opacity, look.hover);
}

} // namespace

const editor::EditorViewOptions& window_view_options(WindowState& window)
{
    FrameState& frame = window.frame;
    if (frame.view_options == nullptr || frame.view_options_source != window.config) {
        frame.view_options = std::make_shared<const editor::EditorViewOptions>(
            editor_view_options_of(*window.config));
        frame.view_options_source = window.config;
    }
    return *frame.view_options;
}

// Fills in the default for each setting the user left unset, so that the painter deals with plain
// values only.
editor::EditorViewOptions editor_view_options_of(const config::Config& config)
{
    editor::EditorViewOptions out;
    out.line_numbers = config.editor_line_numbers.value_or(true) ? editor::LineNumberMode::Absolute
                                                                 : editor::LineNumberMode::Off;
    out.ligatures = config.editor_font_ligatures.value_or(true);
    out.italic_comments = config.editor_italic_comments.value_or(false);
    out.caret_style =
        caret_shape_of(config.editor_cursor_style.value_or(config::CursorStyle::Line));
    // The modes other than Off are not told apart here; each of them simply turns smooth movement
    // on.
    out.smooth_caret = config.editor_smooth_caret_movement.value_or(config::SmoothCaretMode::Off) !=
                       config::SmoothCaretMode::Off;
    out.animations = config.ui_animations.value_or(true);
    out.default_tab_width = config.editor_tab_width.value_or(4);
    out.rulers = config.editor_rulers;
    out.whitespace_markers = whitespace_markers_of(
        config.editor_render_whitespace.value_or(config::WhitespaceRendering::Selection));
    out.line_ending_markers = config.editor_render_line_endings.value_or(false);
    out.sticky_scroll = config.editor_sticky_scroll.value_or(true);
    out.bracket_guides = bracket_guide_mode_of(
        config.editor_bracket_pair_guides.value_or(config::BracketGuideMode::Off));
    out.horizontal_guides = bracket_guide_mode_of(
        config.editor_bracket_pair_guides_horizontal.value_or(config::BracketGuideMode::Active));
    out.bracket_guide_emphasis = config.editor_highlight_active_bracket_pair.value_or(true);
    // Passed as a span of one element that borrows this local, so it has to live until the message
    // is formatted.
    const FailureArg count{"count", FailureValue(std::int64_t{10'000})};
    out.texts.line_truncated =
        i18n::format_localized_message_current("editor-line-truncated", {&count, 1});
    out.texts.show_whole = i18n::format_localized_message_current("editor-line-show-whole", {});
    out.texts.conflict = conflict_texts();
    return out;
}

// Most colours are copied from the theme as they are; the few the theme has no entry for are
// derived from it here.
editor::EditorColours editor_colours_of(const Theme& theme)
{
    editor::EditorColours c;
    c.text = theme.text;
    c.text_muted = theme.text_muted;
    c.text_dim = theme.text_dim;
    c.accent = theme.accent;
    c.accent_fill = theme.accent_fill;
    c.card = theme.card;
    c.card_raised = theme.card_raise_1;
    c.error = theme.error;
    c.warning = theme.warning;
    c.selection = theme.selection;
    // Halfway between card and selection, which brings it closer to the background than the
    // focused colour.
    c.selection_inactive = colour_mix(theme.card, theme.selection, 0.5F);
    c.caret = theme.text_bright;
    // The ink is laid over the line at 5 % in a dark theme and 4.5 % in a light one.
    c.current_line = with_alpha(theme_ink(theme), theme.dark ? 0.05F : 0.045F);
    c.hover_overlay = hover_overlay(theme);
    c.occurrence = with_alpha(theme.accent, 0.14F);
    c.gutter_number = theme.gutter;
    c.gutter_current = theme.gutter_current;
    c.change_added = theme.git_added;
    c.change_modified = theme.git_modified;
    c.change_deleted = theme.git_deleted;
    c.syntax = theme.syntax;
    c.dark = theme.dark;
    return c;
}

float editor_font_size(const config::Config& config)
{
    const float size = config.editor_size.value_or(editor_font_size_default);
    // Finiteness is tested first because std::clamp would return a NaN unchanged. An infinite size
    // gives the default, not the maximum.
    return std::isfinite(size) ? std::clamp(size, editor_font_size_min, editor_font_size_max)
                               : editor_font_size_default;
}

// Gives layout code usable metrics even before a frame was painted at the present size. Painting
// stores the measured values in the window, and those are returned while the size matches. After a
// size change the answer is an estimate until the next paint: size 15 gives a character width of
// 9.
EditorFontMetrics editor_font_metrics(const WindowState& window)
{
    const float size = editor_font_size(*window.config);
    if (window.editor_font.size == size)
        return window.editor_font;
    return {size, editor::editor_nominal_line_height(size), size * 0.6F};
}

editor::TextAreaRects editor_pane_rects(const Rect& content, std::uint64_t line_count,
                                        const editor::EditorMetrics& metrics,
                                        editor::LineNumberMode numbers)
{
    const bool shown = numbers != editor::LineNumberMode::Off;
    // Capped at the content width so that the text width cannot turn negative: in a pane 30 px
    // wide, a gutter of 48 px becomes 30 and leaves 0 for the text.
    const float gutter =
        std::min(editor_gutter_width(line_count, metrics.char_width, shown, 0, shown ? 12 : 3),
                 content.width);
    editor::TextAreaRects rects;
    rects.editor_area = logical(content);
    rects.gutter = {content.x, content.y, gutter, content.height};
    rects.text = {content.x + gutter, content.y, content.width - gutter, content.height};
    return rects;
}

void paint_editor_pane(WindowState& window, vorn::render::Canvas& canvas, const PaneView& pane)
{
    // The rectangle and the font system are dereferenced below, so both must exist before anything
    // is measured.
    if (pane.rect == nullptr || !rect_has_area(pane.rect->content) || canvas.font_system == nullptr)
        return;
    FrameState& frame = window.frame;
    // Created by the first pane painted and then shared by all panes and later frames.
    if (!frame.editor_view)
        frame.editor_view = std::make_shared<editor::EditorViewCache>();
    const editor::EditorMetrics metrics = editor::editor_metrics_measure(
        *canvas.font_system, editor_font_size(*window.config), frame.ui_font_size);
    // Input between frames lays the text out as this frame painted it.
    window.editor_font = {metrics.font_size, metrics.line_height, metrics.char_width};
    window.gutter.char_width = metrics.char_width;
    const editor::EditorColours colours = editor_colours_of(*window.theme);
    const editor::EditorViewOptions& options = window_view_options(window);

    editor::Document* doc = pane_document(window, pane);
    editor::EditorAreaInput input;
    // A pane without a document counts as one line, which gives it the gutter of a short file.
    input.rects =
        editor_pane_rects(pane.rect->content, doc != nullptr ? core::text_len_lines(doc->text) : 1,
                          metrics, options.line_numbers);
    // Adjusts the rectangles in place, so it has to come before the wrap, the fold markers and the
    // recorded geometry, which all use them.
    editor_rects_reserve_minimap(input.rects, window.config->editor_minimap.value_or(false));
    input.doc = doc;
    // The wrap is kept with the document, so only the active live pane may set it; another pane of
    // a different width would otherwise wrap the same document again. It runs before the rows are
    // counted for the scrollbar.
    if (doc != nullptr && pane.active && pane.live_view)
        window_sync_wrap(window, *doc, input.rects, metrics, options);
    input.state.workspace_open = true;
    if (doc != nullptr && doc->load_pending) {
        input.state.read_fraction = doc_load_progress(window.loads, doc->id);
        // The card follows the read while it runs; the finished load repaints anyway.
        if (input.state.read_fraction && *input.state.read_fraction < 1)
            window.redraw = true;
    }
    // The words are read as they are recorded further down: w1 names the row and w2 holds the
    // command.
    if (pane.hovered.tag == UiTag::StartPage && pane.hovered.w1 == start_page_welcome_row)
        input.state.hovered_command = static_cast<std::uint32_t>(pane.hovered.w2);
    if (pane.hovered.tag == UiTag::CardButton && pane.active)
        input.state.hovered_button = static_cast<editor::PlaceholderAction>(pane.hovered.b1);
    if (doc != nullptr) {
        // Replaces the whole pane view, so every other field of it has to be set after this line.
        input.pane = pane_view_state(window, pane, *doc);
        input.pane.pane_id = pane.pane;
        input.pane.minimap_hovered = minimap_lit(window, pane.hovered, doc->id);
        editor_marks_fill(window, *doc, pane.active, input.pane);
        // The place where dragged text would land is shown in the active pane only.
        if (pane.active)
            input.pane.drag_caret = text_move_drop_caret(window, doc->id);
    }
    input.pane.hovered_conflict = hovered_conflict_button(pane.hovered);
    if (doc != nullptr && pane.active && pane.live_view) {
        // Fold markers are recorded for the one pane whose view is the document's live one.
        fold_record_markers(window, *doc, input.rects, metrics, options);
        input.pane.fold_slide = fold_slide_now(window, doc->id);
    }
    // The input only borrows these objects, so they must stay alive until paint_editor_area
    // returns.
    input.options = &options;
    input.colours = &colours;
    input.metrics = &metrics;
    input.cache = frame.editor_view.get();
    // Declared outside the condition because the input keeps a plain pointer to it; inside, it
    // would be destroyed before painting.
    std::unique_ptr<editor::LineColourSource> line_colours;
    if (doc != nullptr)
        line_colours = editor::highlight_cache_colours(*doc);
    input.line_colours = line_colours.get();
    input.messages = view_message;
    input.command_offered = [&window](std::uint32_t command) {
        const auto id = static_cast<CommandId>(command);
        // The range test stands first so that an unknown number never reaches the handler lookup.
        return command < command_count && command_has_handler(id) && command_available(window, id);
    };

    editor::EditorAreaOutput output = editor::paint_editor_area(canvas, input);
    if (doc != nullptr)
        paint_hex_scrollbar(window, canvas, output, doc->id);
    // The text scrollbar is left out when the hex view brings its own and when a card with buttons
    // stands in place of the text.
    if (doc != nullptr && !output.hex_scrollbar && output.placeholders.empty())
        paint_text_scrollbar(window, canvas, *doc, input, colours);
    // A line shown by the scroll animation means that it is still under way and needs a next
    // frame.
    if (output.text.needs_repaint || input.pane.shown_line)
        window.redraw = true;
    // Unlike the card's buttons below, the start page's rows take presses in inactive panes too.
    for (const editor::WelcomeRegion& region : output.welcome)
        record_hit(frame.hits, frame.hits.pane_local,
                   {region.rect.x, region.rect.y, region.rect.w, region.rect.h}, pane.rect->content,
                   ui_target_words(UiTag::StartPage, start_page_welcome_row, region.command));
    // The card's buttons act on the active tab, so only the active pane's card takes presses.
    if (pane.active)
        for (const editor::PlaceholderRegion& region : output.placeholders)
            record_hit(frame.hits, frame.hits.pane_local,
                       {region.rect.x, region.rect.y, region.rect.w, region.rect.h},
                       pane.rect->content,
                       ui_target_byte(UiTag::CardButton, static_cast<std::uint8_t>(region.action)));
    if (doc != nullptr)
        record_conflict_hits(frame.hits, frame.hits.pane_local, output.text.conflict_buttons,
                             doc->id, pane.rect->content);
    if (doc != nullptr)
        record_text_area_hits(frame.hits, frame.hits.pane_local, output.text, doc->id,
                              pane.rect->content);
    // Drops the record of the last paint, so that there is one record per pane id.
    std::erase_if(frame.editor_panes,
                  [&](const EditorPaneRecord& record) { return record.pane == pane.pane; });
    // Keeps the measures that turn a pointer position into a place in the text, equal to those
    // just painted with.
    const editor::PointGeometry geometry{
        input.rects.text, metrics.line_height, metrics.char_width,
        options.line_numbers != editor::LineNumberMode::Off,
        doc != nullptr ? editor::doc_tab_width(*doc, options.default_tab_width)
                       : options.default_tab_width};
    const editor::LogicalRect area = input.rects.editor_area;
    // Comes last because it moves the output away, and the hits above are still read from it. A
    // document id of 0 stands for an empty pane.
    frame.editor_panes.push_back({pane.pane, std::move(output), geometry,
                                  Rect{area.x, area.y, area.w, area.h},
                                  doc != nullptr ? doc->id : 0});
}

} // namespace quorv::app
