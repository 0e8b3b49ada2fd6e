/*
 * Paints a file's bytes as rows of sixteen, in hexadecimal and as text, beside their offsets.
 * paint_hex_view derives the columns from the area and file size, draws background and header,
 * then narrows the canvas clip to the rows area and visits just the rows the scroll position
 * exposes. For each row it asks the model for bytes, fills the selection and draws the text over
 * it with a copy of one RowPainter. A short read turns into placeholder cells and a flag in the
 * result.
 */
#include "quorv-editor/view/hex_painter.h"

#include "quorv-core/saturating_cast.h"
#include "vorn-render/draw/canvas.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace quorv::editor {

namespace {

// The column arithmetic assumes this value: hex_byte_column, the wider gap before byte 8 and the
// 51 cells up to the text column all fit rows of sixteen.
constexpr std::uint64_t k_row_bytes = 16;
constexpr std::string_view k_hex_digits = "0123456789ABCDEF";
constexpr std::string_view k_dot = "\u00B7";

Colour toward(const Colour& from, float r, float g, float b, float t)
{
    return {from.r + (r - from.r) * t, from.g + (g - from.g) * t, from.b + (b - from.b) * t,
            from.a};
}

// The header's bottom line: the card colour a little toward white on dark themes, toward black
// on light ones.
Colour divider_colour(const EditorColours& colours)
{
    return colours.dark ? toward(colours.card, 1, 1, 1, 0.07F)
                        : toward(colours.card, 0, 0, 0, 0.09F);
}

// Fills digits from the right and stops once value is 0, so the rest stay '0': 0x1F0 with 8 digits
// gives 000001F0. A value with more digits than asked for loses its high ones.
std::string hex_label(std::uint64_t value, std::uint64_t digits)
{
    std::string out(digits, '0');
    for (std::uint64_t k = digits; k-- > 0 && value != 0; value >>= 4)
        out[k] = k_hex_digits[value & 0xF];
    return out;
}

// Holds references to the canvas, layout and colours, so it must not outlive them. The baseline
// has to be set on a copy before a line is drawn.
struct RowPainter {
    vorn::render::Canvas& canvas;
    const HexLayout& layout;
    const EditorColours& colours;
    vorn::render::FontSpec font;
    LogicalRect clip;
    float baseline = 0;

    void draw(const std::string& text, float x, const Colour& colour) const
    {
        if (!text.empty())
            vorn::render::canvas_draw_text_range(canvas, font, text, 0, text.size(), x, baseline,
                                                 colour, clip);
    }

    // The hex column: one text call per run of bytes with the same colour (zero bytes dim).
    void hex_column(std::string_view bytes) const
    {
        std::size_t k = 0;
        while (k < bytes.size()) {
            const bool zero = bytes[k] == '\0';
            std::string run;
            const std::size_t first = k;
            for (; k < bytes.size() && (bytes[k] == '\0') == zero; ++k) {
                // The separator goes before a byte, except the run's first, whose start position
                // already includes the gap. With bytes 7 and 8 in one run, 21 + 2 digits + 2
                // spaces = 25, which is hex_byte_column(8).
                if (k > first)
                    run += k == 8 ? "  " : " ";
                // char may be signed; without the cast a byte such as 0xFF would shift to a
                // negative value and index outside the digits.
                const auto byte = static_cast<unsigned char>(bytes[k]);
                run += k_hex_digits[byte >> 4];
                run += k_hex_digits[byte & 0xF];
            }
            draw(run, layout.bytes_x + hex_byte_column(first) * layout.cell,
                 zero ? colours.text_dim : colours.text);
        }
    }

    // The text column: printable ASCII as itself, every other byte as a dim middle dot.
    void text_column(std::string_view bytes) const
    {
        std::size_t k = 0;
        const auto printable = [](char c) {
            return c >= 0x20 && c <= 0x7E;
        };
        while (k < bytes.size()) {
            const bool plain = printable(bytes[k]);
            std::string run;
            const std::size_t first = k;
            for (; k < bytes.size() && printable(bytes[k]) == plain; ++k) {
                if (plain)
                    run += bytes[k];
                else
                    run += k_dot;
            }
            draw(run, layout.text_x + static_cast<float>(first) * layout.cell,
                 plain ? colours.text : colours.text_dim);
        }
    }

