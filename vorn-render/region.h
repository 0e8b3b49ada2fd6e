#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vorn::render {

/// A device rectangle in pixels, end exclusive. Empty when x0 >= x1 or y0 >= y1.
struct DeviceRect {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
    friend bool operator==(const DeviceRect&, const DeviceRect&) = default;
};

/// The intersection of two rectangles (possibly empty).
DeviceRect rect_intersect(const DeviceRect& a, const DeviceRect& b);
/// The smallest rectangle holding both.
DeviceRect rect_bounding_box(const DeviceRect& a, const DeviceRect& b);
/// True when the intersection has positive width and height; shared edges do not count.
bool rect_overlaps(const DeviceRect& a, const DeviceRect& b);
/// max(w, 0) x max(h, 0) in 64 bits.
std::uint64_t rect_area(const DeviceRect& rect);

/// Which device pixels of a window must be repainted: at most three rectangles that never
/// overlap. Adding merges with what it overlaps; a fourth disjoint rectangle merges with the
/// stored one whose bounding box grows least.
struct DamageRegion {
    std::array<DeviceRect, 3> rects{};
    std::uint64_t count = 0;

    std::span<const DeviceRect> view() const { return {rects.data(), count}; }
};

void damage_region_add(DamageRegion& region, DeviceRect rect);
std::uint64_t damage_region_area(const DamageRegion& region);

/// One rectangle handed to the presentation surface; width and height are never 0.
struct PresentRect {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;

    friend bool operator==(const PresentRect&, const PresentRect&) = default;
};

/// Cuts the region's rectangles to a width x height buffer; empty ones are dropped. Returns
/// how many of `out` were written (0 for a null region).
std::size_t damage_region_rects(const DamageRegion* region, std::uint32_t width,
                                std::uint32_t height, std::array<PresentRect, 3>& out);

/// The content of a device rectangle moved by (dx, dy) in a frame.
struct ScrollShift {
    DeviceRect rect;
    std::int32_t dx = 0;
    std::int32_t dy = 0;

    friend bool operator==(const ScrollShift&, const ScrollShift&) = default;
};

enum class DamageKind : std::uint32_t {
    /// Only the region changed.
    Damage = 0,
    /// The scroll rectangle moved by (dx, dy) first, then the region changed.
    Scrolled = 1,
    /// Anything may have changed.
    Whole = 2,
};

/// What one presented frame changed; also the answer of `damage_with_history`.
struct FrameDamage {
    DamageRegion region;
    DamageKind kind = DamageKind::Whole;
    DeviceRect scroll_rect;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
};

enum class WallpaperShown {
    No,
    Yes,
};

/// What a reused buffer that is `age` frames old needs so that it shows the current frame:
/// the union of the damage of the frames it missed, with scrolled content moved instead of
/// repainted where that is possible. `history` is newest first. Unknown ages, ages 0 and 6 or
/// more, and missed whole frames answer `DamageKind::Whole`.
FrameDamage damage_with_history(const DamageRegion& current,
                                const std::optional<ScrollShift>& scroll, bool age_known,
                                std::uint32_t age, WallpaperShown wallpaper, DeviceRect window,
                                std::span<const FrameDamage> history);

} // namespace vorn::render
