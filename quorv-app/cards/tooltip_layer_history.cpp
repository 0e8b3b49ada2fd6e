/*
 * Turns one commit into a hover card in two steps. The layout step settles the texts, wraps the
 * message, measures the result and fixes the rectangle; the paint step draws that card without
 * wrapping or placing it again. Both steps share the row constants and row_height, so the painted
 * rows and footer fit the height the layout reserved. Both must get the same font size, because
 * the card's width was measured with it.
 */
#include "quorv-app/cards/tooltip_layer_history.h"

#include "quorv-app/cards/card_text.h"
#include "quorv-app/view/label.h"
#include "quorv-app/view/shapes.h"
#include "quorv-app/view/widgets.h"
#include "quorv-i18n/localization.h"
#include "vorn-render/draw/canvas.h"
#include "vorn-render/text/font_system.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

constexpr float k_history_max_width = 380;
constexpr std::size_t k_max_rows = 12;
constexpr float k_history_row = 18;
constexpr float k_blank_row = 9;
/// Header, gaps, separator and footer around the message rows.
constexpr float k_frame_height = 75;
constexpr float k_header_top = 10;
// The header ends at 10 + 18 = 28, so the rows start 8 px below it. After the rows the painter
// needs 17 px to reach the footer and 18 px for it; with 4 px left at the bottom, 36 + 17 + 18 + 4
// gives k_frame_height. Change these together.
constexpr float k_rows_top = 36;

std::string history_text(std::string_view id, std::initializer_list<FailureArg> args = {})
{
    return i18n::format_localized_message_current(id, args);
}

// Returns a view into `text`, so the caller's string must outlive the result. Text of nothing but
// white space gives an empty view.
std::string_view history_trim_end(std::string_view text)
{
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

float row_height(const HistoryCardRow& row)
{
    return row.blank ? k_blank_row : k_history_row;
}

} // namespace

