/*
 * Paints small shared controls (panel frame, edge fade, checkbox, centred message) and computes
 * layout, text and colours for others. The paint functions draw straight to the canvas, so their
 * call order decides what lies on top; the remaining functions return values for the caller to
 * use. Text is wrapped in two ways: by characters for the body of the centred message, and through
 * wrap_lines for wrap_paragraphs.
 */
#include "quorv-app/view/widgets.h"

#include "quorv-app/view/label.h"
#include "quorv-app/view/shapes.h"
#include "quorv-app/view/text_wrap.h"
#include "quorv-core/text/utf8.h"
#include "vorn-render/draw/path.h"
#include "vorn-render/draw/shadow.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorv::app {

namespace {

constexpr float k_message_line = 22;

/// A rounded square outline as a path: four lines and four quarter arcs.
void rounded_square_path(vorn::render::VectorPath& path, float x, float y, float side, float radius)
{
    constexpr float pi = std::numbers::pi_v<float>;
    path.clear();
    path.move_to(x + radius, y);
    path.line_to(x + side - radius, y);
    // Angles follow a y axis that points down: -pi/2 is the top of the circle and 0 its right
    // side. Each arc therefore starts where the line before it ended, and the outline runs
    // clockwise.
    vorn::render::path_add_arc(path, x + side - radius, y + radius, radius, -pi / 2, 0);
    path.line_to(x + side, y + side - radius);
    vorn::render::path_add_arc(path, x + side - radius, y + side - radius, radius, 0, pi / 2);
    path.line_to(x + radius, y + side);
    vorn::render::path_add_arc(path, x + radius, y + side - radius, radius, pi / 2, pi);
    path.line_to(x, y + radius);
    vorn::render::path_add_arc(path, x + radius, y + radius, radius, pi, 3 * pi / 2);
    path.close();
}

vorn::render::PathStrokeStyle stroke_style(float width)
{
    vorn::render::PathStrokeStyle style;
    style.width = width;
    style.cap = 1;
    style.join = 1;
    return style;
}

/// Lines of `text` wrapped by characters: a character that would overflow a non-empty line
/// starts the next one.
std::vector<std::string> wrap_by_characters(vorn::render::FontSystem& fonts, std::string_view text,
                                            float size, float max_width)
{
    std::vector<std::string> lines;
    const vorn::render::FontSpec spec = ui_font(size);
    std::string line;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t step = core::utf8_step(text, pos).length;
        std::string candidate = line;
        candidate.append(text.substr(pos, step));
        // The whole candidate is measured again for each character. An empty line skips the test,
        // so a character wider than max_width gets a line to itself and no empty line is pushed
        // before it.
        if (!line.empty() && vorn::render::text_measure_width(fonts, spec, candidate) > max_width) {
            lines.push_back(std::move(line));
            // Gives the moved-from string a known value again before the next round reads it.
            line.assign(text.substr(pos, step));
        } else {
            line = std::move(candidate);
        }
        pos += step;
    }
    // Empty text yields no lines at all, whereas wrap_paragraphs yields one empty line for it.
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

} // namespace

void paint_floating_panel(vorn::render::Canvas& canvas, const Theme& theme, const Rect& rect,
                          float radius)
{
    // The hole has the shape of the panel itself and goes to the shadow and both rings, which
    // leaves the interior to the caller's fill.
    const vorn::render::FillHole hole =
        vorn::render::canvas_device_rounded_rect(canvas, logical(rect), radius);
    vorn::render::canvas_draw_rounded_shadow(canvas, logical(rect), theme.shadow, hole, radius, 16,
                                             4);
    // One pixel larger on each side, so a 100-px panel gets a 102-px ring. The radius grows by the
    // same pixel to keep the outer corners concentric with the hole.
    const Rect ring{rect.x - 1, rect.y - 1, rect.width + 2, rect.height + 2};
    vorn::render::canvas_fill_rounded_ring(canvas, logical(ring), theme.popup, hole, radius + 1);
    vorn::render::canvas_fill_rounded_ring(canvas, logical(ring), theme.border, hole, radius + 1);
}