    // Bytes [from, to) of the row are not read yet: "··" in their hex cells.
    void missing(std::uint64_t from, std::uint64_t to) const
    {
        std::string run;
        for (std::uint64_t k = from; k < to; ++k) {
            if (k > from)
                run += k == 8 ? "  " : " ";
            run += k_dot;
            run += k_dot;
        }
        draw(run, layout.bytes_x + hex_byte_column(from) * layout.cell, colours.text_dim);
    }
};

} // namespace

std::uint64_t hex_offset_digits(std::uint64_t size)
{
    // size - 1 would wrap for an empty file and give 16 digits.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    std::uint64_t digits = 1;
    // For size 2^32 + 1 the last offset is 0x100000000, which stays nonzero through eight shifts
    // and so gets 9 digits.
    while (last >>= 4)
        ++digits;
    return std::max<std::uint64_t>(8, digits);
}

HexLayout hex_view_layout(const LogicalRect& area, std::uint64_t size, const EditorMetrics& metrics)
{
    HexLayout layout;
    layout.cell = metrics.char_width;
    layout.row_height = metrics.line_height;
    // Clamped so that an area shorter than a line, or of negative height, gives neither part a
    // negative height.
    const float header_h = std::min(metrics.line_height, std::max(area.h, 0.0F));
    layout.header = {area.x, area.y, area.w, header_h};
    layout.rows = {area.x, area.y + header_h, area.w, std::max(0.0F, area.h - header_h)};
    layout.digits = hex_offset_digits(size);
    layout.offset_x = area.x + 16;
    layout.bytes_x = layout.offset_x + static_cast<float>(layout.digits + 3) * layout.cell;
    // Byte 15 starts at cell 46 and ends at 48; three blank cells make 51.
    layout.text_x = layout.bytes_x + 51 * layout.cell;
    return layout;
}

std::uint64_t hex_row_count(std::uint64_t size)
{
    // Dividing first avoids the overflow that size + 15 would have near 2^64; 17 bytes give 1 + 1
    // = 2 rows.
    return std::max<std::uint64_t>(1, size / k_row_bytes + (size % k_row_bytes != 0 ? 1 : 0));
}

double hex_max_scroll(std::uint64_t row_count, float row_height, float rows_height)
{
    const double content = static_cast<double>(row_count) * row_height;
    if (row_height <= 0 || content <= rows_height)
        return 0;
    // 100 rows of 20 in a height of 400 give (2000 - 240) / 20 = 88 rows.
    return (content - 0.6 * rows_height) / row_height;
}

