#include "quorv-app/input/line_damage.h"

#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/panes/editor_pane.h"
#include "quorv-app/panes/panes.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/view/bracket_index.h"
#include "quorv-editor/view/caret_layers.h"
#include "quorv-editor/view/conflict_blocks.h"
#include "quorv-editor/view/line_layout.h"
#include "quorv-editor/view/line_painter.h"
#include "quorv-editor/view/text_area.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorv::app {

namespace {

/// Longer visible lines keep the whole repaint: the view may show them cut or windowed.
constexpr std::uint64_t k_line_chars_limit = 1000;

/// How far beyond the caret's row the row repaint reaches: the caret, underlines and bracket
/// strokes sit on the row's edges.
constexpr float k_row_margin = 2;

/// The tab width the view uses for indent columns.
constexpr std::uint64_t k_default_tab_width = 4;

editor::Document* active_document(WindowState& window)
{
    if (!window.docs.active || *window.docs.active >= window.docs.docs.size())
        return nullptr;
    return &window.docs.docs[*window.docs.active];
}

const EditorPaneRecord* find_pane_record(const WindowState& window, std::uint32_t pane)
{
    for (const EditorPaneRecord& record : window.frame.editor_panes) {
        if (record.pane == pane)
            return &record;
    }
    return nullptr;
}

std::optional<PaneRect> active_pane_rect(const WindowState& window)
{
    for (const PaneRect& rect : pane_rects(window)) {
        if (rect.id == window.docs.current_pane)
            return rect;
    }
    return std::nullopt;
}

/// The lines [first, end) without their endings, as the view reads them; false when one of them
/// is too long to compare.
bool read_lines(const editor::Document& doc, std::uint64_t first, std::uint64_t end,
                std::vector<std::string>& out)
{
    constexpr std::uint64_t k_byte_cap = 4 * k_line_chars_limit + 4;
    out.clear();
    std::vector<editor::FrameLine> lines;
    editor::editor_read_lines(doc, first, end, k_byte_cap, lines);
    if (lines.size() != end - first)
        return false;
    for (editor::FrameLine& line : lines) {
        if (line.cut || (line.text.size() > k_line_chars_limit &&
                         core::utf8_char_count(line.text) > k_line_chars_limit))
            return false;
        out.push_back(std::move(line.text));
    }
    return true;
}

std::vector<char32_t> decode(std::string_view text)
{
    std::vector<char32_t> out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size())
        out.push_back(core::utf8_decode(text, at));
    return out;
}

/// Matches of the occurrence query at the caret in the visible lines, counted up to two (the
/// view boxes them from two on).
std::size_t occurrences_shown(const editor::Document& doc, std::span<const std::string> texts)
{
    const std::optional<editor::OccurrenceQuery> query = editor::occurrence_query_at_caret(doc);
    if (!query)
        return 0;
    std::size_t found = 0;
    for (const std::string& text : texts) {
        found += editor::find_occurrences(decode(text), *query, 2 - found).size();
        if (found >= 2)
            break;
    }
    return found;
}

bool is_bracket(char c)
{
    return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}

/// The leading blanks of a line, and whether nothing else follows them: what its indent
/// guides and indent column come from.
std::pair<std::string_view, bool> indentation(std::string_view text)
{
    const std::size_t end = std::min(text.find_first_not_of(" \t"), text.size());
    return {text.substr(0, end), end == text.size()};
}

/// The change from `before` to `after` adds or removes no bracket. With pair guides shown, it
/// also shifts none and leaves the line's indentation as it was: a pair's guide column follows
/// its brackets and the indent of the lines inside it.
bool change_stays_in_row(std::string_view before, std::string_view after, bool bracket_guides)
{
    if (bracket_guides && indentation(before) != indentation(after))
        return false;
    std::size_t prefix = 0;
    const std::size_t shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    // Brackets in the change pair anew; brackets after it move, and their guides with them.
    const auto touched = [&](std::string_view text) {
        const std::size_t end = bracket_guides ? text.size() : text.size() - suffix;
        return std::any_of(text.begin() + std::ptrdiff_t(prefix),
                           text.begin() + std::ptrdiff_t(end), is_bracket);
    };
    return !touched(before) && !touched(after);
}

/// The indent guides of the probe's lines as the view draws them (see `LineEditProbe`).
void read_guides(WindowState& window, const editor::Document& doc, LineEditProbe& probe)
{
    const std::uint64_t tab = editor::editor_view_tab_width(doc, window_view_options(window));
    const std::uint64_t unit = editor::editor_view_indent_unit(doc, tab);
    const std::optional<editor::IndentBlock> block =
        editor::active_indent_block(probe.texts, probe.first_line, probe.caret_line, tab, unit);
    probe.guides.clear();
    std::uint64_t indent = 0;
    for (std::uint64_t k = 0; k < probe.texts.size(); ++k) {
        indent = editor::text_indent_column(probe.texts[k], tab).value_or(indent);
        const std::uint64_t line = probe.first_line + k;
        const bool active = block && line >= block->first && line <= block->last;
        probe.guides.emplace_back(indent, active ? block->column : ~std::uint64_t{0});
    }
}