std::string git_short_hash(std::string_view id)
{
    if (id.size() <= 7)
        return std::string(id);
    const std::string_view head = id.substr(0, 7);
    // Only the seven characters that would be shown are tested: "not-a-hash-at-all" fails at its
    // first letter and is returned whole.
    const bool hex = std::all_of(head.begin(), head.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    return std::string(hex ? head : id);
}

HistoryCard history_card_layout(vorn::render::FontSystem& fonts, const Theme& theme, float size,
                                const HistoryCommit& commit, const HistoryCommitDetails* details,
                                const std::optional<std::string>& relative,
                                const HistoryCardPlace& place)
{
    const vorn::render::FontSpec font = ui_font(size);
    const MeasureText measure = [&](std::string_view piece) {
        return vorn::render::text_measure_width(fonts, font, piece);
    };
    // A 1200 px window gives 380 - 20 = 360 px for text. A window of 28 px or less gives zero or a
    // negative number, which is why the wrap width below is raised to at least 1.
    const float text_width = std::min(place.window.width - 8, k_history_max_width) - 20;
    HistoryCard card;
    card.hash = display_safe_text(git_short_hash(commit.id));
    card.author = display_safe_text(commit.author);
    const std::string date = display_safe_text(commit.date_text);
    // A relative text equal to the date text is dropped, or the byline would show the same words
    // twice.
    std::string time = date;
    if (relative && *relative != commit.date_text)
        time = history_text("git-history-card-time", {{"relative", *relative}, {"absolute", date}});
    card.byline = history_text("git-history-card-byline", {{"time", time}});

    // The message is read only in the Loaded state; while loading, after a failure or without
    // details, the subject takes its place.
    const bool loaded = details != nullptr && details->state == HistoryCommitDetails::State::Loaded;
    const std::string_view text = history_trim_end(loaded ? details->message : commit.subject);
    const CardTextLines lines =
        wrap_card_text(text, std::max(text_width, 1.0F), k_max_rows, measure);
    for (const std::string& line : lines.lines)
        card.rows.push_back({line, line.empty()});

    if (loaded) {
        card.footer.push_back({history_text("git-history-card-files",
                                            {{"count", static_cast<std::int64_t>(details->files)}}),
                               theme.text_muted});
        card.footer.push_back({history_text("git-history-card-added",
                                            {{"count", static_cast<std::int64_t>(details->added)}}),
                               theme.git_added});
        card.footer.push_back(
            {history_text("git-history-card-removed",
                          {{"count", static_cast<std::int64_t>(details->removed)}}),
             theme.git_deleted});
    } else if (details != nullptr && details->state == HistoryCommitDetails::State::Failed) {
        card.footer.push_back({history_text("git-history-card-failed"), theme.text_muted});
    } else {
        card.footer.push_back({history_text("git-log-details-loading-files"), theme.text_muted});
    }

    // The 12 px keep the right-aligned hash clear of the byline. Author and byline need no gap
    // between them, as the byline text brings its own separator.
    float content = measure(card.author) + measure(card.byline) + 12 + measure(card.hash);
    float footer = 0;
    for (std::size_t i = 0; i < card.footer.size(); ++i)
        footer += measure(card.footer[i].text) + (i > 0 ? 8 : 0);
    content = std::max(content, footer);
    float rows_height = 0;
    for (const HistoryCardRow& row : card.rows) {
        content = std::max(content, measure(row.text));
        rows_height += row_height(row);
    }
    const float width = std::min(content, text_width) + 20;
    const float height = k_frame_height + rows_height;

    const Rect& window = place.window;
    // The right side of the sidebar is tried first. With a sidebar from 960 to 1200 in a 1200 px
    // window, x would be 1206, so the card flips and its right edge lands near 954.
    float x = place.sidebar.right() + 6;
    if (x + width > window.right() - 4)
        x = place.sidebar.x - 6 - width;
    x = std::max(x, 4.0F);
    // 19 is the header's centre inside the card (10 + 18 / 2), so the header lines up with the
    // middle of the hovered row.
    const float y = place.row.y + place.row.height / 2 - 19 + place.glide;
    // The floor of 4 keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. A card taller than the window therefore starts at 4 and runs past the bottom.
    const float y_max = std::max(window.bottom() - height - 4, 4.0F);
    card.rect = Rect{std::round(x), std::round(std::clamp(y, 4.0F, y_max)), width, height};
    return card;
}

void paint_history_card(vorn::render::Canvas& canvas, const Theme& theme, const HistoryCard& card,
                        float size, float opacity)
{
    if (canvas.font_system == nullptr || opacity <= 0)
        return;
    // The card's opacity multiplies the canvas's current one, which is put back at the end; a
    // return added in between would leave later drawing faded.
    const float saved = canvas.opacity;
    canvas.opacity = saved * std::clamp(opacity, 0.0F, 1.0F);
    const Rect& r = card.rect;
    paint_floating_panel(canvas, theme, r, 8);
    fill_rounded(canvas, r, theme.popup, 8);
    const Rect inner{r.x + 10, r.y, r.width - 20, r.height};
    const Rect header{inner.x, r.y + k_header_top, inner.width, k_history_row};
    float x = draw_label_centered(canvas, header.x, header, card.author, theme.text, size, inner);
    x = draw_label_centered(canvas, x, header, card.byline, theme.text_muted, size, inner);
    const float hash_width =
        vorn::render::text_measure_width(*canvas.font_system, ui_font(size), card.hash);
    draw_label_centered(canvas, inner.right() - hash_width, header, card.hash, theme.accent, size,
                        inner);
    float y = r.y + k_rows_top;
    for (const HistoryCardRow& row : card.rows) {
        if (!row.blank)
            draw_label_centered(canvas, inner.x, Rect{inner.x, y, inner.width, k_history_row},
                                row.text, theme.text, size, inner);
        // Blank rows draw nothing but still advance y, by the same amounts the layout summed.
        y += row_height(row);
    }
    fill_rounded(canvas, Rect{inner.x, std::round(y + 8), inner.width, 1}, theme.border, 0, inner);
    const Rect footer{inner.x, y + 17, inner.width, k_history_row};
    float fx = footer.x;
    for (const HistoryCardFooterItem& item : card.footer)
        fx = draw_label_centered(canvas, fx, footer, item.text, item.colour, size, inner) + 8;
    canvas.opacity = saved;
}

} // namespace quorv::app
