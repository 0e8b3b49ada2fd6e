/*
 * Draws the open picker once per frame from the window's state. `paint_overlay_picker` advances
 * the overlay's animation, works out layout and mode, and hands them to a short-lived `Painter`,
 * whose `paint` draws the panel, the query row and the footer, then either one message for an
 * empty list or the visible rows and the scrollbar. The numbers in `picker.items` are indexes into
 * a source list chosen by the mode, so the row methods check each one before use. Matched
 * characters are coloured by `draw_text_with_matches`, which also tells the caller where the text
 * ended, so that secondary text can follow it.
 */
#include "quorv-app/picker/picker_painter.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/commands/command_table.h"
#include "quorv-app/picker/fuzzy.h"
#include "quorv-app/picker/picker.h"
#include "quorv-app/picker/picker_layout.h"
#include "quorv-app/fields/field_paint.h"
#include "quorv-app/breadcrumbs/breadcrumbs.h"
#include "quorv-app/view/file_kind.h"
#include "quorv-app/view/file_kind_icon.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/view/icons.h"
#include "quorv-app/view/label.h"
#include "quorv-app/app/overlay_slots.h"
#include "quorv-app/view/scrollbar.h"
#include "quorv-app/view/shapes.h"
#include "quorv-app/cards/tooltip_layer.h"
#include "quorv-app/view/widgets.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/utf8.h"
#include "quorv-i18n/localization.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorv::app {

namespace {

/// The picker's overlay slot and its scrollbar.
constexpr std::size_t k_picker_slot = 0;
constexpr std::uint8_t k_picker_scrollbar = 7;
constexpr std::uint16_t k_icon_search = 125;

std::string message(std::string_view id, std::initializer_list<FailureArg> args = {})
{
    return i18n::format_localized_message_current(id, args);
}

/// Dividers and keycap rims, and keycap faces: two shades of the text colour over the popup.
Rgba subtle_border(const Theme& theme)
{
    return with_alpha(theme.text, theme.dark ? 0.12F : 0.14F);
}

Rgba subtle_fill(const Theme& theme)
{
    return with_alpha(theme.text, theme.dark ? 0.06F : 0.05F);
}

// Plain white or black at low alpha, not a shade of the theme's text colour, so hover looks
// different from the selected row.
Rgba hover_fill(const Theme& theme)
{
    return theme.dark ? Rgba{1, 1, 1, 0.05F} : Rgba{0, 0, 0, 0.045F};
}

/// The selected row: a neutral shade, so the accent of matched characters stays readable.
Rgba inactive_selection(const Theme& theme)
{
    return with_alpha(theme.text, theme.dark ? 0.09F : 0.08F);
}

// The line above the second group header. It is fainter than the dividers of the query row and the
// footer.
Rgba separator(const Theme& theme)
{
    return theme.dark ? Rgba{1, 1, 1, 0.06F} : Rgba{0, 0, 0, 0.07F};
}

// Lives for one call of `paint_overlay_picker` and holds references to its arguments, so it must
// not be kept. Layout and mode are worked out once and stored, which makes all the methods agree
// on positions and on what `picker.items` refers to. Main texts use `size`; counts, hints,
// shortcuts and other secondary texts use `small`.
struct Painter {
    WindowState& window;
    vorn::render::Canvas& canvas;
    vorn::render::FontSystem& fonts;
    const Theme& theme;
    OverlayPicker& picker;
    PickerLayout layout;
    PickerMode mode;
    float size;
    float small;

    // Measures text before it is drawn, which right-aligned labels and fit checks depend on. `at`
    // must be the size the text is later drawn with, or the label misses its right edge.
    float width(std::string_view text, float at) const
    {
        return vorn::render::text_measure_width(fonts, ui_font(at), text);
    }

    // Where a row lies on screen once scrolled; it may fall partly or wholly outside the list.
    // With the list at y 42, a row offset of 116 and a scroll of 20, the row starts at 42 + 116 -
    // 20 = 138. `picker_row_offset` accounts for the group headers, so rows must not be placed by
    // multiplying the row height alone.
    Rect row_rect(std::size_t row) const
    {
        return {layout.list.x, layout.list.y + picker_row_offset(layout, row) - picker.scroll,
                layout.list.width, picker_row_height};
    }

