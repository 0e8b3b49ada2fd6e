/*
 * Checks how damage rectangles merge when added, how they are cut to a buffer, and how the damage
 * of missed frames combines for a reused buffer. Fixtures are built through damage_region_add
 * itself, so a listed set comes out as written only when it holds up to three disjoint, non-empty
 * rectangles. The expected lists fix the stored order as well as the set, so a change that merely
 * reorders rectangles fails here too.
 */
#include "vorn-render/region.h"

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

DamageRegion region_of(std::initializer_list<DeviceRect> rects)
{
    DamageRegion region;
    for (const DeviceRect& rect : rects)
        damage_region_add(region, rect);
    return region;
}

// Copies into a vector because std::span has no operator==; slots past count are left out.
std::vector<DeviceRect> rects_of(const DamageRegion& region)
{
    return {region.view().begin(), region.view().end()};
}

TEST(DamageRegion, MergesOnlyOverlappingRectangles)
{
    // The squares share only the edge x = 10, which is no overlap, so both stay.
    DamageRegion region = region_of({{0, 0, 10, 10}, {10, 0, 20, 10}});
    EXPECT_EQ(rects_of(region), (std::vector<DeviceRect>{{0, 0, 10, 10}, {10, 0, 20, 10}}));
    // Overlaps both squares, so all three collapse into one bounding box.
    damage_region_add(region, {5, 5, 15, 15});
    EXPECT_EQ(rects_of(region), (std::vector<DeviceRect>{{0, 0, 20, 15}}));

    // Zero width here and reversed x below: both are empty and must not change the stored
    // rectangle.
    damage_region_add(region, {3, 3, 3, 8});
    damage_region_add(region, {30, 30, 20, 40});
    EXPECT_EQ(region.count, 1u);
}

TEST(DamageRegion, FourthRectangleJoinsTheOneThatGrowsLeast)
{
    DamageRegion region = region_of({{0, 0, 10, 10}, {100, 0, 110, 10}, {0, 100, 10, 110}});
    // Joining the first gives 14 x 10 = 140, a growth of 40, against 880 for the second and 1440
    // for the third. The joined rectangle moves to the end of the list.
    damage_region_add(region, {12, 0, 14, 10});
    EXPECT_EQ(rects_of(region),
              (std::vector<DeviceRect>{{100, 0, 110, 10}, {0, 100, 10, 110}, {0, 0, 14, 10}}));

    // Equal growth for the first and the third picks the first.
    DamageRegion tie = region_of({{0, 0, 10, 10}, {500, 500, 510, 510}, {0, 40, 10, 50}});
    // Either join makes a 10 x 30 box, growing from 100 to 300.
    damage_region_add(tie, {0, 20, 10, 30});
    EXPECT_EQ(rects_of(tie),
              (std::vector<DeviceRect>{{500, 500, 510, 510}, {0, 40, 10, 50}, {0, 0, 10, 30}}));

    // The merged pair can reach a third rectangle, which then joins too.
    DamageRegion chain = region_of({{0, 0, 10, 10}, {30, 0, 40, 10}, {15, 100, 25, 110}});
    // Joins the first rectangle as {0, 0, 40, 30}, which now covers the second. The next add lies
    // inside that box and changes nothing, leaving 1200 plus the untouched 100.
    damage_region_add(chain, {0, 20, 40, 30});
    damage_region_add(chain, {12, 0, 28, 10});
    EXPECT_EQ(chain.count, 2u);
    EXPECT_EQ(damage_region_area(chain), 40u * 30 + 100);
}

TEST(DamageRegion, PresentRectanglesAreCutToTheBuffer)
{
    // The first loses its negative part, the second lies wholly outside, and the third is cut at x
    // = 100. The results are packed, so the third lands in out[1].
    DamageRegion region = region_of({{-5, -5, 3, 3}, {200, 200, 300, 300}, {90, 10, 120, 20}});
    std::array<PresentRect, 3> out{};
    ASSERT_EQ(damage_region_rects(&region, 100, 100, out), 2u);
    EXPECT_EQ(out[0], (PresentRect{3, 3, 0, 0}));
    EXPECT_EQ(out[1], (PresentRect{10, 10, 90, 10}));
    EXPECT_EQ(damage_region_rects(nullptr, 100, 100, out), 0u);
}

FrameDamage entry(DamageKind kind, std::initializer_list<DeviceRect> rects, DeviceRect scroll = {},
                  std::int32_t dx = 0, std::int32_t dy = 0)
{
    FrameDamage damage;
    damage.kind = kind;
    damage.region = region_of(rects);
    damage.scroll_rect = scroll;
    damage.dx = dx;
    damage.dy = dy;
    return damage;
}