void paint_edge_fade(vorn::render::Canvas& canvas, const Rect& rect, const Rgba& colour,
                     bool reverse)
{
    // A rectangle that rounds to zero width still gets one column, which is 1 px wide even if the
    // rectangle is narrower.
    const int columns = std::max(static_cast<int>(std::lround(rect.width)), 1);
    for (int i = 0; i < columns; ++i) {
        // Sampled at the column's centre: four columns give 0.125, 0.375, 0.625 and 0.875, so
        // after squaring the strongest one has about 77% of the colour's alpha.
        float f = (static_cast<float>(i) + 0.5F) / static_cast<float>(columns);
        if (reverse)
            f = 1 - f;
        Rgba shade = colour;
        shade.a *= f * f;
        fill_rounded(canvas, {rect.x + static_cast<float>(i), rect.y, 1, rect.height}, shade, 0);
    }
}

void paint_checkbox(vorn::render::Canvas& canvas, CheckState state, const Rgba& fill,
                    const Rgba& outline, const Rgba& mark, const Rect& clip, float cx, float cy)
{
    // Rounded so that the box starts on a whole coordinate: cx = 20.3 gives left = 14.
    const float left = std::round(cx - 6);
    const float top = std::round(cy - 6);
    vorn::render::VectorPath path;
    if (state == CheckState::Off) {
        // A stroke lies half on each side of its path. Insetting by 0.5 with a side of 11 makes
        // the 1-px outline cover the same 12-px square as the filled states.
        rounded_square_path(path, left + 0.5F, top + 0.5F, 11, 3);
        vorn::render::canvas_draw_vector_path(canvas, path, stroke_style(1), outline,
                                              logical(clip));
        return;
    }
    fill_rounded(canvas, {left, top, 12, 12}, fill, 3, clip);
    if (state == CheckState::On) {
        path.move_to(left + 3, top + 6.2F);
        path.line_to(left + 5.2F, top + 8.4F);
        path.line_to(left + 9.2F, top + 3.8F);
    } else {
        path.move_to(left + 3, top + 6);
        path.line_to(left + 9, top + 6);
    }
    vorn::render::canvas_draw_vector_path(canvas, path, stroke_style(1.5F), mark, logical(clip));
}

void paint_checkbox_labeled(vorn::render::Canvas& canvas, const Theme& theme, const Rect& rect,
                            std::string_view label, bool checked, float size)
{
    // The centre at rect.x + 6 puts the 12-px box flush with the left edge, which leaves 8 px
    // before the label at 20.
    paint_checkbox(canvas, checked ? CheckState::On : CheckState::Off, theme.accent, theme.text_dim,
                   theme.white, rect, rect.x + 6, rect.y + rect.height / 2);
    draw_label_centered(canvas, rect.x + 20, rect, label, theme.text, size, rect);
}

float paint_centered_message(vorn::render::Canvas& canvas, const Theme& theme,
                             const CenteredMessageRects& rects, std::string_view title,
                             std::optional<std::string_view> body, float size, float small_size)
{
    struct Line {
        std::string text;
        float size;
        Rgba colour;
    };
    std::vector<Line> lines{{std::string(title), size, theme.text_muted}};
    // The body needs a font system to be measured and wrapped; without one only the title line
    // remains.
    if (body && canvas.font_system != nullptr) {
        // Leaves 16 px on each side, but wraps at no less than 40 px: a 60-px column uses 40, not
        // 28.
        const float width = std::max(rects.text.width - 32, 40.0F);
        for (std::string& piece : wrap_by_characters(*canvas.font_system, *body, small_size, width))
            lines.push_back({std::move(piece), small_size, theme.text_dim});
    }
    const float count = static_cast<float>(lines.size());
    // With the text column and centring area both starting at 0, a height of 400 and three lines,
    // top is 180 - 33 = 147 and the returned bottom is 213.
    const float top = std::max(rects.text.y + 16, rects.centre_y + 0.45F * rects.centre_height -
                                                      count * k_message_line / 2);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const float width = canvas.font_system == nullptr
                                ? 0
                                : vorn::render::text_measure_width(*canvas.font_system,
                                                                   ui_font(line.size), line.text);
        const Rect row{rects.text.x, top + k_message_line * static_cast<float>(i), rects.text.width,
                       k_message_line};
        // The 16-px minimum keeps a line wider than its column from starting left of it.
        draw_label_centered(canvas, rects.text.x + std::max(16.0F, (rects.text.width - width) / 2),
                            row, line.text, line.colour, line.size, rects.text);
    }
    return top + count * k_message_line;
}

