/*
 * Checks when a caret card is shown and when it goes, when its message becomes a notice instead,
 * that word-wrap reports replace each other, and how a project's config file is read. Time comes
 * from a manual clock in the expiry test, so it needs no waiting. The config test writes a real
 * file below the temporary directory and removes it again.
 */
#include "quorv-app/editor_commands/caret_hint.h"

#include "quorv-app/editor_commands/command_test_support.h"
#include "quorv-app/editor_commands/project_config.h"
#include "quorv-editor/process/stderr_line.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using testing::notices;
using testing::open_text;

TEST(CaretHint, ShownAtTheWordStartUntilItExpires)
{
    // Declared before the app, the clock is destroyed after it; the window keeps a pointer to it.
    core::ManualClock clock;
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.clock = &clock;
    editor::Document& doc = open_text(window, "call target(x)");
    // The word "target" covers chars 5 to 10, so a caret at 8 is inside it and the card is
    // anchored at 5.
    doc.selection = core::SelRange::caret(CharIndex(8));
    editor_show_caret_message(window, "No definition found");
    const CaretHint* hint = caret_hint_current(window, clock.now());
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->anchor, 5U);
    EXPECT_EQ(hint->text, "No definition found");
    EXPECT_TRUE(notices(window).empty());

    // The two steps stand on either side of the limit: one millisecond before it the card is
    // there, exactly at it no longer.
    clock.advance_millis(k_caret_hint_millis - 1);
    EXPECT_NE(caret_hint_current(window, clock.now()), nullptr);
    clock.advance_millis(1);
    EXPECT_EQ(caret_hint_current(window, clock.now()), nullptr);

    // The card belongs to its document; another tab does not show it.
    editor_show_caret_message(window, "again");
    // The clock has not moved since the card was shown, so only the change of tab can hide it.
    open_text(window, "other");
    EXPECT_EQ(caret_hint_current(window, clock.now()), nullptr);
    caret_hint_clear(window);
    // The stored card is checked directly, because caret_hint_current returned null even before
    // the clearing.
    EXPECT_FALSE(window.editing.caret_hint);
}

TEST(CaretHint, WithoutADocumentTheMessageIsANotice)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    editor_show_caret_message(window, "Nothing here");
    EXPECT_EQ(notices(window), std::vector<std::string>{"Nothing here"});
}

TEST(WordWrapReport, OneNoticeForTheNewState)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    open_text(window, "a,b\n1,2\n");
    // The window shares this object, so changing the option below reaches the window without
    // assigning the config again.
    auto config = std::make_shared<config::Config>();
    config->editor_word_wrap = true;
    window.config = config;
    word_wrap_report(window);
    config->editor_word_wrap = false;
    word_wrap_report(window);
    EXPECT_EQ(notices(window).back(),
              i18n::format_localized_message_current("editor-word-wrap-off"));
    // A notice may be on the stack or in the status place; the sum covers both, wherever the
    // report went.
    EXPECT_EQ(window.notices.stack.size() + (window.notices.status ? 1 : 0), 1U)
        << "the second report replaces the first";
}

TEST(ProjectConfig, ReadAtEveryCallWithItsProblemsOnStandardError)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    EXPECT_FALSE(window_project_root(window)) << "no workspace: nothing is read";

    // The process id in the name keeps test runs at the same time out of each other's directory.
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("quorv-project-config-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / ".quorv");
    {
        std::ofstream file(root / ".quorv" / "config.json");
        // One setting that is read stands beside content that is reported, so the test shows that
        // problems do not discard the rest of the file.
        file << R"({"format": {"onSave": true}, "editor": {}, "theme": "x"})";
    }
    window.docs.workspace = editor::Workspace{root.string(), {}};
    ASSERT_EQ(window_project_root(window), root.string());
    editor::set_stderr_line_formatter(
        [](const Failure& failure) { return i18n::format_failure_current(failure); });
    // The second round expects the same two lines again: neither the result nor the reports may be
    // remembered from the first.
    for (int run = 0; run < 2; ++run) {
        ::testing::internal::CaptureStderr();
        const std::optional<config::Config> read = project_config_read_reporting(root.string());
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->format_on_save, true);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
        EXPECT_NE(err.find("quorv: .quorv/config.json\xef\xbc\x9a"), std::string::npos) << err;
    }
    std::filesystem::remove_all(root);
    EXPECT_FALSE(project_config_read_reporting(root.string())) << "a removed file is absent";
}

} // namespace
} // namespace quorv::app