    // The part of a row inside the list. Without it, a row scrolled halfway out would draw over
    // the query row or the footer.
    Rect clip_of(const Rect& row) const { return rect_intersect(row, layout.list); }

    void list_message(const std::string& text) const
    {
        // Starts 40 px in, where the row texts start too, and takes the height of one row, or less
        // when the list itself is shorter.
        const Rect line{layout.list.x + 40, layout.list.y, layout.list.width - 40,
                        std::min(layout.list.height, picker_row_height)};
        draw_label_centered(canvas, line.x, line, text, theme.text_dim, size, layout.list);
    }

    /// A keycap ending at `right` inside `row`; returns its left edge.
    float keycap_before(std::string_view text, float right, const Rect& row, const Rect& clip)
    {
        // The 10 px are 5 px of padding on each side; `paint_keycap` starts its text at `x + 5` to
        // match.
        const float cap_width = width(text, small) + 10;
        const float x = right - cap_width;
        paint_keycap(text, x, cap_width, row, clip);
        return x;
    }

    void paint_keycap(std::string_view text, float x, float cap_width, const Rect& box,
                      const Rect& clip)
    {
        // The cap is 2 px lower than its box but stays between 14 and 18 px: a box of 18 gives 16,
        // a box of 30 gives 18. Rounding the top keeps the thin rim on whole pixels.
        const float height = std::min(std::max(box.height - 2, 14.0F), 18.0F);
        const float top = std::round(box.y + (box.height - height) / 2);
        fill_rounded(canvas, {x, top, cap_width, height}, subtle_border(theme), 4, clip);
        // The face is inset by 1 px on every side, which leaves the first shape showing as a rim.
        // Its radius is 1 smaller so that both corners stay parallel.
        fill_rounded(canvas, {x + 1, top + 1, cap_width - 2, height - 2}, subtle_fill(theme), 3,
                     clip);
        draw_text_centered_cjk(canvas, x + 5, {x, top, cap_width, height}, text, theme.text_muted,
                               small, clip);
    }

    void group_headers()
    {
        if (!layout.grouped)
            return;
        // Offsets from the top of the unscrolled content. The second header follows the first
        // header and all recent rows: with 22 px headers, 24 px rows and three recent rows it lies
        // at 22 + 72 = 94. These sums must agree with `picker_row_offset`, or headers and rows
        // overlap.
        const std::array<std::pair<float, const char*>, 2> headers = {
            std::pair{0.0F, "workspace-picker-group-recent"},
            std::pair{picker_header_height +
                          picker_row_height * static_cast<float>(layout.recent_count),
                      "workspace-picker-group-all"}};
        for (const auto& [offset, id] : headers) {
            const Rect header{layout.list.x, layout.list.y + offset - picker.scroll,
                              layout.list.width, picker_header_height};
            // A header that is scrolled out of the list is skipped before its text is looked up.
            if (!rect_has_area(rect_intersect(header, layout.list)))
                continue;
            // The first header has offset 0 and gets no divider. The second loses its divider once
            // it reaches the top of the list, where the line would sit right under the one below
            // the query row.
            if (offset > 0 && header.y > layout.list.y + 1)
                fill_rounded(canvas, {layout.list.x + 12, header.y, layout.list.width - 24, 1},
                             separator(theme), 0, layout.list);
            draw_label_centered(canvas, layout.list.x + 40, header, message(id), theme.text_dim,
                                small, layout.list);
        }
    }

    void selection()
    {
        // The selected index can lie past the end when the list has shrunk or is empty; nothing is
        // highlighted then.
        if (picker.selected >= picker.items.size())
            return;
        const Rect row = row_rect(picker.selected);
        // A shape of 22 px starting 1 px down leaves a gap between neighbouring 24 px rows. The
        // width is held at 0 or more for very narrow panels.
        fill_rounded(canvas, {row.x + 6, row.y + 1, std::max(row.width - 12, 0.0F), 22},
                     inactive_selection(theme), 6, layout.list);
    }

    void hover(std::size_t row, const Rect& rect)
    {
        // The selected row gets no hover shade, since the two translucent fills would add up.
        if (picker.hovered != row || row == picker.selected)
            return;
        fill_rounded(canvas, {rect.x + 6, rect.y + 1, std::max(rect.width - 12, 0.0F), 22},
                     hover_fill(theme), 6, clip_of(rect));
    }

