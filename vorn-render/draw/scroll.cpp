/*
 * Moves a rectangle of pixels within a target by a whole number of pixels, in place. The rectangle
 * is first cut to the rows and columns whose source also lies inside it; the strip uncovered by
 * the move keeps its old pixels. Large, purely vertical moves are split into row bands for the
 * paint pool, after the rows that one band reads and another overwrites have been saved. Other
 * moves copy row by row, in an order that reads each source row before it is overwritten.
 */
#include "vorn-render/draw/scroll.h"

#include "vorn-render/draw/paint_pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vorn::render {

namespace {

struct ScrollMove {
    std::uint32_t* pixels = nullptr;
    std::uint64_t stride = 0;
    std::int64_t x0 = 0;
    std::int64_t n = 0;
    std::int64_t ys = 0;
    std::int64_t ye = 0;
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::int64_t per_band = 0;
    std::int64_t parts = 0;
    const std::uint32_t* saved = nullptr;

    std::uint32_t* row(std::int64_t y) const { return pixels + std::uint64_t(y) * stride + x0; }
    // Saved block k belongs to the boundary between bands k and k + 1. With 3 rows of 800 pixels
    // per block, block 1 starts at pixel 2400.
    const std::uint32_t* saved_part(std::int64_t k) const
    {
        return saved + std::uint64_t(k) * std::uint64_t(std::llabs(dy)) * std::uint64_t(n);
    }
    bool whole_rows() const { return x0 == 0 && std::uint64_t(n) == stride; }

    /// Rows [from, to) receive the rows dy above them (from the row dy away), in the order
    /// that never reads an overwritten row.
    void move_rows(std::int64_t from, std::int64_t to) const
    {
        if (from >= to)
            return;
        // Rows without gaps form one block, and memmove copes with the overlap in either
        // direction.
        if (whole_rows()) {
            std::memmove(row(from), row(from - dy),
                         std::size_t(to - from) * stride * sizeof(std::uint32_t));
            return;
        }
        std::size_t bytes = std::size_t(n) * sizeof(std::uint32_t);
        if (dy > 0) {
            for (std::int64_t y = to - 1; y >= from; --y)
                std::memmove(row(y), row(y - dy), bytes);
        } else {
            for (std::int64_t y = from; y < to; ++y)
                std::memmove(row(y), row(y - dy), bytes);
        }
    }

    void restore(std::int64_t from, std::int64_t count, const std::uint32_t* rows) const
    {
        for (std::int64_t i = 0; i < count; ++i) {
            std::memcpy(row(from + i), rows + std::uint64_t(i) * std::uint64_t(n),
                        std::size_t(n) * sizeof(std::uint32_t));
        }
    }
};

// Fills band k while touching only its own rows, the saved copies and, at the outer end, rows that
// no band writes. Moving up by 10 with 500 rows per band, band 0 shifts rows 10 to 499 into 0 to
// 489, then fills 490 to 499 from the saved rows 500 to 509.
void scroll_band_job(const ScrollMove& move, std::int64_t k)
{
    std::int64_t c0 = move.ys + k * move.per_band;
    std::int64_t c1 = std::min(move.ye, c0 + move.per_band);
    std::int64_t distance = std::llabs(move.dy);
    bool last = k == move.parts - 1;
    if (move.dy < 0) {
        move.move_rows(c0, last ? c1 : c1 - distance);
        if (!last)
            move.restore(c1 - distance, distance, move.saved_part(k));
    } else {
        // Moving down mirrors this: the missing rows are at the top of the band and come from the
        // boundary above it, which the first band does not have.
        move.move_rows(k == 0 ? c0 : c0 + distance, c1);
        if (k != 0)
            move.restore(c0, distance, move.saved_part(k - 1));
    }
}

} // namespace

