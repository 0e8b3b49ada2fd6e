/*
 * Recomputes soft-wrap rows when the width or settings change, and holds the scroll position on
 * the same text. A sync notes the top line, then unwraps, keeps the layout, wraps a rope directly
 * or requests a large text's layout, and finally maps the noted line to its new row. For a large
 * text the caller runs the returned job and hands back its result, while rows near the view stand
 * in. The per-document state links these calls: a new job starts only while none is marked as
 * running.
 */
#include "quorv-editor/view/wrap_sync.h"

#include "quorv-core/editing/rows.h"
#include "quorv-core/saturating_cast.h"
#include "quorv-editor/layout/folds.h"
#include "quorv-editor/view/text_area.h"

#include <algorithm>
#include <cmath>

namespace quorv::editor {

namespace {

constexpr std::uint64_t k_provisional_lines = 256;

/// The first visible row as (line, row inside the line) and the scroll's fraction of a row.
struct TopAnchor {
    core::LineRow at;
    double fraction = 0;
};

// `scroll_top` counts rows, not pixels: 5000.5 is row 5000 with half of it scrolled away. The line
// is looked up in the current layout, so call this before replacing it.
TopAnchor top_anchor(const Document& doc)
{
    const double scroll = std::max(doc.scroll_top, 0.0);
    const double row = std::floor(scroll);
    return {core::layout_row_to_line(doc.fold_layout, saturating_cast<std::uint64_t>(row)),
            scroll - row};
}

// Call this once the new layout is installed. A row the line no longer has becomes its last one:
// row 2 of a line that now takes two rows becomes row 1.
void restore_anchor(Document& doc, const TopAnchor& anchor)
{
    const core::FoldLayout& layout = doc.fold_layout;
    const std::uint64_t rows = core::line_row_count_with_virtuals(layout, anchor.at.line);
    const std::uint64_t row = core::layout_rows_before_line(layout, anchor.at.line) +
                              std::min(anchor.at.row, rows == 0 ? 0 : rows - 1);
    doc.scroll_top = static_cast<double>(row) + anchor.fraction;
    // The last row may sit at the top, but no further: with 100 rows, 99.25 becomes 99.
    const double last = static_cast<double>(core::doc_layout_row_count(doc) - 1);
    doc.scroll_top = std::clamp(doc.scroll_top, 0.0, std::max(last, 0.0));
}

// Whether the document's text is shown as text that may wrap: no placeholder, preview,
// special view or aligned columns.
bool wrappable(Document& doc, std::uint64_t tab_width)
{
    // A table view counts as wrappable text only in live mode, and even then not while it has a
    // column layout.
    return !doc.unsupported && !doc.image_preview && !doc.previewing && !doc.log_view &&
           !doc.diff_view && !doc.hex_view && !doc.output_view && !doc.terminal_tab &&
           (!doc.table_view || doc.live_mode) && editor_csv_layout(doc, tab_width) == nullptr;
}

void install_rows(core::FoldLayout& layout, WrapRows rows, std::uint64_t width,
                  std::uint64_t tab_width, bool provisional)
{
    core::WrapLayout wrap;
    wrap.wrap_width = width;
    wrap.tab_width = tab_width;
    wrap.lines.reserve(rows.rows.size());
    for (const auto& [line, extra] : rows.rows)
        wrap.lines.push_back({line, extra});
    wrap.checkpoints = std::move(rows.breaks);
    layout.wrap = std::move(wrap);
    // The rebuild works from the layout, so the new wrap must already be stored in it.
    core::fold_index_rebuild(layout);
    layout.wrap_pending = provisional;
}

// Rows of the lines from the top line on, up to 256 lines or twice the visible rows, as the
// layout until the whole one arrives. Lines above keep one row each, so the top line's first
// row stays where it was.
void install_provisional(Document& doc, const WrapRequest& request, const WrapSyncInput& input)
{
    const std::uint64_t lines = core::text_len_lines(doc.text);
    // Reads the layout still in place, so it has to come before the install below.
    const std::uint64_t first = doc_row_to_line(
        doc, saturating_cast<std::uint64_t>(std::floor(std::max(doc.scroll_top, 0.0))));
    const std::uint64_t visible = std::max<std::uint64_t>(
        1, saturating_cast<std::uint64_t>(std::floor(input.text_height / input.line_height)));
    const std::uint64_t end = std::min(lines, first + k_provisional_lines);
    const WrapParams params{std::nullopt, &doc.long_lines, core::doc_find_inline_hints(doc)};
    WrapRows rows =
        text_wrap_rows_range(doc.text, first, end, request.width, request.tab_width, params);
    // Only as many lines as fill twice the view.
    std::uint64_t produced = 0;
    std::uint64_t line = first;
    std::size_t kept = 0;
    // `rows.rows` lists extra rows by ascending line, and a line missing from it counts as one
    // row. With 20 visible rows and three rows per line, the loop stops after 14 lines, at 42
    // rows.
    for (; line < end && produced < 2 * visible; ++line) {
        std::uint64_t extra = 0;
        if (kept < rows.rows.size() && rows.rows[kept].first == line)
            extra = rows.rows[kept++].second;
        produced += 1 + extra;
    }
    // Entries and breaks from `line` on are both dropped, so the two lists end at the same line.
    rows.rows.resize(kept);
    std::erase_if(rows.breaks, [&](const core::WrapCheckpoints& c) { return c.line >= line; });
    install_rows(doc.fold_layout, std::move(rows), request.width, request.tab_width, true);
}

} // namespace

std::uint64_t wrap_width_columns(float text_width, float char_width, bool line_numbers)
{
    if (char_width <= 0)
        return 10;
    const float pad = line_numbers ? 8 : 2;
    // 812 pixels with line numbers and 8-pixel columns give 792 / 8 = 99. A very narrow area makes
    // this negative, hence the clamp to 0 before the unsigned cast.
    const double columns = std::floor((text_width - pad - 12) / char_width);
    return std::max<std::uint64_t>(10, saturating_cast<std::uint64_t>(std::max(columns, 0.0)));
}

WrapSyncStep editor_sync_wrap(Document& doc, DocWrapSync& state, const WrapSyncInput& input)
{
    WrapSyncStep step;
    core::FoldLayout& layout = doc.fold_layout;
    // A copy, because the steps below replace the layout that the final comparison needs.
    const std::optional<core::WrapLayout> before = layout.wrap;
    const std::uint64_t width =
        input.resizing && layout.wrap
            ? layout.wrap->wrap_width
            : wrap_width_columns(input.text_width, input.char_width, input.line_numbers);
    // Taken before any layout change; afterwards the same scroll value could point at another
    // line.
    const TopAnchor anchor = top_anchor(doc);
    const bool rope = doc.text.is_rope();

    // A wrapped rope is laid out again here at its present width, since the checks below compare
    // only width and tab size and would keep the old rows.
    if (input.whole_lines != doc.long_lines.all_long) {
        doc.long_lines.all_long = input.whole_lines;
        doc.long_lines.clear_entries();
        if (rope && layout.wrap)
            doc_install_wrap_layout(layout, doc.text,
                                    std::pair{layout.wrap->wrap_width, layout.wrap->tab_width},
                                    doc.long_lines, core::doc_find_inline_hints(doc));
    }
    const WrapRequest wanted{width, input.tab_width, doc.version};
    // A job already running isn't stopped; with the request cleared, its result is refused when it
    // arrives.
    if (!input.word_wrap || !wrappable(doc, input.tab_width)) {
        state.request.reset();
        state.provisional.reset();
        if (layout.wrap)
            doc_install_wrap_layout(layout, doc.text, std::nullopt, doc.long_lines,
                                    core::doc_find_inline_hints(doc));
    } else if (layout.wrap && !layout.wrap_pending && layout.wrap->wrap_width == width &&
               layout.wrap->tab_width == input.tab_width) {
        state.request.reset();
    } else if (rope) {
        doc_install_wrap_layout(layout, doc.text, std::pair{width, input.tab_width}, doc.long_lines,
                                core::doc_find_inline_hints(doc));
        state.request.reset();
    } else {
        state.request = wanted;
    }

    if (state.request && !rope) {
        // One job per document at a time. If the width changes meanwhile, only the request is
        // updated; the old result is then refused and the next sync starts a job for the new
        // width.
        if (!state.running) {
            state.running = state.request;
            step.job = LargeWrapJob{*doc.text.find_large(), width, input.tab_width, doc.version};
        }
        // A whole layout for other parameters stays until the job's result replaces it.
        if (!layout.wrap || (layout.wrap_pending && state.provisional != state.request)) {
            install_provisional(doc, *state.request, input);
            // Remembering the parameters keeps later syncs from wrapping the same rows again while
            // the job runs.
            state.provisional = state.request;
        }
    }

    // The first test settles whether just one layout exists, so when `before` is set in the
    // second, `layout.wrap` can be read too.
    const bool changed = before.has_value() != layout.wrap.has_value() ||
                         (before && (before->wrap_width != layout.wrap->wrap_width ||
                                     before->tab_width != layout.wrap->tab_width ||
                                     before->lines != layout.wrap->lines));
    if (changed || input.resizing) {
        restore_anchor(doc, anchor);
        if (layout.wrap)
            doc.scroll_x = 0;
    }
    step.rows_changed = changed;
    return step;
}

bool wrap_apply_result(Document& doc, DocWrapSync& state, LargeWrapResult result)
{
    // Cleared before the checks, because a refused result must still let the next sync start a
    // job.
    state.running.reset();
    const WrapRequest made{result.wrap_width, result.tab_width, result.version};
    // The document's version is compared as well as the request's, since the text may have been
    // edited after the last sync.
    if (!state.request || *state.request != made || doc.version != result.version ||
        !doc.text.is_large())
        return false;
    // Read from the rows on screen now, just before the job's rows replace them.
    const TopAnchor anchor = top_anchor(doc);
    install_rows(doc.fold_layout, std::move(result.rows), made.width, made.tab_width, false);
    state.request.reset();
    state.provisional.reset();
    restore_anchor(doc, anchor);
    return true;
}

} // namespace quorv::editor