/// Whether the brackets the view marks at the caret reach beyond the caret's line.
bool caret_match_leaves_row(const editor::Document& doc, std::uint64_t caret_line)
{
    const auto match = editor::caret_bracket_match(doc, doc.selection.head);
    if (!match)
        return false;
    const auto line_of = [&](std::uint64_t at) {
        return core::text_char_to_line(doc.text, CharIndex(at)).value();
    };
    return line_of(match->first) != caret_line || line_of(match->second) != caret_line;
}

/// Every row but the caret's keeps its indent guides.
bool other_rows_keep_guides(const LineEditProbe& before, const LineEditProbe& after)
{
    const std::size_t caret = before.caret_line - before.first_line;
    for (std::size_t k = 0; k < before.guides.size(); ++k) {
        if (k != caret && before.guides[k] != after.guides[k])
            return false;
    }
    return before.guides.size() == after.guides.size();
}

/// Sticky headers follow the scopes of the top line and of the rows they cover; a line near
/// the top with a new indentation may change them. None show while the first line is on top.
bool near_sticky_headers(WindowState& window, const LineEditProbe& probe)
{
    constexpr std::uint64_t k_header_rows = 6;
    return window_view_options(window).sticky_scroll && probe.first_line > 0 &&
           probe.caret_line <= probe.first_line + k_header_rows;
}

/// The style spans of the visible lines but the caret's; false when the highlighter could not
/// bring them up to date now.
bool other_line_spans(editor::Document& doc, const LineEditProbe& probe,
                      std::vector<editor::StyleSpan>& spans, std::vector<std::uint32_t>& counts)
{
    spans.clear();
    counts.clear();
    const std::unique_ptr<editor::LineColourSource> colours = editor::highlight_cache_colours(doc);
    if (colours == nullptr || probe.texts.empty())
        return true;
    if (!colours->advance_to_line(probe.first_line + probe.texts.size() - 1))
        return false;
    for (std::uint64_t k = 0; k < probe.texts.size(); ++k) {
        const std::uint64_t line = probe.first_line + k;
        if (line == probe.caret_line)
            continue;
        const std::size_t before = spans.size();
        colours->line_spans(line, spans);
        counts.push_back(std::uint32_t(spans.size() - before));
    }
    return true;
}

/// Fills the probe's view of the document (the colour spans only with `spans`, which brings
/// the highlighter up to date); false when the view is not one this narrowing understands.
bool read_visible(WindowState& window, editor::Document& doc, LineEditProbe& probe,
                  bool spans = true)
{
    const core::SelRange& primary = doc.selection;
    if (!primary.is_caret() || !core::cursors_extra(doc).empty())
        return false;
    if (doc.fold_layout.wrap || doc.fold_layout.wrap_pending ||
        !doc.fold_layout.hidden_ranges.empty() || !doc.fold_layout.row_entries.empty())
        return false;
    if (editor::editor_csv_layout(doc, editor::doc_tab_width(doc, k_default_tab_width)) != nullptr)
        return false;
    probe.doc_id = doc.id;
    probe.version = doc.version;
    probe.line_count = core::text_len_lines(doc.text);
    probe.caret_line = core::text_char_to_line(doc.text, primary.head).value();
    probe.scroll_top = doc.scroll_top;
    probe.scroll_x = doc.scroll_x;
    probe.modified = core::doc_is_modified(doc);
    const float h = probe.row.height - 2 * k_row_margin;
    const std::optional<PaneRect> pane = active_pane_rect(window);
    if (!pane || h <= 0)
        return false;
    // The same lines the view lays out: from the snapped top row, the rows that fit and one.
    const double snapped = std::round(doc.scroll_top * h) / h;
    probe.first_line = std::uint64_t(std::max(std::floor(snapped), 0.0));
    const std::uint64_t rows = std::uint64_t(std::ceil(pane->content.height / h)) + 1;
    const std::uint64_t end = std::min(probe.first_line + rows, probe.line_count);
    if (probe.caret_line < probe.first_line || probe.caret_line >= end)
        return false;
    if (!read_lines(doc, probe.first_line, end, probe.texts))
        return false;
    read_guides(window, doc, probe);
    probe.bracket_guides = doc.carriers.find<editor::BracketIndex>() != nullptr;
    probe.match_leaves_row = caret_match_leaves_row(doc, probe.caret_line);
    return !spans || other_line_spans(doc, probe, probe.spans, probe.span_counts);
}

bool frame_settled(const WindowState& window)
{
    return !window.redraw && !window.frame.damage.whole && !window.modal &&
           window.focus == FocusArea::Editor && !window.frame.modal_open &&
           !window.frame.context_menu_open && !window.frame.editor_scroll &&
           window.frame.scroll_glides.empty() && window.input.preedit_doc.empty() &&
           !window.input.hover_card.shown && !window.editing.caret_hint;
}

void add_damage(WindowState& window, const Rect& rect)
{
    if (rect.width > 0 && rect.height > 0)
        window.frame.damage.rects.push_back(rect);
}

} // namespace