void target_scroll(const PixelTarget& target, DeviceRect rect, std::int32_t dx, std::int32_t dy,
                   std::vector<std::uint32_t>& boundary_rows)
{
    if ((dx == 0 && dy == 0) || target.stride == 0)
        return;
    std::int64_t width = std::int64_t(std::min(target.width, target.stride));
    std::int64_t height = std::int64_t(target.height);
    // These are destination edges; the source is the same area shifted back by dx and dy. For rows
    // 0 to 100 and dy = 10, rows 10 to 100 are written from 0 to 90.
    std::int64_t xs = std::max<std::int64_t>(rect.x0, 0) + std::max(dx, 0);
    std::int64_t xe = std::min<std::int64_t>(width, rect.x1) + std::min(dx, 0);
    std::int64_t ys = std::max<std::int64_t>(rect.y0, 0) + std::max(dy, 0);
    std::int64_t ye = std::min<std::int64_t>(height, rect.y1) + std::min(dy, 0);
    if (xs >= xe || ys >= ye)
        return;
    // Every row read or written must lie in the pixel array.
    std::int64_t rows_available = std::int64_t(target.len / target.stride);
    if (std::max(ye, ye - dy) > rows_available || std::min(ys, ys - dy) < 0)
        return;

    ScrollMove move;
    move.pixels = target.pixels;
    move.stride = target.stride;
    move.x0 = xs - dx;
    move.n = xe - xs;
    move.ys = ys;
    move.ye = ye;
    move.dx = dx;
    move.dy = dy;
    std::int64_t distance = std::llabs(dy);
    std::int64_t rows = ye - ys;

    if (dx == 0) {
        // Allows one band per 1,048,576 pixels moved, up to the target's limit and 4. An area of
        // 2560 x 1440 gives 3, while 1920 x 1080 gives 1 and stays serial.
        std::uint64_t limit = std::min<std::uint64_t>(
            (std::uint64_t(rows) * std::uint64_t(move.n)) >> 20, target.bands);
        std::int64_t parts = std::int64_t(std::min<std::uint64_t>(limit, 4));
        if (limit >= 2) {
            std::int64_t per_band = (rows + parts - 1) / parts;
            std::int64_t last_rows = rows - per_band * (parts - 1);
            // Each band must be tall enough to hold the rows saved at its edge, and the copies may
            // total at most 1,048,576 pixels. Otherwise the serial loop below does the move.
            bool usable =
                rows >= per_band * (parts - 1) && per_band > distance && last_rows >= distance &&
                std::uint64_t(move.n) * std::uint64_t(distance) * std::uint64_t(parts - 1) <=
                    1048576;
            if (usable) {
                move.per_band = per_band;
                move.parts = parts;
                boundary_rows.clear();
                // All boundaries are saved before any band starts, as the bands run at the same
                // time and in no fixed order.
                for (std::int64_t k = 1; k < parts; ++k) {
                    std::int64_t boundary = ys + k * per_band;
                    std::int64_t first = dy < 0 ? boundary : boundary - distance;
                    for (std::int64_t y = first; y < first + distance; ++y) {
                        const std::uint32_t* source = move.row(y);
                        boundary_rows.insert(boundary_rows.end(), source, source + move.n);
                    }
                }
                // Taken only after the last insert, since growing the vector may move its storage.
                move.saved = boundary_rows.data();
                paint_pool_run(std::size_t(parts),
                               [&](std::size_t k) { scroll_band_job(move, std::int64_t(k)); });
                return;
            }
        }
    }

    std::size_t bytes = std::size_t(move.n) * sizeof(std::uint32_t);
    auto copy_row = [&](std::int64_t y) {
        std::uint32_t* base = target.pixels + std::uint64_t(y) * target.stride;
        // memmove rather than memcpy, because in a purely horizontal move the source and
        // destination overlap within one row.
        std::memmove(base + xs, target.pixels + std::uint64_t(y - dy) * target.stride + (xs - dx),
                     bytes);
    };
    if (dy > 0) {
        for (std::int64_t y = ye - 1; y >= ys; --y)
            copy_row(y);
    } else {
        for (std::int64_t y = ys; y < ye; ++y)
            copy_row(y);
    }
}

} // namespace vorn::render