    // Paints the rows from `first` up to but not including `end`. Each row is filled from both
    // sides: shortcut and recent label move `right` leftwards, the title grows from the left, and
    // the palette name takes what remains between them.
    void command_rows(std::size_t first, std::size_t end)
    {
        const std::span<const CommandId> order = command_order();
        const std::string_view query = picker.query.text;
        for (std::size_t row = first; row < end; ++row) {
            const std::uint64_t item = picker.items[row];
            // The value indexes the command order, so one that is out of range is skipped rather
            // than read.
            if (item >= order.size())
                continue;
            const CommandId id = order[item];
            const Rect rect = row_rect(row);
            const Rect clip = clip_of(rect);
            hover(row, rect);
            float right = rect.right() - 14;
            // The cap's box starts 3 px down and is 18 px high, which makes a 16 px cap centred in
            // a 24 px row. The next item must end 12 px before the cap; a command without a
            // shortcut leaves `right` where it was.
            if (const std::optional<std::string> keys = command_shortcut_label(id))
                right =
                    keycap_before(*keys, right, {rect.x, rect.y + 3, rect.width, 18}, clip) - 12;
            // Group headers already tell which commands are recent. Without them, as when every
            // row is recent, the first row carries the label instead.
            if (row == 0 && !layout.grouped && picker.recent_count != 0) {
                const std::string used = message("workspace-picker-recently-used");
                right -= width(used, small);
                draw_label_centered(canvas, right, rect, used, theme.text_dim, small, clip);
                right -= 16;
            }
            const std::string_view title = command_title(id);
            // The title is cut at the right-hand items, not shortened with an ellipsis, so its
            // match positions stay valid for the whole text.
            const Rect title_clip = rect_intersect(clip, {rect.x, rect.y, right - rect.x, 24});
            const float end_x = draw_text_with_matches(canvas, theme, rect.x + 40, rect, title,
                                                       command_match_positions(query, title), size,
                                                       title_clip, theme.text);
            // What is left after an 8 px gap. It turns negative when the title runs past `right`,
            // and the palette name is then dropped, as it is below 20 px: a title ending at 480
            // with `right` at 500 leaves only 12.
            const float room = right - (end_x + 8);
            if (room < 20)
                continue;
            const std::string_view alias = command_palette_name(id);
            if (alias == title)
                continue;
            const std::string shown =
                ellipsize_to_width(fonts, alias, EllipsisPlace::End, small, room);
            // Positions count characters of the full name. Once an ellipsis has replaced part of
            // it they would mark the wrong ones, so a shortened name is drawn without marks.
            const std::vector<std::size_t> marks =
                shown == alias ? command_match_positions(query, alias) : std::vector<std::size_t>{};
            draw_text_with_matches(canvas, theme, end_x + 8, rect, shown, marks, small, clip,
                                   theme.text_dim);
        }
    }

