/*
 * Follows settings changed by commands from the window's configuration into config.json. A test
 * clock and held jobs stand in for real time and threads, so the test decides when the pause ends
 * and when each write runs. The stages build on each other: a burst written once, a change made
 * while that write is pending, and a flush that skips the pause.
 */
#include "quorv-app/settings_write/settings_writer.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/commands/command_run.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/testing/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

/// Points config.json at a folder of the test while it lives.
class ConfigHome {
public:
    explicit ConfigHome(const std::filesystem::path& dir)
    {
        // The environment belongs to the whole process, so the old value is copied before it is
        // overwritten and put back by the destructor.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_saved = old;
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    ~ConfigHome()
    {
        if (m_saved)
            setenv("XDG_CONFIG_HOME", m_saved->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

private:
    // Empty when the variable was not set at all, in which case the destructor removes it.
    std::optional<std::string> m_saved;
};

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SettingsWriter, ABurstOfChangesIsWrittenOnceKeepingTheRestOfTheFile)
{
    testing::use_test_thread_as_event_loop();
    quorv::testing::TempDir dir;
    ConfigHome home(dir.path());
    // The comment, "mine" and the tab width are not touched by the commands below, so finding them
    // afterwards proves a merge rather than a rewrite.
    const std::string original = "{\n"
                                 "  // kept by hand\n"
                                 "  \"window\": {\"mine\": 1},\n"
                                 "  \"editor\": {\"tabWidth\": 3, \"size\": 40}\n"
                                 "}\n";
    const std::filesystem::path file = dir.write("quorv/config.json", original);

    testing::TestClock clock;
    App app{std::make_shared<AppEventQueue>(std::make_shared<testing::TestLoopWaker>())};
    WindowState& window = app_add_window(app);
    testing::HeldJobs held;
    window.jobs = &held;
    window.clock = &clock;
    // The steps come at 0, 100 and 200 ms, and the word wrap change at 300 ms sets the due time to
    // 800 ms.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(command_run(window, CommandId::IncreaseFontSize));
        clock.advance(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(command_run(window, CommandId::ToggleWordWrap));
    EXPECT_EQ(window.config->editor_size, 15.0F) << "the window has the size at once";
    EXPECT_EQ(window.settings_write.changes.size(), 2U) << "one entry per key";

    // The last change was just now: the write waits for the pause.
    clock.advance(std::chrono::milliseconds(400));
    // At 700 ms the call returns the due time and starts nothing; at exactly 800 ms it starts the
    // write.
    EXPECT_TRUE(settings_write_idle(window, clock.now()).has_value());
    EXPECT_EQ(held.size(), 0U);
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(settings_write_idle(window, clock.now()).has_value());
    ASSERT_EQ(held.size(), 1U) << "one write for the whole burst";
    EXPECT_EQ(held.place(0), JobPlace::Pool);

    // A step while that write runs waits for it rather than racing it.
    EXPECT_TRUE(command_run(window, CommandId::IncreaseFontSize));
    clock.advance(std::chrono::milliseconds(600));
    // This step was made at 800 ms and was due at 1300; at 1400 only the running flag holds it
    // back.
    EXPECT_FALSE(settings_write_idle(window, clock.now()).has_value());
    EXPECT_EQ(held.size(), 1U);
    EXPECT_EQ(read_file(file), original) << "nothing written before the job runs";

    held.run_job(0);
    // Draining runs the wake action that clears the running flag, without which the next idle call
    // would start nothing.
    EXPECT_EQ(app_drain_events(app), 1U);
    const std::string first = read_file(file);
    EXPECT_NE(first.find("// kept by hand"), std::string::npos) << first;
    EXPECT_NE(first.find("\"mine\": 1"), std::string::npos) << first;
    EXPECT_NE(first.find("\"tabWidth\": 3"), std::string::npos) << first;
    EXPECT_NE(first.find("\"size\": 15"), std::string::npos) << first;
    EXPECT_NE(first.find("\"wordWrap\": true"), std::string::npos) << first;

    // The call returns none both when it starts a write and when nothing waits, so the job count
    // tells the two apart.
    EXPECT_FALSE(settings_write_idle(window, clock.now()).has_value());
    ASSERT_EQ(held.size(), 2U) << "the waiting step is written once the first write ended";
    held.run_job(1);
    EXPECT_EQ(app_drain_events(app), 1U);
    const std::string second = read_file(file);
    EXPECT_NE(second.find("\"size\": 16"), std::string::npos) << second;
    EXPECT_NE(second.find("\"wordWrap\": true"), std::string::npos) << second;
    EXPECT_FALSE(settings_write_idle(window, clock.now()).has_value());
    EXPECT_EQ(held.size(), 2U) << "nothing left to write";

    // A closing window does not wait for the pause.
    EXPECT_TRUE(command_run(window, CommandId::DecreaseFontSize));
    // The flush moves the due time up to now, so the step from 16 back to 15 gets its job without
    // the clock advancing.
    settings_write_flush(window);
    ASSERT_EQ(held.size(), 3U);
    held.run_job(2);
    EXPECT_EQ(app_drain_events(app), 1U);
    EXPECT_NE(read_file(file).find("\"size\": 15"), std::string::npos);
}

} // namespace
} // namespace quorv::app
