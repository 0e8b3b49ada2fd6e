/*
 * Draws the first lines of the active document as plain text, one draw call per line, from the top
 * left of the viewport. Each line loses its ending, is cut to a byte limit and has its tabs
 * expanded before it is drawn.
 */
#include "quorv-app/app/plain_painter.h"

#include "quorv-app/app/window_state.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/utf8.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quorv::app {

namespace {

constexpr float k_text_size = 12;
constexpr float k_margin = 8;
constexpr std::size_t k_tab_width = 4;
/// More bytes than any window shows on one line.
constexpr std::size_t k_line_bytes = 1024;

/// The line without its ending, cut to what can show, with tabs expanded to spaces.
std::string displayed_line(const core::TextLine& line)
{
    std::string raw = line.to_string();
    while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r'))
        raw.pop_back();
    // The cut comes before the tabs are expanded, so the limit counts the document's bytes and the
    // result can be longer.
    raw.resize(core::utf8_prefix_within(raw, k_line_bytes));
    std::string shown;
    shown.reserve(raw.size());
    std::size_t column = 0;
    for (char c : raw) {
        if (c == '\t') {
            // Fills up to the next multiple of 4: a tab at column 2 adds two spaces, one at column
            // 4 adds four.
            const std::size_t spaces = k_tab_width - column % k_tab_width;
            shown.append(spaces, ' ');
            column += spaces;
            continue;
        }
        shown.push_back(c);
        // Columns count characters, not bytes; otherwise a tab after a multi-byte character would
        // stop short.
        if (!core::utf8_is_continuation(static_cast<unsigned char>(c)))
            ++column;
    }
    return shown;
}

} // namespace

void paint_plain_window(const WindowState& window, const PlainTheme& theme,
                        vorn::render::Canvas& canvas)
{
    const std::optional<std::size_t> active = active_tab_index(window);
    if (canvas.font_system == nullptr || !active)
        return;
    const editor::Document& document = window.docs.docs[*active];
    if (document.load_pending)
        return;
    vorn::render::FontSpec spec;
    spec.size = k_text_size;
    spec.family.kind = vorn::render::FamilyKind::Editor;
    const vorn::render::FontMetrics metrics =
        vorn::render::font_system_metrics(*canvas.font_system, spec);
    // 12 * 20 / 13 is 18.46, so lines are 18 px high.
    const float line_height = std::max(8.0f, std::floor(k_text_size * 20 / 13));
    // Centres ascent plus descent in the line, whichever sign the descent has. An ascent of 11 and
    // a descent of 3 put the baseline 13 px down.
    const float ascent_offset = std::round(
        (line_height - metrics.ascent - std::fabs(metrics.descent)) / 2 + metrics.ascent);
    const vorn::render::LogicalRect& view = canvas.viewport;
    const std::size_t lines = core::text_len_lines(document.text);
    // Rounds up so that a partly visible last line is drawn: a view 100 high shows 6 lines. A view
    // lower than the margin gives zero instead of a negative number, which must not be converted
    // to an unsigned type.
    const auto visible =
        static_cast<std::size_t>(std::max(0.0f, std::ceil((view.h - k_margin) / line_height)));
    for (std::size_t line = 0; line < std::min(lines, visible); ++line) {
        const std::string shown = displayed_line(core::text_line(document.text, LineIndex(line)));
        const float baseline = view.y + k_margin + float(line) * line_height + ascent_offset;
        vorn::render::canvas_draw_text_range(canvas, spec, shown, 0, shown.size(),
                                             view.x + k_margin, baseline, theme.text, view);
    }
}

} // namespace quorv::app