    // Paints each path as its file name followed by its folder in small, dim text. The path is
    // matched as a whole and the resulting marks are then divided between the two parts.
    void file_rows(std::size_t first, std::size_t end)
    {
        if (!picker.files)
            return;
        const PickerFileIndex& index = *picker.files;
        // Only the path part of the query takes part in matching. For "main:5" the ":5" is a
        // position and must not be searched for in the path.
        const std::u32string query =
            picker_fold_query(editor::parse_goto_query(picker.query.text).path);
        // Scratch space and positions are declared outside the loop so that the rows share their
        // storage.
        FuzzyScratch scratch;
        std::vector<std::size_t> positions;
        for (std::size_t row = first; row < end; ++row) {
            const std::uint64_t item = picker.items[row];
            if (item >= index.entries.size())
                continue;
            const std::string& path = index.entries[item];
            const Rect rect = row_rect(row);
            const Rect clip = clip_of(rect);
            hover(row, rect);
            const std::size_t slash = path.rfind('/');
            const std::string_view name = slash == std::string::npos
                                              ? std::string_view(path)
                                              : std::string_view(path).substr(slash + 1);
            const std::string_view folder = slash == std::string::npos
                                                ? std::string_view()
                                                : std::string_view(path).substr(0, slash);
            const FileKindIcon icon = file_kind_icon(file_kind_by_name(name), theme.dark);
            draw_file_kind_icon(canvas, icon, clip, icon.tint, rect.x + 14,
                                rect.y + rect.height / 2 - 7.5F);
            (void)picker_fuzzy_score(query, path, path_name_chars(path), scratch, &positions);
            // Characters before the name, counting the slash, because positions count characters
            // and not bytes. In "src/app/main.rs" the folder has 7, so the name begins at 8.
            const std::size_t before =
                slash == std::string::npos ? 0 : core::utf8_char_count(folder) + 1;
            std::vector<std::size_t> name_marks;
            std::vector<std::size_t> folder_marks;
            for (const std::size_t p : positions)
                (p >= before ? name_marks.push_back(p - before) : folder_marks.push_back(p));
            const float end_x = draw_text_with_matches(canvas, theme, rect.x + 40, rect, name,
                                                       name_marks, size, clip, theme.text);
            float right = rect.right() - 12;
            if (row == 0 && !layout.grouped && picker.recent_count != 0) {
                const std::string opened = message("workspace-picker-recently-opened");
                right -= width(opened, small);
                draw_label_centered(canvas, right, rect, opened, theme.text_dim, small, clip);
                right -= 12;
            }
            const float room = right - (end_x + 8);
            // A file without a folder part needs no second text, and 20 px or less is too narrow
            // for a useful one.
            if (folder.empty() || room <= 20)
                continue;
            // The cut goes in the middle, which keeps both the outermost and the innermost folder
            // readable.
            const std::string shown =
                ellipsize_to_width(fonts, folder, EllipsisPlace::Middle, small, room);
            draw_text_with_matches(canvas, theme, end_x + 8, rect, shown,
                                   shown == folder ? folder_marks : std::vector<std::size_t>{},
                                   small, clip, theme.text_dim);
        }
    }

    // Paints the symbols with their icon and name on the left and the kind's name at the right
    // edge. In a flat list the symbol's detail fills the gap; in a hierarchical one the depth
    // shows as indent instead.
    void symbol_rows(std::size_t first, std::size_t end)
    {
        // Indexed by the numeric value of the symbol's kind, so the order must follow that enum. A
        // value above 6 is limited to the last entry when the label is chosen.
        static constexpr std::array<const char*, 7> kind_ids = {
            "editor-symbol-function", "editor-symbol-method",   "editor-symbol-type",
            "editor-symbol-module",   "editor-symbol-variable", "editor-symbol-heading",
            "editor-symbol-section"};
        const PickerSymbols& symbols = picker.symbols;
        for (std::size_t row = first; row < end; ++row) {
            const std::uint64_t item = picker.items[row];
            if (item >= symbols.symbols.size())
                continue;
            const editor::OutlineSymbol& symbol = symbols.symbols[item];
            const auto kind = static_cast<std::uint8_t>(symbol.kind);
            const Rect rect = row_rect(row);
            const Rect clip = clip_of(rect);
            hover(row, rect);
            // Each level moves the row 16 px to the right, up to a third of its width, so deep
            // nesting cannot push the name off the row. In a row 560 px wide, depth 3 gives 48 px
            // and depth 12 would give 192 but stops at about 187.
            const float indent =
                symbols.hierarchical
                    ? std::min(rect.width / 3, 16 * static_cast<float>(symbol.depth))
                    : 0;
            const std::uint8_t glyph = symbol_glyph(kind);
            draw_symbol_kind_icon(canvas, glyph, clip, symbol_colour(theme, glyph),
                                  rect.x + 14 + indent, rect.y + rect.height / 2 - 7.5F);
            const std::string kind_label = message(kind_ids[std::min<std::size_t>(kind, 6)]);
            const float kind_x = rect.right() - 14 - width(kind_label, small);
            draw_label_centered(canvas, kind_x, rect, kind_label, theme.text_dim, small, clip);
            const float name_x = rect.x + 40 + indent;
            // The kind label is placed first because the name may only reach to 16 px before it.
            const std::string name = ellipsize_to_width(fonts, symbol.name, EllipsisPlace::End,
                                                        size, kind_x - name_x - 16);
            const float end_x =
                draw_label_centered(canvas, name_x, rect, name, theme.text, size, clip);
            const float room = kind_x - 16 - (end_x + 8);
            if (symbols.hierarchical || !symbol.detail || room <= 20)
                continue;
            draw_label_centered(
                canvas, end_x + 8, rect,
                ellipsize_to_width(fonts, *symbol.detail, EllipsisPlace::End, small, room),
                theme.text_dim, small, clip);
        }
    }

