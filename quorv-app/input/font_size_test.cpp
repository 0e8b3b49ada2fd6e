#include "quorv-app/input/font_size.h"

#include "quorv-app/app/app.h"
#include "quorv-app/commands/command_run.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/testing/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(FontSize, StepsAreWholePointsWithinTheLimits)
{
    struct Case {
        std::optional<float> current;
        ZoomDirection direction;
        std::optional<float> after;
    };
    const std::vector<Case> cases{
        {std::nullopt, ZoomDirection::In, 13.0F},    {std::nullopt, ZoomDirection::Out, 11.0F},
        {12.5F, ZoomDirection::In, 13.0F},           {12.5F, ZoomDirection::Out, 12.0F},
        {32.0F, ZoomDirection::In, 32.0F},           {8.0F, ZoomDirection::Out, 8.0F},
        {20.0F, ZoomDirection::Reset, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current.value_or(-1));
        EXPECT_EQ(font_size_after_step(c.current, c.direction), c.after);
    }
}

TEST(FontSize, HeldStepsWriteConfigOnceTheyPause)
{
    testing::use_test_thread_as_event_loop();
    quorv::testing::TempDir dir;
    const char* old_home = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old_home != nullptr ? old_home : "";
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    const std::filesystem::path file =
        dir.write("quorv/config.json", "{\n  \"window\": {\"mine\": 1}\n}\n");

    testing::TestClock clock;
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.clock = &clock;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(command_run(window, CommandId::IncreaseFontSize));
        clock.advance(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(window.config->editor_size, 15.0F) << "the window has the size at once";
    // The last step was 100 ms ago: the write waits for the pause to reach 500 ms.
    const std::optional<core::MonoTime> due = font_size_idle(window, clock.now());
    ASSERT_TRUE(due.has_value());
    std::ifstream before(file);
    std::stringstream unchanged;
    unchanged << before.rdbuf();
    EXPECT_EQ(unchanged.str(), "{\n  \"window\": {\"mine\": 1}\n}\n");

    clock.advance(std::chrono::milliseconds(400));
    EXPECT_FALSE(font_size_idle(window, clock.now()).has_value());
    std::ifstream after(file);
    std::stringstream written;
    written << after.rdbuf();
    EXPECT_NE(written.str().find("\"mine\": 1"), std::string::npos) << written.str();
    EXPECT_NE(written.str().find("\"size\": 15"), std::string::npos) << written.str();
    EXPECT_FALSE(font_size_idle(window, clock.now()).has_value()) << "written once";

    if (old_home != nullptr)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace quorv::app
