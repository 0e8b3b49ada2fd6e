/*
 * Checks the placement arithmetic on tables of monitors and JSON texts, then the state file that
 * stores a placement. The placement tests are pure computation. The state file tests work in
 * temporary folders and read each result back through the public functions, covering foreign
 * members, damaged files, missing folders and a lock held elsewhere. The lock test depends on its
 * order: the store must fail while the lock is held, and the queued write is flushed after the
 * release.
 */
#include "quorv-app/app/window_placement.h"

#include "quorv-app/app/state_file.h"
#include "quorv-backend/io_error.h"
#include "quorv-config/state/store.h"
#include "quorv-config/state/writer.h"
#include "quorv-core/testing/temp_dir.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// The position stays at 0, which is also what reading a size-only form yields; the round-trip
// comparison relies on that.
WindowPlacement sized(double width, double height, double scale = 1)
{
    return {PlacementKind::SizeOnly, 0, 0, width, height, scale, false};
}

// The position is in physical pixels and the size in logical ones, so they are directly comparable
// just at scale 1.
WindowPlacement at(double x, double y, double width, double height, double scale = 1)
{
    return {PlacementKind::SizeAndPosition, x, y, width, height, scale, false};
}

TEST(WindowPlacement, FitsRememberedPlacementsToTheMonitors)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<MonitorArea> full_hd{{0, 0, 1920, 1080, 1}};
    // The monitors sit side by side: the second starts at x = 1920, where the first one ends.
    const std::vector<MonitorArea> two{{0, 0, 1920, 1080, 1}, {1920, 0, 1280, 1024, 1}};
    struct Case {
        const char* name;
        WindowPlacement placement;
        std::vector<MonitorArea> monitors;
        PlacementChoice expected;
    };
    // The rows come in pairs around the limits. At scale 1 the grip is 128, so x = 1792 is kept
    // and 1793 is not; at scale 2 it is 256, so 1664 is the last x that hosts. Vertically 1080 -
    // 128 = 952 is the last top edge, moved up to 1080 - 600 = 480. On the second monitor a width
    // of 1600 shrinks to 1280, which leaves x = 1920 as the one place where it fits.
    const Case cases[] = {
        {"nothing remembered, full HD", {}, full_hd, {1280, 820, std::nullopt}},
        {"nothing remembered, small monitor at scale 2",
         {},
         {{0, 0, 1366, 768, 2}},
         {683, 420, std::nullopt}},
        {"nothing remembered, no monitor", {}, {}, {1280, 820, std::nullopt}},
        {"the monitor at the origin is chosen",
         {},
         {{-1366, 0, 1366, 768, 2}, {0, 0, 1920, 1080, 1}},
         {1280, 820, std::nullopt}},
        {"position off every monitor",
         at(-2000, 100, 1000, 700),
         full_hd,
         {1000, 700, std::nullopt}},
        {"overlap of exactly the grip, moved fully on",
         at(1792, 100, 1000, 700),
         full_hd,
         {1000, 700, PhysicalPosition{920, 100}}},
        {"overlap one pixel short", at(1793, 100, 1000, 700), full_hd, {1000, 700, std::nullopt}},
        {"grip scales with the placement",
         at(1664, 100, 1000, 700, 2),
         full_hd,
         {1000, 700, PhysicalPosition{920, 100}}},
        {"top edge just high enough, moved up onto the monitor",
         at(100, 952, 800, 600),
         full_hd,
         {800, 600, PhysicalPosition{100, 480}}},
        {"top edge too low", at(100, 953, 800, 600), full_hd, {800, 600, std::nullopt}},
        {"second monitor hosts",
         at(2000, 100, 1600, 900),
         two,
         {1280, 900, PhysicalPosition{1920, 100}}},
        {"taken at scale 1, opened at scale 2: the whole window stays on the monitor",
         at(320, 130, 1920, 1080),
         {{0, 0, 1920, 1080, 2}},
         {960, 540, PhysicalPosition{0, 0}}},
        {"halves round away from zero",
         at(10.5, -0.5, 800, 600),
         {{0, -200, 1920, 1280, 1}},
         {800, 600, PhysicalPosition{11, -1}}},
        {"too narrow is raised", sized(500, 300), full_hd, {640, 420, std::nullopt}},
        {"larger than the monitor", sized(2500, 1500), full_hd, {1920, 1080, std::nullopt}},
        {"no monitor only raises to the minimum", sized(500, 2000), {}, {640, 2000, std::nullopt}},
        {"a monitor without a size keeps the placement",
         sized(900, 700),
         {{0, 0, nan, nan, 1}},
         {900, 700, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlacementChoice got = placement_resolve(c.placement, c.monitors);
        // Sizes come from divisions by a scale, so they are compared with a tolerance; positions
        // are already integers and compared exactly.
        EXPECT_DOUBLE_EQ(got.width, c.expected.width);
        EXPECT_DOUBLE_EQ(got.height, c.expected.height);
        EXPECT_EQ(got.position, c.expected.position);
    }
}

TEST(WindowPlacement, PositionRequestsAndCascades)
{
    // The step of 28 is scaled: 100 + 28 * 2 = 156 at scale 2, and -10 + 28 = 18 at scale 1.
    EXPECT_EQ(cascade_position(100, 100, 2), std::pair(156.0, 156.0));
    EXPECT_EQ(cascade_position(-10, 0, 1), std::pair(18.0, 28.0));

    // A request keeps the remembered size (the default size without one), never maximized.
    const WindowPlacement fresh = placement_at({}, 156, 156, 2);
    EXPECT_EQ(fresh,
              (WindowPlacement{PlacementKind::SizeAndPosition, 156, 156, 1280, 820, 2, false}));
    // The remembered flag is set here so that the comparison with `at`, which leaves it false,
    // shows it being cleared.
    WindowPlacement maximized = sized(900, 600);
    maximized.maximized = true;
    EXPECT_EQ(placement_at(maximized, 5, 6, 1), at(5, 6, 900, 600));
}

TEST(WindowPlacement, StateFileFormRoundTripsAndRejectsBadSizes)
{
    // The two placements cover both stored forms, without and with a position, and include
    // fractions and a negative x.
    for (const WindowPlacement& placement : {sized(800, 600, 1.5), at(-5, 7.5, 1000, 700)}) {
        const std::optional<config::JsonValue> json = placement_to_json(placement);
        ASSERT_TRUE(json);
        EXPECT_EQ(placement_from_json(*json), placement);
    }
    EXPECT_FALSE(placement_to_json({}));

    struct Case {
        const char* json;
        std::optional<WindowPlacement> expected;
    };
    // The first four rows are refused as a whole: a zero scale, a negative height, a width given
    // as text, and an array in place of an object. A lone x merely loses the position.
    const Case cases[] = {
        {R"({"width": 800, "height": 600, "scale": 0})", std::nullopt},
        {R"({"width": 800, "height": -1, "scale": 1})", std::nullopt},
        {R"({"width": "800", "height": 600, "scale": 1})", std::nullopt},
        {R"([800, 600])", std::nullopt},
        {R"({"width": 800, "height": 600, "scale": 1, "x": 3})", sized(800, 600)},
        {R"({"width": 800, "height": 600, "scale": 1, "x": 3, "y": 4, "maximized": true})",
         WindowPlacement{PlacementKind::SizeAndPosition, 3, 4, 800, 600, 1, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Parsing is asserted separately, so a refused row is known to be valid JSON with an
        // unsuitable content.
        const std::optional<config::JsonParsed> parsed = config::json_parse_bytes(c.json);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(placement_from_json(parsed->value), c.expected);
    }
}

// An absolute state directory is used as given. A relative or absent one falls back to the home
// folder, and with both empty there is no path at all.
TEST(StateFile, PathFollowsTheStateDirectory)
{
    EXPECT_EQ(state_file_path_from("/s", "/home/u"), std::filesystem::path("/s/quorv/state.json"));
    EXPECT_EQ(state_file_path_from("relative", "/home/u"),
              std::filesystem::path("/home/u/.local/state/quorv/state.json"));
    EXPECT_EQ(state_file_path_from(nullptr, "/home/u"),
              std::filesystem::path("/home/u/.local/state/quorv/state.json"));
    EXPECT_EQ(state_file_path_from("", ""), std::nullopt);
}

TEST(StateFile, StoresThePlacementKeepingOtherMembers)
{
    quorv::testing::TempDir dir;
    // The unrelated member is there to prove that storing merges into the file and does not
    // rewrite it from the placement alone.
    const std::filesystem::path state = dir.write("state/quorv/state.json", R"({"last": "/p"})");
    ASSERT_TRUE(state_file_store_placement(state, at(10, 20, 900, 700)).ok());
    EXPECT_EQ(state_file_read_placement(state), at(10, 20, 900, 700));
    std::ifstream in(state);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"last\": \"/p\""), std::string::npos) << text;

    // A damaged file is kept aside, not lost, and replaced.
    const std::filesystem::path damaged = dir.write("other/quorv/state.json", "{not json");
    ASSERT_TRUE(state_file_store_placement(damaged, sized(800, 600)).ok());
    EXPECT_EQ(state_file_read_placement(damaged), sized(800, 600));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "other/quorv/state.damaged"));

    // A missing folder is made, and only its owner may enter it.
    const std::filesystem::path fresh = dir.path() / "new/quorv/state.json";
    ASSERT_TRUE(state_file_store_placement(fresh, sized(800, 600)).ok());
    const auto permissions = std::filesystem::status(fresh.parent_path()).permissions();
    // The mask keeps the permission bits of owner, group and others, so equality means that group
    // and others have none.
    EXPECT_EQ(permissions & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    // Reading a file that does not exist gives the default placement of kind `None`, not an error.
    EXPECT_EQ(state_file_read_placement(dir.path() / "missing.json"), WindowPlacement{});
}

TEST(StateFile, StoringThePlacementGivesUpWhileAnotherProcessHoldsTheLock)
{
    quorv::testing::TempDir dir;
    const std::filesystem::path state = dir.write("quorv/state.json", "{}");
    // Wrapped in an optional so that the lock can be released in the middle of the test by a
    // reset.
    std::optional<Result<config::StateLock>> held(config::StateLock::take(state));
    ASSERT_TRUE(held->ok());
    // The short limit of 200 milliseconds bounds the wait for a lock that this test itself keeps.
    const Result<void> stored =
        state_file_store_placement(state, sized(800, 600), std::chrono::milliseconds(200));
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(backend::io_error_kind(stored.failure()), backend::IoErrorKind::TimedOut);
    // The file still holds the empty object, which has no width, height or scale and so reads as
    // nothing remembered.
    EXPECT_EQ(state_file_read_placement(state), WindowPlacement{});

    // The write stays queued and is done once the lock is free.
    held.reset();
    // The flush must come after the reset above, since the queued write needs the same lock.
    EXPECT_TRUE(config::state_writer_flush());
    EXPECT_EQ(state_file_read_placement(state), sized(800, 600));
}

} // namespace
} // namespace quorv::app