    // Describes the jump that Enter would make, or how to type one while nothing has been parsed.
    // A range is tested first, since its start alone would pass for a plain line; next comes a
    // line counted from the end, then a line with a column.
    std::string go_to_text() const
    {
        if (!picker.go_to)
            return message("workspace-picker-goto-hint");
        const editor::PositionSpec& spec = *picker.go_to;
        // Drops the minus sign: line -3 reads as 3 in a message that says it counts from the end.
        const auto digits = [](std::int64_t n) {
            return std::to_string(n < 0 ? -n : n);
        };
        const auto place = [&](const editor::LinePosition& at) {
            if (at.column)
                return message(
                    "workspace-picker-place-line-column",
                    {{"line", digits(at.line)}, {"column", digits(std::int64_t(*at.column))}});
            return message("workspace-picker-place-line", {{"line", digits(at.line)}});
        };
        if (spec.end)
            return message("workspace-picker-goto-range",
                           {{"start", place(spec.start)}, {"end", place(*spec.end)}});
        if (spec.start.line < 0)
            return message("workspace-picker-goto-last-line", {{"line", digits(spec.start.line)}});
        if (spec.start.column)
            return message("workspace-picker-goto-line-column",
                           {{"line", digits(spec.start.line)},
                            {"column", digits(std::int64_t(*spec.start.column))}});
        return message("workspace-picker-goto-line", {{"line", digits(spec.start.line)}});
    }

    /// The text of an empty list.
    std::string empty_text() const
    {
        switch (mode) {
        case PickerMode::Commands:
            return message("workspace-picker-no-matching-commands");
        case PickerMode::Symbols:
            // The causes that keep the list from being built come before the plain empty one, so
            // the user gets the specific reason. Only when symbols exist is the query to blame.
            if (picker.symbols.no_document)
                return message("workspace-no-open-file");
            if (picker.symbols.too_large)
                return message("workspace-picker-symbols-too-large");
            if (picker.symbols.symbols.empty())
                return message("workspace-picker-no-symbols");
            return message("workspace-picker-no-matching-symbols");
        case PickerMode::GoToLine:
            return go_to_text();
        case PickerMode::Files:
            break;
        }
        // Recent files do not depend on a workspace, so they are answered before the workspace
        // checks below.
        if (picker.kind == PickerKind::RecentFiles)
            return message(picker.files && !picker.files->entries.empty()
                               ? "workspace-picker-no-matching-recent-files"
                               : "workspace-picker-no-recent-files");
        // A query made only of digits and position signs, such as "12:5", is treated as a jump and
        // not as a failed file search. With "main:5" the letters rule this out and the message is
        // about files.
        if (picker.go_to && picker.files && !picker.files->entries.empty() &&
            std::string_view(picker.query.text).find_first_not_of(" :0123456789,-") ==
                std::string_view::npos)
            return go_to_text();
        if (!window.docs.workspace)
            return message("workspace-picker-no-folder");
        // From here the order matters: no index means the listing has not arrived, a failed one is
        // reported before an empty one, and the last message is left for a query that matched
        // nothing.
        if (!picker.files)
            return message("workspace-picker-indexing");
        if (picker.files->failed)
            return message("workspace-picker-unlisted");
        if (picker.files->entries.empty())
            return message("workspace-picker-folder-empty");
        return message("workspace-picker-no-matching-files");
    }