const DeviceRect window{0, 0, 800, 600};

TEST(DamageHistory, AgesThatCannotBeUsedRepaintEverything)
{
    DamageRegion current = region_of({{0, 0, 10, 10}});
    // Newest first: age 2 misses only entry 0, while age 3 also misses entry 1, the whole frame,
    // and so must repaint everything.
    std::array<FrameDamage, 4> history{entry(DamageKind::Damage, {{50, 50, 60, 60}}),
                                       entry(DamageKind::Whole, {}), entry(DamageKind::Damage, {}),
                                       entry(DamageKind::Damage, {})};
    struct Case {
        bool known;
        std::uint32_t age;
        DamageKind kind;
    } cases[] = {{false, 1, DamageKind::Whole}, {true, 0, DamageKind::Whole},
                 {true, 6, DamageKind::Whole},  {true, 3, DamageKind::Whole},
                 {true, 1, DamageKind::Damage}, {true, 2, DamageKind::Damage}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        FrameDamage answer = damage_with_history(current, std::nullopt, c.known, c.age,
                                                 WallpaperShown::No, window, history);
        EXPECT_EQ(answer.kind, c.kind);
    }
    // The current frame's rectangles come before those of the missed frame.
    FrameDamage two =
        damage_with_history(current, std::nullopt, true, 2, WallpaperShown::No, window, history);
    EXPECT_EQ(rects_of(two.region), (std::vector<DeviceRect>{{0, 0, 10, 10}, {50, 50, 60, 60}}));
}

TEST(DamageHistory, ScrollsMoveOrRepaint)
{
    DeviceRect area{0, 100, 800, 500};
    DamageRegion current = region_of({{0, 480, 800, 500}});
    // These entries default to Whole, but age 1 misses no earlier frame, so they do not affect the
    // first three answers.
    std::array<FrameDamage, 4> history{};
    ScrollShift up{area, 0, -20};

    FrameDamage moved =
        damage_with_history(current, up, true, 1, WallpaperShown::No, window, history);
    EXPECT_EQ(moved.kind, DamageKind::Scrolled);
    EXPECT_EQ(moved.scroll_rect, area);
    EXPECT_EQ(moved.dy, -20);
    EXPECT_EQ(rects_of(moved.region), rects_of(current));

    // The area is repainted instead of moved; the exposed strip lies inside it and is absorbed.
    FrameDamage with_wallpaper =
        damage_with_history(current, up, true, 1, WallpaperShown::Yes, window, history);
    EXPECT_EQ(with_wallpaper.kind, DamageKind::Damage);
    EXPECT_EQ(rects_of(with_wallpaper.region), (std::vector<DeviceRect>{area}));

    // A shift of 500 exceeds the area's height of 400, so no moved pixel would remain inside.
    FrameDamage far = damage_with_history(current, ScrollShift{area, 0, -500}, true, 1,
                                          WallpaperShown::No, window, history);
    EXPECT_EQ(far.kind, DamageKind::Damage);
    EXPECT_EQ(rects_of(far.region), (std::vector<DeviceRect>{area}));

    // A missed frame's damage inside the area moves with the current scroll.
    history[0] = entry(DamageKind::Scrolled, {{0, 480, 800, 500}, {700, 0, 800, 50}}, area, 0, -20);
    // The two scrolls add up to -40. The missed strip at 480..500 moves to 460..480 and only
    // touches the current one, so both stay, and the rectangle above the area does not move.
    FrameDamage two =
        damage_with_history(current, up, true, 2, WallpaperShown::No, window, history);
    EXPECT_EQ(two.kind, DamageKind::Scrolled);
    EXPECT_EQ(two.dy, -40);
    EXPECT_EQ(rects_of(two.region),
              (std::vector<DeviceRect>{{0, 480, 800, 500}, {0, 460, 800, 480}, {700, 0, 800, 50}}));

    // Missed scrolls of another rectangle fall back to repainting both areas (which here join
    // into the whole window).
    history[1] = entry(DamageKind::Scrolled, {}, {0, 0, 100, 600}, 0, 10);
    FrameDamage mixed =
        damage_with_history(current, up, true, 3, WallpaperShown::No, window, history);
    EXPECT_EQ(mixed.kind, DamageKind::Damage);
    EXPECT_EQ(rects_of(mixed.region), (std::vector<DeviceRect>{window}));
}

} // namespace
} // namespace vorn::render
