/*
 * Finds the diagnostics under the pointer and paints them as a card next to their marked text.
 * record_diagnostic_markers rebuilds the marker list and registers a hit target per marker, whose
 * number is the marker's index; it has to run before a hover is looked up.
 * paint_hovered_diagnostic_card then gets the content from hovered_hint_source, reuses or rebuilds
 * the wrapped layout, and places the card with popup_rect_near_anchor. The rectangle it leaves in
 * the shared hint-card state is read by the next lookup.
 */
#include "quorv-app/cards/hint_card.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/cards/card_text.h"
#include "quorv-app/view/file_kind_icon.h"
#include "quorv-app/view/label.h"
#include "quorv-app/view/shapes.h"
#include "quorv-app/view/widgets.h"
#include "quorv-editor/lsp/inlay_hints.h"
#include "quorv-i18n/localization.h"
#include "vorn-render/text/font_system.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

constexpr float k_message_row = 20;
constexpr float k_secondary_row = 18;
constexpr float k_hint_max_width = 700;
constexpr std::uint8_t k_card_kind = 2;

std::string_view severity_label_id(std::uint8_t severity)
{
    // Severities here are zero-based, one less than the stored diagnostic's; 3 and anything above
    // share the hint label.
    switch (severity) {
    case 0:
        return "lsp-severity-error";
    case 1:
        return "lsp-severity-warning";
    case 2:
        return "lsp-severity-information";
    default:
        return "lsp-severity-hint";
    }
}

std::string message_line(const HintDiagnostic& diagnostic)
{
    const std::string severity =
        i18n::format_localized_message_current(severity_label_id(diagnostic.severity), {});
    // Capped before formatting, so the formatter does not receive a huge message. wrap_card_text
    // caps the formatted text once more.
    const std::string text{card_text_prefix(diagnostic.message)};
    // A message cut at the byte cap keeps its mark of the cut.
    const bool cut = text.size() < diagnostic.message.size();
    return i18n::format_localized_message_current(
        "lsp-diagnostic-message", {{"severity", severity}, {"message", cut ? text + "…" : text}});
}

/// Appends a wrapped text as rows of one kind; false once the row limit is reached.
bool add_rows(HintCardLayout& layout, vorn::render::FontSystem& fonts, std::string_view text,
              std::uint8_t kind, std::uint8_t severity, float size, float wrap_width,
              std::size_t max_rows, float& y)
{
    // Keeps the row allowance passed on below at 1 or more; the unsigned subtraction could
    // otherwise give zero or wrap around.
    if (layout.rows.size() >= max_rows)
        return false;
    const vorn::render::FontSpec font = ui_font(size);
    const MeasureText measure = [&](std::string_view piece) {
        return vorn::render::text_measure_width(fonts, font, piece);
    };
    const float row = kind == 0 ? k_message_row : k_secondary_row;
    const CardTextLines lines =
        wrap_card_text(text, wrap_width, max_rows - layout.rows.size(), measure);
    for (std::size_t i = 0; i < lines.lines.size(); ++i) {
        layout.widest = std::max(layout.widest, measure(lines.lines[i]));
        // Only a text's first row carries its severity; 255 on the others means no glyph is drawn
        // beside them.
        layout.rows.push_back(
            {kind, i == 0 ? severity : std::uint8_t(255), lines.lines[i], y, row});
        y += row;
    }
    // Also false when the text hit the byte cap with rows still free, which makes the caller stop
    // listing there.
    return !lines.cut;
}

Rect rect_of(const editor::LogicalRect& rect)
{
    return Rect{rect.x, rect.y, rect.w, rect.h};
}

const editor::Document* active_document(const WindowState& window)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    if (!index || *index >= window.docs.docs.size())
        return nullptr;
    return &window.docs.docs[*index];
}

/// The editor's area as laid out: cards stay inside it vertically.
Rect editor_bounds(const WindowState& window)
{
    return rect_has_area(window.layout.main) ? window.layout.main : window.layout.window;
}

} // namespace