    // The count at the right of the query row. It is empty when there is no workspace or no index
    // yet, and `paint` then draws no label.
    std::string header_text() const
    {
        const auto count = static_cast<std::int64_t>(picker.items.size());
        switch (mode) {
        case PickerMode::Commands:
            return message("workspace-picker-commands", {{"count", count}});
        case PickerMode::Symbols:
            return message("workspace-picker-symbols", {{"count", count}});
        case PickerMode::GoToLine: {
            // Going to a line shows how many lines the active document has, or 0 when no tab is
            // active.
            const auto active = active_tab_index(window);
            const std::int64_t lines = active ? static_cast<std::int64_t>(core::text_len_lines(
                                                    window.docs.docs[*active].text))
                                              : 0;
            return message("workspace-goto-total", {{"count", lines}});
        }
        case PickerMode::Files:
            break;
        }
        if (!window.docs.workspace || !picker.files)
            return {};
        const auto total = static_cast<std::int64_t>(picker.files->entries.size());
        // Matched and total counts appear together only when the path part of the query really
        // filters; otherwise the total alone is shown.
        if (!picker_fold_query(editor::parse_goto_query(picker.query.text).path).empty())
            return message("workspace-picker-files-matched",
                           {{"matched", count}, {"total", total}});
        return message("workspace-picker-files", {{"count", total}});
    }

    void footer()
    {
        const Rect& box = layout.footer;
        // A footer under 12 px is left out altogether, its divider included.
        if (box.height < 12)
            return;
        fill_rounded(canvas, {box.x + 1, box.y, std::max(box.width - 2, 0.0F), 1},
                     subtle_border(theme), 0, box);
        const std::array<std::pair<const char*, const char*>, 3> hints = {
            std::pair{"\u2191\u2193", "workspace-picker-hint-select"},
            std::pair{"\u21a9", mode == PickerMode::Commands ? "workspace-picker-hint-run"
                                                             : "workspace-picker-hint-open"},
            std::pair{"Esc", "workspace-picker-hint-close"}};
        float x = box.x + 14;
        for (const auto& [keys, id] : hints) {
            const std::string label = message(id);
            const float cap_width = width(keys, small) + 10;
            const float label_x = x + cap_width + 5;
            // Cap and label are measured before either is drawn, so a hint is shown whole or not
            // at all. The first one that does not fit ends the row, which drops hints from the
            // right.
            if (label_x + width(label, small) > box.right() - 10)
                break;
            paint_keycap(keys, x, cap_width, box, box);
            x = draw_label_centered(canvas, label_x, box, label, theme.text_dim, small, box) + 14;
        }
    }

    // Later shapes cover earlier ones, so the background comes first and the scrollbar last. The
    // query row and the footer are painted even when the list is empty.
    void paint()
    {
        const Rect& rect = window.layout.picker;
        paint_floating_panel(canvas, theme, rect, 10);
        fill_rounded(canvas, rect, theme.popup, 10);
        const Rect& query = layout.query;
        draw_icon(canvas, k_icon_search, theme.text_dim, query, query.x + 19.5F,
                  query.y + query.height / 2 - 0.5F, 13.354837F, 0, 1.5F);
        const std::string header = header_text();
        const float header_x = query.right() - 14 - width(header, small);
        if (!header.empty())
            draw_label_centered(canvas, header_x, query, header, theme.text_dim, small, query);
        // The field takes the query row's width less 140 px, or less when the count needs the
        // room. In a row of 560 px a count 60 px wide leaves 434, so the limit of 420 applies; one
        // of 100 px leaves 394. It never falls below 0.
        const float field_width =
            std::max(std::min(query.width - 140, (header_x - 12) - (query.x + 40)), 0.0F);
        paint_window_text_field(window, canvas, {query.x + 40, query.y, field_width, query.height},
                                picker.query,
                                message(picker.kind == PickerKind::RecentFiles
                                            ? "workspace-picker-recent-files-placeholder"
                                            : "workspace-picker-placeholder"),
                                window.focus == FocusArea::PickerQuery);
        // The divider lies just below the query row, hence the clip to the whole panel. A panel of
        // 36 px or less has no list to divide off.
        if (rect.height > 36)
            fill_rounded(canvas, {query.x + 1, query.bottom(), query.width - 2, 1},
                         subtle_border(theme), 0, rect);
        footer();

        if (picker.items.empty()) {
            list_message(empty_text());
            return;
        }
        // Drawn before headers and rows so that it lies beneath their text.
        selection();
        group_headers();
        // Only rows from `first` up to but not including `end` are painted, so the cost of a frame
        // depends on the list's height and not on the number of items.
        const auto [first, end] = picker_visible_range(layout, picker.items.size(), picker.scroll);
        switch (mode) {
        case PickerMode::Commands:
            command_rows(first, end);
            break;
        case PickerMode::Symbols:
            symbol_rows(first, end);
            break;
        case PickerMode::Files:
        case PickerMode::GoToLine:
            file_rows(first, end);
            break;
        }
        // The content height includes the group headers; a plain row count would give the wrong
        // thumb size in a grouped list.
        paint_scrollbar(canvas, theme, window.frame.scrollbar_fades, window.frame.animation,
                        k_picker_scrollbar, 0, layout.list, picker.scroll,
                        picker_content_height(layout, picker.items.size()),
                        rect_contains(layout.list, window.frame.pointer.x, window.frame.pointer.y));
    }
};

} // namespace