std::vector<SwitcherSegment> sidebar_switcher_layout(const Rect& sidebar, const Rect& title,
                                                     float repository_visibility)
{
    const float fading = std::clamp(repository_visibility, 0.0F, 1.0F);
    std::vector<float> visible{1, 1};
    if (fading > 0)
        visible.push_back(fading);
    // The gap before a segment scales with the segment, so the strip does not jump when the third
    // one appears. At visibility 0.5 the total is 28 + 30 + 15 = 73.
    float total = 0;
    for (std::size_t k = 0; k < visible.size(); ++k)
        total += 28 * visible[k] + (k > 0 ? 2 * visible[k] : 0);
    const float by_title = title.right() + 6;
    // The 4 extra pixels are 2 px of padding at each end, which is why start adds 2 below. With
    // the sidebar ending at 300 and two segments, by_edge is 230, start is 232 and the last
    // segment ends at 290.
    const float by_edge = sidebar.right() - 8 - (total + 4);
    // The title wins over the edge: in a narrow sidebar the segments may run past the right side
    // instead of covering the title.
    const float start = (std::isnan(by_edge) ? by_title : std::max(by_title, by_edge)) + 2;
    std::vector<SwitcherSegment> segments;
    float x = start;
    for (std::size_t k = 0; k < visible.size(); ++k) {
        if (k > 0)
            x += 2 * visible[k];
        SwitcherSegment segment{x, title.y + (title.height - 22) / 2, 28 * visible[k], 22,
                                static_cast<std::uint8_t>(k)};
        segments.push_back(segment);
        x += segment.width;
    }
    return segments;
}

std::optional<std::string> git_changes_badge_text(std::uint64_t changed)
{
    if (changed == 0)
        return std::nullopt;
    if (changed > 99)
        return std::string("99+");
    return std::to_string(changed);
}

std::pair<Rgba, Rgba> tint_pair(const Theme& theme, const Rgba& base)
{
    const Rgba white{1, 1, 1, 1};
    const Rgba black{0, 0, 0, 1};
    if (theme.dark)
        return {colour_mix(base, white, 0.09F), colour_mix(base, white, 0.14F)};
    return {colour_mix(theme.card, white, 0.70F), colour_mix(base, black, 0.08F)};
}

std::vector<std::string> wrap_paragraphs(vorn::render::FontSystem& fonts, std::string_view text,
                                         float size, float max_width)
{
    // Holds copies because wrap_lines returns slices of the text, which the result may outlive.
    std::vector<std::string> out;
    const vorn::render::FontSpec spec = ui_font(size);
    const MeasureText measure = [&](std::string_view piece) {
        return vorn::render::text_measure_width(fonts, spec, piece);
    };
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string_view paragraph = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (paragraph.empty())
            out.emplace_back();
        else
            for (std::string_view line : wrap_lines(paragraph, max_width, measure))
                out.emplace_back(line);
        if (end == std::string_view::npos)
            return out;
        // After a final line break start equals the text's size, which substr accepts, so "a\n"
        // gives "a" and an empty line.
        start = end + 1;
    }
}

} // namespace quorv::app
