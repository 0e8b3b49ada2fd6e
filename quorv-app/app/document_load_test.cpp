/*
 * Checks document loads from start to installed text. The fixture's window hands its load jobs to
 * a held queue, so a test chooses when and in what order they run, then drains the app's events
 * and looks at the text and the load maps. Two tests use a window without a sender instead, where
 * the outcome is there once the call returns. The last two check the progress share and the line
 * count without a window.
 */
#include "quorv-app/app/document_load.h"
#include "quorv-app/app/load_progress.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-i18n/localization.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

std::string text_of(const WindowState& window, std::size_t index)
{
    const core::DocText& text = window.docs.docs.at(index).text;
    return core::text_slice_to_string(text, CharIndex(0), core::text_len_chars(text));
}

class DocumentLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::use_test_thread_as_event_loop();
        // A started load stays pending until the test runs its job, which lets a test act between
        // the start of a load and its result.
        window.jobs = &held;
    }

    quorv::testing::TempDir dir;
    // Declared before `app`, which is built from it; `window` in turn refers into `app`.
    std::shared_ptr<AppEventQueue> queue =
        std::make_shared<AppEventQueue>(std::make_shared<testing::TestLoopWaker>());
    App app{queue};
    WindowState& window = app_add_window(app);
    testing::HeldJobs held;
};

TEST_F(DocumentLoad, OfTwoLoadsInARowOnlyTheNewerApplies)
{
    // Whichever result arrives first, the document ends with the second load's text.
    for (const std::vector<std::size_t>& order : {std::vector<std::size_t>{0, 1}, {1, 0}}) {
        SCOPED_TRACE(order.front());
        const std::string path = dir.write("doc" + std::to_string(order.front()), "").string();
        const std::size_t index = editor::docs_open_path(window.docs, path);
        // `held` serves both rounds, so job numbers are counted from its size before the two
        // loads.
        const std::size_t first_job = held.size();
        start_document_load(window, index);
        start_document_load(window, index);
        EXPECT_EQ(held.place(first_job), JobPlace::Pool);
        for (std::size_t job : order) {
            // Rewritten just before each job, so the text tells which job read the file. With the
            // order {1, 0} the newer text comes first and the older job must not replace it. The
            // `+ 1` skips the separator after the directory.
            dir.write(path.substr(dir.path().string().size() + 1), job == 0 ? "older" : "newer");
            held.run_job(first_job + job);
        }
        // The superseded load posts its event too, so two arrive for one installed text.
        EXPECT_EQ(app_drain_events(app), 2U);
        EXPECT_EQ(text_of(window, index), "newer");
        EXPECT_TRUE(window.loads.generations.empty());
        EXPECT_TRUE(window.loads.in_flight.empty());
    }
}

TEST_F(DocumentLoad, AResultForAClosedTabLeavesNothingBehind)
{
    const std::string path = dir.write("gone.txt", "text").string();
    const std::size_t index = editor::docs_open_path(window.docs, path);
    start_document_load(window, index);
    // Closed while the job is still held, so the result comes for a document that is gone.
    ASSERT_TRUE(editor::docs_close_open(window.docs, index).has_value());
    held.run_job(0);
    app_drain_events(app);
    EXPECT_TRUE(window.docs.docs.empty());
    EXPECT_TRUE(window.loads.generations.empty());
    EXPECT_TRUE(window.loads.in_flight.empty());
}

TEST_F(DocumentLoad, AWindowWithoutSenderLoadsWithinTheCall)
{
    App inline_app{nullptr};
    WindowState& quiet = app_add_window(inline_app);
    ASSERT_FALSE(quiet.sender);
    const std::string path = dir.write("a.txt", "inline").string();
    const std::size_t index = editor::docs_open_path(quiet.docs, path);
    start_document_load(quiet, index);
    // No events are drained first: the load has finished inside the call.
    EXPECT_EQ(text_of(quiet, index), "inline");
    EXPECT_TRUE(quiet.redraw);
}

TEST_F(DocumentLoad, AMissingFileLeavesTheRecentListsAndOpensNewWhenAllowed)
{
    App inline_app{nullptr};
    WindowState& quiet = app_add_window(inline_app);
    const std::string missing = (dir.path() / "new.txt").string();
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        quiet.notices = {};
        quiet.recent.paths = {missing, "/other"};
        quiet.recent.timed = {{missing, 1}};
        const std::size_t index = editor::docs_find_or_add(quiet.docs, missing);
        quiet.docs.active = index;
        quiet.docs.docs[index].load_allow_missing = allowed;
        start_document_load(quiet, index);
        // The missing path leaves both lists in either round, while the unrelated one stays.
        EXPECT_EQ(quiet.recent.paths, std::vector<std::string>{"/other"});
        EXPECT_TRUE(quiet.recent.timed.empty());
        ASSERT_EQ(quiet.notices.status.has_value(), allowed);
        if (allowed) {
            EXPECT_EQ(text_of(quiet, index), "");
            EXPECT_EQ(quiet.notices.status->text, i18n::format_localized_message_current(
                                                      "editor-new-file", {{"name", "new.txt"}}));
        }
        // Without the close, the next round would find this document again instead of adding a
        // fresh one.
        editor::docs_close_open(quiet.docs, index);
    }
}

TEST(LoadProgress, ShowsTheShareReadOnceTheSizeIsKnown)
{
    DocumentLoads loads;
    auto progress = std::make_shared<editor::LoadProgress>();
    loads.in_flight[7] = LoadInFlight{progress->cancel, progress};
    // The total is not known yet, so there is no share to show even though the load is in flight.
    EXPECT_EQ(doc_load_progress(loads, 7), std::nullopt);
    progress->bytes_total = 1000;
    progress->bytes_done = 250;
    EXPECT_EQ(doc_load_progress(loads, 7), 0.25F);
    EXPECT_EQ(doc_load_progress(loads, 8), std::nullopt);
}

TEST(TextLineCount, CountsLinesAsTheDiffViewsDo)
{
    struct Case {
        const char* text;
        std::uint64_t lines;
    };
    // A final break ends its line, so "a\n" is one line, while "a\nb" is two because text follows
    // the break.
    for (const Case& c : {Case{"", 0}, Case{"a", 1}, Case{"a\n", 1}, Case{"a\nb", 2}, Case{"\n", 1},
                          Case{"a\r\n", 1}, Case{"a\r", 1}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_line_count(core::Rope(c.text)), c.lines);
    }
}

} // namespace
} // namespace quorv::app