float draw_text_with_matches(vorn::render::Canvas& canvas, const Theme& theme, float x,
                             const Rect& row, std::string_view text,
                             std::span<const std::size_t> positions, float size, const Rect& clip,
                             const Rgba& colour)
{
    // Without matches the text is drawn in a single call, which also spares the walk below.
    if (positions.empty())
        return draw_label_centered(canvas, x, row, text, colour, size, clip);
    std::size_t index = 0;
    std::size_t run_start = 0;
    // Starting with the state of character 0 means the first character never counts as a change,
    // so no empty run is drawn.
    bool run_marked = std::binary_search(positions.begin(), positions.end(), std::size_t{0});
    // Collects neighbouring characters of the same colour into runs. For "main.rs" with positions
    // 0 and 1 it draws "ma" in the accent colour and then "in.rs" in `colour`. `pos` and `at`
    // count bytes while `index` counts characters, so an accented letter of two bytes still moves
    // `index` by one. Positions must be sorted for the binary search; those past the end of the
    // text have no effect.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        (void)core::utf8_decode(text, pos);
        const bool marked = std::binary_search(positions.begin(), positions.end(), index);
        if (marked != run_marked) {
            // Each run begins where the one before it ended, so `x` has to be carried along.
            x = draw_label_centered(canvas, x, row, text.substr(run_start, at - run_start),
                                    run_marked ? theme.accent : colour, size, clip);
            run_start = at;
            run_marked = marked;
        }
        ++index;
    }
    // The last run has no change after it to trigger its drawing. With an empty text this draws an
    // empty run.
    return draw_label_centered(canvas, x, row, text.substr(run_start),
                               run_marked ? theme.accent : colour, size, clip);
}

void paint_overlay_picker(WindowState& window, vorn::render::Canvas& canvas)
{
    const bool shown = window.picker.has_value() && rect_has_area(window.layout.picker);
    // Called when the picker is closed as well, so that the slot learns of the change. It must
    // come before the early return below.
    overlay_anim_set(window, k_picker_slot, shown);
    const OverlaySlot& slot = window.frame.overlays[k_picker_slot];
    // Asks for another frame until the transition is over; without it the animation would stop at
    // the first frame when no other event arrives.
    if (slot.transition && !transition_finished(window.frame.animation, *slot.transition))
        window.redraw = true;
    if (!shown || canvas.font_system == nullptr)
        return;
    OverlayPicker& picker = *window.picker;
    const float opacity = canvas.opacity;
    // Scales the caller's opacity instead of replacing it, so the picker fades in step with
    // whatever it is drawn into.
    if (slot.transition)
        canvas.opacity = opacity * transition_progress(window.frame.animation, *slot.transition);
    // Built only after the checks above, since it dereferences the picker and the font system. A
    // window that reports no mode is painted as a file list.
    Painter painter{window,
                    canvas,
                    *canvas.font_system,
                    *window.theme,
                    picker,
                    picker_layout(picker, window.layout.picker),
                    picker_mode(window).value_or(PickerMode::Files),
                    window.frame.ui_font_size,
                    small_ui_font_size(window.frame)};
    painter.paint();
    // Restored before anything else uses the canvas, or the picker's fade would carry over to it.
    canvas.opacity = opacity;
    overlay_snapshot(window, canvas, k_picker_slot, window.layout.picker);
}

} // namespace quorv::app
