/*
 * Finds merge-conflict blocks in a text, paints them and replaces one with the side that was
 * chosen. A scan walks the lines once and yields regions in text order, and a cache keyed by
 * document and version spares that scan while edits are known to have added no opening marker.
 * Painting combines the regions with the laid-out lines: one pass tints the content lines, another
 * covers the marker lines with bars and records the buttons' rectangles. Accepting checks the
 * markers against the current text again, since line numbers from an earlier scan may no longer
 * fit.
 */
#include "quorv-editor/view/conflict_blocks.h"

#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-editor/document/change_record.h"
#include "quorv-editor/view/line_painter.h"
#include "vorn-render/draw/canvas.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorv::editor {

namespace {

enum class Marker : std::uint8_t {
    None,
    Start,
    Base,
    Separator,
    End,
};

std::string_view without_ending(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// Seven marker chars, then the end of the line or a space and a label ("=======" takes none).
Marker marker_of(std::string_view line, std::string* label)
{
    // The label is written just for a start, base or end marker, so on other lines the caller's
    // string keeps its old value. It may be null when only the kind is wanted.
    line = without_ending(line);
    if (line.size() < 7)
        return Marker::None;
    const char c = line[0];
    if (line.substr(0, 7) != std::string(7, c))
        return Marker::None;
    // Eight or more "=" are no separator, so longer underlines are left alone.
    if (c == '=')
        return line.size() == 7 ? Marker::Separator : Marker::None;
    if (line.size() > 7 && line[7] != ' ')
        return Marker::None;
    const Marker marker = c == '<'   ? Marker::Start
                          : c == '|' ? Marker::Base
                          : c == '>' ? Marker::End
                                     : Marker::None;
    // "<<<<<<< main" gives "main", from byte 8 on; a marker with just a space after it gives an
    // empty label.
    if (label != nullptr && marker != Marker::None)
        *label = std::string(line.size() > 8 ? line.substr(8) : std::string_view());
    return marker;
}

// Whether the rope holds `needle` anywhere, also across chunk seams, without copying it.
bool rope_contains(const core::Rope& rope, std::string_view needle)
{
    core::RopeChunks chunks = rope.chunks();
    std::string seam;
    while (const std::optional<std::string_view> chunk = chunks.next()) {
        // The seam holds the end of the chunk before plus the start of this one, at most
        // needle.size() - 1 bytes of each. For seven "<" that is six, so "<<<" at the end of one
        // chunk and "<<<<" at the start of the next are found together.
        seam.append(chunk->substr(0, needle.size() - 1));
        // memmem skips ahead; a find for the first char stops at every '<' of a template.
        if (seam.find(needle) != std::string::npos ||
            memmem(chunk->data(), chunk->size(), needle.data(), needle.size()) != nullptr)
            return true;
        seam.assign(chunk->substr(chunk->size() - std::min(chunk->size(), needle.size() - 1)));
    }
    return false;
}

constexpr std::string_view k_start_marker = "<<<<<<<";

// Also the guard for find_rope: the functions here that scan the rope dereference its result after
// this has returned true.
bool text_scannable(const core::DocText& text)
{
    return text.is_rope() && core::text_len_chars(text).value() <= k_conflict_scan_limit;
}

/// A text that held no block opening still holds none: its changes since `earlier` are known
/// and wrote none (a run of seven '<' that is new reaches into what changed).
bool still_without_markers(const Document& doc, std::uint64_t earlier)
{
    if (!text_scannable(doc.text))
        return false;
    const std::optional<core::ChangeSpan> span = doc_changed_span(doc, earlier);
    // Without a known span the answer must be no, which makes the caller scan in full.
    if (!span)
        return false;
    const core::Rope& rope = *doc.text.find_rope();
    // Six bytes on each side are enough, as a new run of seven must touch the changed place.
    // Deleting the "x" in "<<<x<<<<" leaves the empty span 3..3; the window from 0 to 7 then shows
    // the run that the deletion joined.
    const std::uint64_t reach = k_start_marker.size() - 1;
    const std::uint64_t from = span->new_start - std::min(span->new_start, reach);
    const std::uint64_t to =
        std::min<std::uint64_t>(span->new_end + reach, rope.len_bytes().value());
    const std::string around = core::text_slice_to_string(
        doc.text, rope.byte_to_char(ByteOffset(from)), rope.byte_to_char(ByteOffset(to)));
    return around.find(k_start_marker) == std::string::npos;
}

std::string line_string(const core::DocText& text, std::uint64_t line)
{
    return core::text_line(text, LineIndex(line)).to_string();
}

struct ChangeColours {
    Colour tint;
    Colour label;
};

Colour with_alpha(Colour colour, float alpha)
{
    colour.a = alpha;
    return colour;
}

// The same hue at two strengths: 0.10 for content lines, 0.30 for the marker bars.
ChangeColours change_colours(const Colour& marker)
{
    return {with_alpha(marker, 0.10F), with_alpha(marker, 0.30F)};
}

// Null when the line is not among the laid-out ones. The pointer leads into the caller's layouts
// and lives as long as they do.
const LineLayout* layout_of(std::span<const LineLayout> layouts, std::uint64_t line)
{
    const auto it = std::find_if(layouts.begin(), layouts.end(),
                                 [&](const LineLayout& layout) { return layout.line == line; });
    return it == layouts.end() ? nullptr : &*it;
}

// Covers all rows of a wrapped line: three rows at a line height of 20 give 60. A count of 0 is
// taken as one row.
LogicalRect line_rect(const EditorPaintContext& context, const LineLayout& layout)
{
    const LogicalRect& text = context.rects.text;
    return {text.x, layout.top, text.w,
            static_cast<float>(std::max<std::uint64_t>(layout.row_count, 1)) *
                context.metrics->line_height};
}

void fill(const EditorPaintContext& context, const LogicalRect& rect, const Colour& colour)
{
    vorn::render::canvas_fill_rounded_rect(*context.canvas, rect, {0, 0, 0, 0}, colour,
                                           context.rects.text, vorn::render::OverWall::No);
}

// Holds a reference to the paint context, so it must not outlive it. Measuring and drawing share
// one font, which lets the caller place the next item where the text ends.
struct BarPainter {
    const EditorPaintContext& context;
    vorn::render::FontSpec font;
    float top = 0;
    float baseline = 0;

    float measure(const std::string& text) const
    {
        return vorn::render::text_measure_width(*context.canvas->font_system, font, text);
    }
    void draw(const std::string& text, float x, const Colour& colour) const
    {
        vorn::render::canvas_draw_text_range(*context.canvas, font, text, 0, text.size(), x,
                                             baseline, colour, context.rects.text);
    }
    // A bar's title: the side's name and the marker's label joined by a middle dot. Returns the
    // x where the title ends.
    float title(const std::string& side, const std::string& label) const
    {
        const std::string text = label.empty() ? side : side + " \u00B7 " + label;
        const float x = context.rects.text.x + 8;
        draw(text, x, context.colours->text);
        return x + measure(text);
    }
};

} // namespace

bool is_conflict_marker_line(std::string_view line)
{
    return marker_of(line, nullptr) != Marker::None;
}

std::vector<ConflictRegion> find_conflict_regions(const core::DocText& text)
{
    std::vector<ConflictRegion> regions;
    if (!text_scannable(text))
        return regions;
    // Every block opens with seven '<': most texts have none, and this runs after each edit.
    if (!rope_contains(*text.find_rope(), k_start_marker))
        return regions;
    const std::string whole =
        core::text_slice_to_string(text, CharIndex(0), core::text_len_chars(text));
    std::optional<ConflictRegion> open;
    // The scan's state: open holds the block begun last, and separated tells whether its "======="
    // has been seen. Markers that do not fit this state are read as content.
    bool separated = false;
    std::uint64_t line = 0;
    // The bound includes whole.size() so that the empty line after a final "\n" is visited too;
    // the break below ends the loop on the last line.
    for (std::size_t pos = 0; pos <= whole.size(); ++line) {
        const std::size_t eol = whole.find('\n', pos);
        const std::size_t end = eol == std::string::npos ? whole.size() : eol + 1;
        std::string label;
        const Marker marker = marker_of(std::string_view(whole).substr(pos, end - pos), &label);
        pos = end;
        if (marker == Marker::Start) {
            // A start inside an open block begins a new one: the old one never closed.
            open = ConflictRegion{std::nullopt, std::move(label), {}, line, 0, 0};
            separated = false;
        } else if (open && marker == Marker::Base && !separated && !open->base_line) {
            open->base_line = line;
        } else if (open && marker == Marker::Separator && !separated) {
            // Just the first separator counts; a later "=======" before the end marker is part of
            // the incoming side.
            open->separator_line = line;
            separated = true;
        } else if (open && marker == Marker::End && separated) {
            open->incoming_label = std::move(label);
            open->end_line = line;
            // Blocks are stored when they close, in rising line order and without overlap, which
            // the binary search in paint_conflict_backgrounds depends on.
            regions.push_back(std::move(*open));
            open.reset();
        }
        if (eol == std::string::npos)
            break;
    }
    return regions;
}

std::shared_ptr<const std::vector<ConflictRegion>> doc_conflict_regions(ConflictCache& cache,
                                                                        const Document& doc)
{
    if (cache.valid && cache.doc_id == doc.id && cache.version == doc.version)
        return cache.regions;
    // Read before the cache takes on the new document, or it would always be true.
    const bool seen = cache.valid && cache.doc_id == doc.id;
    cache.doc_id = doc.id;
    cache.valid = true;
    const std::uint64_t earlier = std::exchange(cache.version, doc.version);
    // Clean means the cached list is empty, so it still holds for the new version. For another
    // document the earlier version is meaningless, and seen keeps it from being used.
    if (seen && cache.clean && still_without_markers(doc, earlier))
        return cache.regions;
    cache.clean = text_scannable(doc.text) && !rope_contains(*doc.text.find_rope(), k_start_marker);
    // A new list replaces the old one instead of changing it, so a caller that holds the earlier
    // pointer keeps a consistent list.
    cache.regions = std::make_shared<const std::vector<ConflictRegion>>(
        cache.clean ? std::vector<ConflictRegion>{} : find_conflict_regions(doc.text));
    return cache.regions;
}

// The change the navigator stands on: its new lines tinted, or for a removal a bar where the
// lines were.
void paint_selected_hunk(const EditorPaintContext& context, std::span<const LineLayout> layouts)
{
    const EditorPaneView& pane = *context.pane;
    if (!pane.selected_hunk || *pane.selected_hunk >= pane.hunks.size() || layouts.empty())
        return;
    const core::DiffHunk& hunk = pane.hunks[*pane.selected_hunk];
    const EditorColours& colours = *context.colours;
    // An empty old range means lines were added, an empty new range that lines were removed;
    // otherwise they were changed.
    const Colour& marker = hunk.old_start == hunk.old_end   ? colours.change_added
                           : hunk.new_start == hunk.new_end ? colours.change_deleted
                                                            : colours.change_modified;
    const ChangeColours set = change_colours(marker);
    if (hunk.new_start < hunk.new_end) {
        const Colour fill_colour = with_alpha(set.tint, set.tint.a * 0.6F);
        for (const LineLayout& layout : layouts) {
            if (layout.line >= hunk.new_start && layout.line < hunk.new_end)
                fill(context, line_rect(context, layout), fill_colour);
        }
        return;
    }
    // The bar sits on the top of the line after the removed ones, or under the last line when
    // the removal was at the end.
    float y = 0;
    // The check keeps new_start - 1 from wrapping when the removal was at the top.
    const LineLayout* above = hunk.new_start > 0 ? layout_of(layouts, hunk.new_start - 1) : nullptr;
    if (const LineLayout* below = layout_of(layouts, hunk.new_start)) {
        y = below->top;
    } else if (above != nullptr) {
        const LogicalRect rect = line_rect(context, *above);
        y = rect.y + rect.h;
    } else {
        return;
    }
    fill(context, {context.rects.text.x, y - 1, context.rects.text.w, 2}, with_alpha(marker, 0.8F));
}

void paint_conflict_backgrounds(const EditorPaintContext& context,
                                std::span<const LineLayout> layouts,
                                std::span<const ConflictRegion> regions)
{
    // Painted first, so the conflict tints go over it.
    paint_selected_hunk(context, layouts);
    const EditorColours& colours = *context.colours;
    for (const LineLayout& layout : layouts) {
        const auto it = std::upper_bound(
            regions.begin(), regions.end(), layout.line,
            [](std::uint64_t line, const ConflictRegion& r) { return line < r.start_line; });
        if (it == regions.begin())
            continue;
        const ConflictRegion& r = *(it - 1);
        const std::uint64_t line = layout.line;
        if (line <= r.start_line || line >= r.end_line || line == r.separator_line ||
            line == r.base_line)
            continue;
        const std::uint64_t current_end = r.base_line.value_or(r.separator_line);
        const Colour& marker = line < current_end        ? colours.change_modified
                               : line > r.separator_line ? colours.change_added
                                                         : colours.change_deleted;
        fill(context, line_rect(context, layout), change_colours(marker).tint);
    }
}

void paint_conflict_markers(const EditorPaintContext& context, std::span<const LineLayout> layouts,
                            std::span<const ConflictRegion> regions)
{
    if (layouts.empty() || context.canvas->font_system == nullptr)
        return;
    const EditorColours& colours = *context.colours;
    const EditorMetrics& m = *context.metrics;
    const ConflictTexts& texts = context.options->texts.conflict;
    const float h = m.line_height;
    const LogicalRect& area = context.rects.text;
    const float button_h = std::max(h - 4, 12.0F);
    // Relies on the layouts being in line order, so that the front and back ones bound the lines
    // to paint.
    const std::uint64_t first = layouts.front().line;
    const std::uint64_t last = layouts.back().line;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const ConflictRegion& r = regions[i];
        if (r.end_line < first || r.start_line > last)
            continue;
        // Fills the line and returns a painter for its text, or nothing when the line is not laid
        // out, as when a block is partly scrolled out. The translucent label colour goes over the
        // first fill.
        const auto bar = [&](std::uint64_t line, const Colour& under, const Colour* over) {
            const LineLayout* layout = layout_of(layouts, line);
            if (layout == nullptr)
                return std::optional<BarPainter>();
            fill(context, line_rect(context, *layout), under);
            if (over != nullptr)
                fill(context, line_rect(context, *layout), *over);
            return std::optional<BarPainter>(
                BarPainter{context, ui_font(m.ui_font_size), layout->top,
                           row_baseline(layout->top, h, m.ui_ascent, m.ui_descent)});
        };
        const ChangeColours current = change_colours(colours.change_modified);
        if (const std::optional<BarPainter> start =
                bar(r.start_line, colours.card, &current.label)) {
            float x = start->title(texts.side_current, r.current_label) + 14;
            struct Button {
                const std::string& label;
                ConflictAction action;
                ConflictSide side;
            };
            const Button buttons[] = {
                {texts.accept_current, ConflictAction::Accept, ConflictSide::Current},
                {texts.accept_incoming, ConflictAction::Accept, ConflictSide::Incoming},
                {texts.accept_both, ConflictAction::Accept, ConflictSide::Both},
                {texts.compare, ConflictAction::Compare, ConflictSide::Current},
            };
            for (const Button& b : buttons) {
                const LogicalRect rect{x, start->top + (h - button_h) / 2,
                                       start->measure(b.label) + 12, button_h};
                const std::optional<ConflictButton>& hovered = context.pane->hovered_conflict;
                // All three must agree: the accept buttons share one action, and each region has
                // the same set of buttons.
                if (hovered && hovered->action == b.action && hovered->side == b.side &&
                    hovered->region == i)
                    vorn::render::canvas_fill_rounded_rect(*context.canvas, rect, {6, 6, 6, 6},
                                                           colours.hover_overlay, area,
                                                           vorn::render::OverWall::No);
                start->draw(b.label, x + 6, colours.accent);
                // The recorded rectangle is cut to the text area. With an area from 0 to 300, a
                // button from 280 to 340 is recorded as 280 to 300, and one starting at 310 not at
                // all.
                const float left = std::max(rect.x, area.x);
                const float right = std::min(rect.x + rect.w, area.x + area.w);
                if (right > left)
                    context.out->conflict_buttons.push_back(
                        {{left, rect.y, right - left, rect.h}, b.action, b.side, i});
                x += rect.w + 2;
            }
            const std::string hint = std::to_string(i + 1) + " / " + std::to_string(regions.size());
            const float limit = area.x + area.w - 14;
            const float hint_w = start->measure(hint);
            // The counter is dropped unless at least 8 remain between the buttons and its left
            // end.
            if (x + 8 + hint_w <= limit)
                start->draw(hint, limit - hint_w, colours.text_muted);
        }
        if (r.base_line) {
            const ChangeColours base = change_colours(colours.change_deleted);
            if (const std::optional<BarPainter> b = bar(*r.base_line, colours.card, &base.label))
                (void)b->title(texts.side_base, {});
        }
        // The incoming side's label is read from the end marker but shown on the separator, where
        // that side begins.
        const ChangeColours incoming = change_colours(colours.change_added);
        if (const std::optional<BarPainter> s =
                bar(r.separator_line, colours.card, &incoming.label))
            (void)s->title(texts.side_incoming, r.incoming_label);
        // No title here: a line of height 2 across the middle marks the end. Rounding puts its top
        // on a whole coordinate.
        if (const std::optional<BarPainter> e = bar(r.end_line, colours.card, nullptr))
            fill(context, {area.x, std::round(e->top + h / 2 - 1), area.w, 2}, incoming.label);
    }
}