HexPaintOutput paint_hex_view(vorn::render::Canvas& canvas, HexView& view,
                              const HexPaintInput& input, const EditorColours& colours,
                              const EditorMetrics& metrics)
{
    HexPaintOutput out;
    const HexLayout layout = hex_view_layout(input.area, view.size, metrics);
    const float h = layout.row_height;
    vorn::render::canvas_fill_rounded_rect(canvas, input.area, {0, 0, 0, 0}, colours.card,
                                           std::nullopt, vorn::render::OverWall::No);
    if (h <= 0 || canvas.font_system == nullptr)
        return out;
    // Rows land on whole pixels.
    const double scroll = std::round(input.scroll_rows * h) / h;
    const std::uint64_t rows = hex_row_count(view.size);
    const RowPainter painter{canvas, layout, colours, editor_font(metrics, false), input.area, 0};

    // Header: the offset column's title and the byte columns' labels.
    const vorn::render::FontSpec small = ui_font(metrics.small_ui_font_size);
    vorn::render::canvas_draw_text_range(
        canvas, small, input.offset_label, 0, input.offset_label.size(), layout.offset_x,
        row_baseline(layout.header.y, layout.header.h,
                     metrics.ui_ascent * small.size / std::max(metrics.ui_font_size, 1.0F),
                     metrics.ui_descent * small.size / std::max(metrics.ui_font_size, 1.0F)),
        colours.text_dim, input.area);
    RowPainter header = painter;
    header.baseline = row_baseline(layout.header.y, h, metrics.ascent, metrics.descent);
    for (std::uint64_t k = 0; k < k_row_bytes; ++k)
        header.draw(hex_label(k, 2), layout.bytes_x + hex_byte_column(k) * layout.cell,
                    colours.text_dim);
    vorn::render::canvas_fill_rounded_rect(
        canvas, {layout.header.x, layout.header.y + layout.header.h - 1, layout.header.w, 1},
        {0, 0, 0, 0}, divider_colour(colours), input.area, vorn::render::OverWall::No);

    // The caret byte is always selected.
    const std::uint64_t sel_start = std::min(view.anchor, view.head);
    // The end is exclusive: anchor 5 and head 2 select [2, 6). In an empty file it is clamped to
    // 0, so nothing is highlighted.
    const std::uint64_t sel_end = std::min(std::max(view.anchor, view.head) + 1, view.size);
    const Colour selection = input.focused ? colours.selection : colours.selection_inactive;

    const vorn::render::DeviceRect saved_clip = canvas.clip;
    // Keeps a partly scrolled first row from painting over the header; the saved clip goes back
    // after the loop.
    canvas.clip = vorn::render::canvas_to_device_rect(canvas, layout.rows);
    const std::uint64_t first = saturating_cast<std::uint64_t>(std::max(std::floor(scroll), 0.0));
    // The extra row covers a fractional scroll: a height of 90 with rows of 20, scrolled by 0.75,
    // touches rows 0 to 5, which is six and not ceil(4.5) = 5.
    const std::uint64_t last =
        std::min(first + saturating_cast<std::uint64_t>(std::ceil(layout.rows.h / h)) + 1, rows);
    for (std::uint64_t r = first; r < last; ++r) {
        // The subtraction is done in double before narrowing, as a float cannot hold a large row
        // number together with its fraction.
        const float top = layout.rows.y + static_cast<float>((static_cast<double>(r) - scroll) * h);
        const std::uint64_t offset = r * k_row_bytes;
        const std::uint64_t expected =
            offset < view.size ? std::min(k_row_bytes, view.size - offset) : 0;
        const std::string bytes = hex_read_range(view, offset, expected);
        if (sel_start < sel_end && sel_start < offset + expected && sel_end > offset) {
            // First and last selected byte within this row, both inclusive. For the selection
            // [0xFFC5, 0xFFF3), row 0xFFC0 gives 5 and 15, and row 0xFFF0 gives 0 and 2.
            const std::uint64_t e = std::max(sel_start, offset) - offset;
            const std::uint64_t f = std::min(sel_end, offset + expected) - 1 - offset;
            const float left = layout.bytes_x + hex_byte_column(e) * layout.cell - layout.cell / 2;
            // Two digit cells plus half a cell of padding, matching the half cell on the left.
            const float right =
                layout.bytes_x + hex_byte_column(f) * layout.cell + 2.5F * layout.cell;
            vorn::render::canvas_fill_rounded_rect_uniform(canvas, {left, top, right - left, h},
                                                           selection, 3);
            vorn::render::canvas_fill_rounded_rect_uniform(
                canvas,
                {layout.text_x + static_cast<float>(e) * layout.cell, top,
                 static_cast<float>(f - e + 1) * layout.cell, h},
                selection, 2);
        }
        RowPainter row = painter;
        row.baseline = row_baseline(top, h, metrics.ascent, metrics.descent);
        row.draw(hex_label(offset, layout.digits), layout.offset_x, colours.gutter_number);
        row.hex_column(bytes);
        row.text_column(bytes);
        if (bytes.size() < expected) {
            row.missing(bytes.size(), expected);
            out.bytes_missing = true;
        }
    }
    canvas.clip = saved_clip;

    const double max_scroll = hex_max_scroll(rows, h, layout.rows.h);
    // The length is not the real height of the rows: it is the scroll range plus the track, so the
    // offset reaches length minus track exactly at the furthest scroll. 100 rows of 20 in 400 give
    // 88 * 20 + 400 = 2160, not 2000.
    out.scrollbar = {layout.rows, scroll * h, max_scroll * h + layout.rows.h};
    return out;
}

} // namespace quorv::editor