HintCardLayout hint_card_layout(vorn::render::FontSystem& fonts, const HintSource& source,
                                float wrap_width, float size, float small_size,
                                std::size_t max_rows)
{
    HintCardLayout layout;
    std::uint64_t key = card_key_start;
    float y = 0;
    for (std::size_t i = 0; i < source.diagnostics.size(); ++i) {
        const HintDiagnostic& diagnostic = source.diagnostics[i];
        key = card_key_add_number(key, diagnostic.severity);
        key = card_key_add(key, diagnostic.message);
        // The flag keeps a missing secondary text apart from an empty one.
        key = card_key_add_number(key, diagnostic.secondary ? 1 : 0);
        if (diagnostic.secondary)
            key = card_key_add(key, *diagnostic.secondary);
        if (i > 0)
            y += 4;
        if (!add_rows(layout, fonts, message_line(diagnostic), 0, diagnostic.severity, size,
                      wrap_width, max_rows, y))
            break;
        if (diagnostic.secondary && !add_rows(layout, fonts, *diagnostic.secondary, 1, 255,
                                              small_size, wrap_width, max_rows, y))
            break;
    }
    key = card_key_add_number(key, source.unlisted);
    // If the rows are used up, add_rows leaves the note out; nothing comes after it, so the result
    // is dropped.
    if (source.unlisted > 0) {
        const std::string note = i18n::format_localized_message_current(
            "lsp-problems-hidden", {{"count", static_cast<std::int64_t>(source.unlisted)}});
        (void)add_rows(layout, fonts, note, 1, 255, small_size, wrap_width, max_rows, y);
    }
    // Taken from the last row and not from y, which may already include the 4 px gap of a
    // diagnostic that got no row: with one 20 px row and a limit of one, y can be 24 while the
    // height is 20.
    layout.height = layout.rows.empty() ? 0 : layout.rows.back().top + layout.rows.back().height;
    layout.key = key;
    return layout;
}

Rect popup_rect_near_anchor(const Rect& window, const Rect& bounds, const Rect& anchor,
                            bool prefer_above, float width, float height)
{
    // y is chosen against bounds, x against the window. With bounds from 0 to 600, an anchor from
    // 500 to 520 and a height of 120, below would end at 641, so the card goes above at 379.
    const float above = anchor.y - 1 - height;
    const float below = anchor.bottom() + 1;
    const bool fits_above = above >= bounds.y + 1;
    const bool fits_below = below + height <= bounds.bottom() - 1;
    const bool more_above = anchor.y - bounds.y > bounds.bottom() - anchor.bottom();
    float y = 0;
    if (prefer_above)
        y = fits_above ? above : (fits_below ? below : (more_above ? above : below));
    else
        y = fits_below ? below : (fits_above ? above : (more_above ? above : below));
    // Written as max(lo, min(v, hi)) so that a window narrower than the card stays defined.
    const float x = std::max(4.0F, std::min(anchor.x - 12, window.right() - width - 4));
    return Rect{std::round(x), std::round(y), width, height};
}

void record_diagnostic_markers(WindowState& window)
{
    HintCardState& state = window.frame.hint_card;
    // Cleared before the early return, so without an active document no old marker stays behind.
    state.markers.clear();
    const editor::Document* doc = active_document(window);
    if (doc == nullptr)
        return;
    FrameHitLists& hits = window.frame.hits;
    for (const EditorPaneRecord& record : window.frame.editor_panes) {
        for (const editor::DiagnosticRegion& region : record.output.text.diagnostic_regions) {
            if (region.doc_id != doc->id)
                continue;
            const Rect rect = rect_of(region.rect);
            // Uses the list's size before the push, so the target's number is the index of the
            // marker added next. Both steps must stay together and in this order.
            record_hit(hits, hits.targets, rect, rect,
                       ui_target_words(UiTag::LeftColumnEntry, state.markers.size()));
            state.markers.push_back(region);
        }
    }
}

std::optional<HintSource> hovered_hint_source(const WindowState& window)
{
    const FrameState& frame = window.frame;
    const UiTarget& hovered = frame.pointer.hovered;
    const HintCardState& state = frame.hint_card;
    if (hovered.tag != UiTag::LeftColumnEntry || hovered.w1 >= state.markers.size())
        return std::nullopt;
    const editor::DiagnosticRegion& marker = state.markers[hovered.w1];
    const float x = frame.pointer.x;
    const float y = frame.pointer.y;
    // Moving from the underline onto its card keeps the card.
    if (!rect_contains(rect_of(marker.rect), x, y) &&
        !(state.card && rect_contains(*state.card, x, y)))
        return std::nullopt;
    const editor::Document* doc = active_document(window);
    if (doc == nullptr || doc->id != marker.doc_id)
        return std::nullopt;
    const editor::DocLspState* lsp = editor::find_lsp_state(*doc);
    // The marker holds an index into the diagnostics as they were when it was recorded; if the
    // list is now too short for it, the lookup ends.
    if (lsp == nullptr || marker.index >= lsp->diagnostics.size())
        return std::nullopt;
    const editor::DiagnosticStore& store = lsp->diagnostics;
    const std::uint64_t start = store.start_of(marker.index);
    HintSource source;
    source.document = doc->id;
    source.anchor = start;
    editor::DiagnosticQuery query = store.query(start, start, true);
    while (const std::optional<editor::DiagnosticHit> hit = query.next()) {
        // Hits that begin elsewhere are left out; the card groups the diagnostics sharing one
        // start.
        if (hit->start != start)
            continue;
        if (source.diagnostics.size() == hint_card_max_listed) {
            ++source.unlisted;
            continue;
        }
        const editor::StoredDiagnostic& d = *hit->diagnostic;
        HintDiagnostic diagnostic;
        // Maps 1..4 to 0..3 and folds larger values into 3: 1 becomes 0 (error), 6 becomes 3
        // (hint).
        diagnostic.severity =
            static_cast<std::uint8_t>(std::min<int>(d.effective_severity(), 4) - 1);
        diagnostic.message = d.message;
        // Source lint and code E12 give "lint (E12)"; one alone stands by itself, and with neither
        // the diagnostic has no secondary text.
        if (d.source && d.code)
            diagnostic.secondary = *d.source + " (" + *d.code + ")";
        else if (d.source || d.code)
            diagnostic.secondary = d.source ? *d.source : *d.code;
        source.diagnostics.push_back(std::move(diagnostic));
    }
    if (source.diagnostics.empty())
        return std::nullopt;
    return source;
}