bool conflict_accept(Document& doc, const ConflictRegion& region, ConflictSide side)
{
    const core::DocText& text = doc.text;
    const std::uint64_t lines = core::text_len_lines(text);
    if (!core::doc_is_editable(doc) || !text.is_rope() || region.end_line >= lines ||
        region.start_line >= region.separator_line || region.separator_line >= region.end_line)
        return false;
    std::string label;
    const auto is = [&](std::uint64_t line, Marker marker) {
        return marker_of(line_string(text, line), &label) == marker;
    };
    // Each marker line must still be one: after an edit above the block, its old line numbers
    // would otherwise cut into other text.
    if (!is(region.start_line, Marker::Start) || !is(region.separator_line, Marker::Separator) ||
        !is(region.end_line, Marker::End) ||
        (region.base_line && !is(*region.base_line, Marker::Base)))
        return false;
    // A block that ends on the last line asks for the line after it, which does not exist; the end
    // of the text stands in.
    const auto line_start = [&](std::uint64_t line) {
        return line >= lines ? core::text_len_chars(text)
                             : core::text_line_to_char(text, LineIndex(line));
    };
    const auto slice = [&](std::uint64_t first, std::uint64_t end) {
        return first >= end ? std::string()
                            : core::text_slice_to_string(text, line_start(first), line_start(end));
    };
    // The base part between its marker and the separator is dropped, whichever side is chosen.
    const std::string ours =
        slice(region.start_line + 1, region.base_line.value_or(region.separator_line));
    const std::string theirs = slice(region.separator_line + 1, region.end_line);
    std::string kept = side == ConflictSide::Current    ? ours
                       : side == ConflictSide::Incoming ? theirs
                                                        : ours + theirs;
    const CharIndex from = line_start(region.start_line);
    const CharIndex to = line_start(region.end_line + 1);
    const std::string removed = core::text_slice_to_string(text, from, to);
    // An end marker on the last line has no line break: neither has the kept text.
    if (!removed.empty() && removed.back() != '\n') {
        const std::string_view trimmed = without_ending(kept);
        kept.resize(trimmed.size());
    }
    // text refers to doc.text, so the old and new strings are copied out before the transaction
    // changes it.
    std::vector<core::Edit> edits{core::Edit{removed, kept, from}};
    core::HistoryEntry entry =
        core::entry_from_edits(doc, std::move(edits), core::SelRange::caret(from));
    core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
    return true;
}

} // namespace quorv::editor