std::optional<LineEditProbe> line_edit_probe(WindowState& window)
{
    if (!frame_settled(window) || window.layout.find_bar.height > 0)
        return std::nullopt;
    editor::Document* doc = active_document(window);
    if (doc == nullptr)
        return std::nullopt;
    const EditorPaneRecord* record = find_pane_record(window, window.docs.current_pane);
    const std::optional<PaneRect> pane = active_pane_rect(window);
    if (record == nullptr || !pane || !record->output.text.caret_rect)
        return std::nullopt;
    // Another pane showing the same document changes with it: the whole frame is repainted.
    if (std::count_if(window.frame.editor_panes.begin(), window.frame.editor_panes.end(),
                      [&](const EditorPaneRecord& other) { return other.doc_id == doc->id; }) > 1)
        return std::nullopt;
    const auto& caret = *record->output.text.caret_rect;
    LineEditProbe probe;
    // The minimap stands for the whole document: its column is repainted whole, and the
    // caret's row stops where it starts. (Overview marks painted along the scrollbar would
    // belong in this column too.)
    float strip = pane->content.right();
    if (const std::optional<editor::MinimapRegion>& minimap = record->output.text.minimap)
        strip = std::clamp(minimap->layout.rect.x, pane->content.x, strip);
    probe.strip = {strip, pane->content.y, pane->content.right() - strip, pane->content.height};
    probe.row = {pane->content.x, caret.y - k_row_margin, strip - pane->content.x,
                 caret.h + 2 * k_row_margin};
    probe.top_bar = pane->top_bar;
    if (!read_visible(window, *doc, probe))
        return std::nullopt;
    if (occurrences_shown(*doc, probe.texts) >= 2)
        return std::nullopt;
    return probe;
}

void narrow_line_edit_redraw(WindowState& window, const LineEditProbe& before)
{
    // Only the redraw this event asked for can be narrowed; a frame already owed stays whole.
    if (!window.redraw || window.frame.damage.whole)
        return;
    window.redraw = false;
    const bool narrowed = [&] {
        if (window.modal || window.focus != FocusArea::Editor || window.frame.editor_scroll ||
            !window.frame.scroll_glides.empty() || window.layout.find_bar.height > 0 ||
            !window.input.preedit_doc.empty())
            return false;
        editor::Document* doc = active_document(window);
        if (doc == nullptr || doc->id != before.doc_id)
            return false;
        const std::optional<PaneRect> pane = active_pane_rect(window);
        if (!pane || !(pane->top_bar == before.top_bar))
            return false;
        LineEditProbe after;
        after.row = before.row;
        // The text is compared first: a change that leaves the row (a new indentation, a
        // bracket) needs the whole frame anyway, without bringing the colours up to date here.
        if (!read_visible(window, *doc, after, false))
            return false;
        if (after.line_count != before.line_count || after.caret_line != before.caret_line ||
            after.scroll_top != before.scroll_top || after.scroll_x != before.scroll_x ||
            after.first_line != before.first_line || after.texts.size() != before.texts.size())
            return false;
        const std::size_t caret = before.caret_line - before.first_line;
        for (std::size_t k = 0; k < after.texts.size(); ++k) {
            if (k != caret && after.texts[k] != before.texts[k])
                return false;
        }
        const std::string_view old_text = before.texts[caret];
        const std::string_view new_text = after.texts[caret];
        // A marker line opens, splits or closes a conflict block drawn across other rows.
        if (editor::is_conflict_marker_line(old_text) || editor::is_conflict_marker_line(new_text))
            return false;
        if (!change_stays_in_row(old_text, new_text, after.bracket_guides) ||
            before.match_leaves_row || after.match_leaves_row ||
            occurrences_shown(*doc, after.texts) >= 2)
            return false;
        if (indentation(old_text) != indentation(new_text) &&
            (!other_rows_keep_guides(before, after) || near_sticky_headers(window, before)))
            return false;
        if (!other_line_spans(*doc, after, after.spans, after.span_counts) ||
            after.spans != before.spans || after.span_counts != before.span_counts)
            return false;
        add_damage(window, before.row);
        add_damage(window, before.strip);
        add_damage(window, window.layout.status_strip);
        if (after.modified != before.modified)
            add_damage(window, before.top_bar);
        return true;
    }();
    if (!narrowed) {
        window.redraw = true;
        window.frame.damage.rects.clear();
    }
}

void caret_blink_redraw(WindowState& window)
{
    const EditorPaneRecord* record = find_pane_record(window, window.docs.current_pane);
    const editor::Document* doc = active_document(window);
    // A frame already owed stays whole; so does a caret the last frame did not record.
    if (window.redraw || window.frame.damage.whole || window.focus != FocusArea::Editor ||
        window.modal || doc == nullptr || record == nullptr || !record->output.text.caret_rect ||
        !core::cursors_extra(*doc).empty()) {
        mark_redraw(window);
        return;
    }
    const auto& caret = *record->output.text.caret_rect;
    add_damage(window, {caret.x - k_row_margin, caret.y - k_row_margin, caret.w + 2 * k_row_margin,
                        caret.h + 2 * k_row_margin});
}

} // namespace quorv::app