bool paint_hovered_diagnostic_card(WindowState& window, vorn::render::Canvas& canvas, float opacity)
{
    HintCardState& state = window.frame.hint_card;
    const std::optional<HintSource> source = hovered_hint_source(window);
    if (!source || canvas.font_system == nullptr) {
        state.card.reset();
        return false;
    }
    const Rect& window_rect = window.layout.window;
    const Rect bounds = editor_bounds(window);
    const float size = window.frame.ui_font_size;
    const float small = small_ui_font_size(window.frame);
    const float max_width = std::min(window_rect.width - 8, k_hint_max_width);
    // The 40 px are the 16 + 24 added to the widest row further down, so text wrapped to this
    // width fits a card of max_width.
    const float wrap = std::max(max_width - 40, 1.0F);
    const float visible_cap = std::max(bounds.height / 2 - 14, 20.0F);
    // Dividing by the smaller row height gives an upper bound: 286 px allow 15 rows, but 15
    // message rows take 300 px, and the excess is clipped when painting.
    const auto max_rows = static_cast<std::size_t>(std::max(visible_cap / k_secondary_row, 1.0F));
    if (!state.cached_source || *state.cached_source != *source || state.cached_wrap != wrap ||
        state.cached_size != size || state.cached_rows != max_rows) {
        state.layout = hint_card_layout(*canvas.font_system, *source, wrap, size, small, max_rows);
        state.cached_source = *source;
        state.cached_wrap = wrap;
        state.cached_size = size;
        state.cached_rows = max_rows;
    }
    const HintCardLayout& layout = state.layout;
    const bool has_message = std::any_of(layout.rows.begin(), layout.rows.end(),
                                         [](const HintRow& row) { return row.kind == 0; });
    // Past this check the rows are not empty, which the back() call below relies on.
    if (!has_message) {
        state.card.reset();
        return false;
    }
    const Rect marker = rect_of(state.markers[window.frame.pointer.hovered.w1].rect);
    const float visible = std::min(layout.height, visible_cap);
    // The bottom padding, 17 - inset, is 8 px after a secondary row and 7 px after a message, so a
    // lone message row gives 20 + 7 + 7 = 34 px.
    const float inset = layout.rows.back().kind == 1 ? 9 : 10;
    const float width = std::ceil(std::min(layout.widest + 16 + 24, max_width));
    const float height = visible + 7 + (17 - inset);
    const Rect card = popup_rect_near_anchor(window_rect, bounds, marker, false, width, height);

    const Theme& theme = *window.theme;
    const float saved = canvas.opacity;
    canvas.opacity = saved * std::clamp(opacity, 0.0F, 1.0F);
    paint_floating_panel(canvas, theme, card, 8);
    fill_rounded(canvas, card, theme.popup, 8);
    const float top = card.y + 7;
    const Rect clip{card.x, top, card.width, visible};
    for (const HintRow& row : layout.rows) {
        // Rows are stored from top to bottom, so the first one starting past the visible height
        // ends the loop; a row that straddles it is left to clip.
        if (row.top >= visible)
            break;
        const Rect box{card.x + 28, top + row.top, card.width - 36, row.height};
        const bool message = row.kind == 0;
        draw_label_centered(canvas, box.x, box, row.text, message ? theme.text : theme.text_dim,
                            message ? size : small, clip);
        if (row.severity != 255) {
            // Rounds the glyph's centre to half pixels: 110.3 becomes 110.5.
            const float cy = std::round((box.y + row.height / 2) * 2) / 2;
            draw_severity_glyph(canvas, row.severity, clip, severity_colour(theme, row.severity),
                                card.x + 18, cy);
        }
    }
    canvas.opacity = saved;

    state.card = card;
    FrameHitLists& hits = window.frame.hits;
    hits.cards.push_back({card, k_card_kind});
    hits.selectable_text.push_back({card, layout.key, k_card_kind});
    return true;
}

} // namespace quorv::app
