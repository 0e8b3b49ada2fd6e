/*
 * Tests the breadcrumb bar in two layers. The path, symbol chain and fitting functions take plain
 * values and a fake text measure, so their expected results can be worked out by hand in pixels.
 * The last test drives the outline cache through an app window whose jobs and clock the test
 * controls, because what it checks is order: which outline shows, when a job starts and when the
 * bar is repainted. Its steps build on each other, so job counts and window state carry over from
 * one block to the next.
 */
#include "quorv-app/breadcrumbs/breadcrumbs.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-editor/document/document.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). The three bytes of "…" thus
// count as one, which makes it 7 px wide in the tests.
std::size_t chars(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

/// Every char 7 px wide; shortening keeps leading chars and ends in "…".
CrumbMeasure fixed_measure()
{
    CrumbMeasure m;
    m.width = [](std::string_view text) {
        return 7.0F * static_cast<float>(chars(text));
    };
    m.shorten = [](std::string_view text, float width) {
        if (7.0F * static_cast<float>(chars(text)) <= width)
            return std::string(text);
        // One character's width is set aside for the "…": at 40 px, 40 / 7 - 1 is 4.7, so
        // "main.cpp" becomes "main…". The lower bound of 0 matters below 7 px, where a negative
        // float must not be cast to an unsigned type. The cut counts bytes, so texts to be
        // shortened must be ASCII.
        const auto keep = static_cast<std::size_t>(std::max(width / 7 - 1, 0.0F));
        return std::string(text.substr(0, keep)) + "\u2026";
    };
    return m;
}

// Reduces crumbs to their texts for comparison; flags, folder paths and indices need their own
// checks.
std::vector<std::string> texts(const std::vector<PathCrumb>& crumbs)
{
    std::vector<std::string> out;
    for (const PathCrumb& crumb : crumbs)
        out.push_back(crumb.text);
    return out;
}

std::vector<std::string> names(const std::vector<SymbolCrumb>& symbols)
{
    std::vector<std::string> out;
    for (const SymbolCrumb& symbol : symbols)
        out.push_back(symbol.name);
    return out;
}

using Strings = std::vector<std::string>;

TEST(Breadcrumbs, PathCrumbsRunFromBelowTheRootToTheFile)
{
    const std::vector<PathCrumb> inside = breadcrumb_path_crumbs("/w/src/app/main.cpp", "/w/");
    EXPECT_EQ(texts(inside), (Strings{"src", "app", "main.cpp"}));
    EXPECT_TRUE(inside[0].folder);
    // A folder crumb carries its full path, joined with a single slash although the root was given
    // with a trailing one.
    EXPECT_EQ(inside[1].path, "/w/src/app");
    EXPECT_EQ(inside[1].index, 1U);
    EXPECT_TRUE(inside[2].file);
    EXPECT_FALSE(inside[2].folder);

    // A file at the root is its only crumb; a root that is only a name prefix does not count.
    EXPECT_EQ(texts(breadcrumb_path_crumbs("/w/a.txt", "/w")), (Strings{"a.txt"}));
    EXPECT_EQ(texts(breadcrumb_path_crumbs("/work/a.txt", "/w")), (Strings{"/work/a.txt"}));
    EXPECT_EQ(texts(breadcrumb_path_crumbs("/x/a.txt", std::nullopt)), (Strings{"/x/a.txt"}));
    EXPECT_EQ(texts(breadcrumb_path_crumbs("/x/a.txt", "/")), (Strings{"x", "a.txt"}));
    EXPECT_TRUE(breadcrumb_path_crumbs(std::nullopt, "/w").empty());
}

TEST(Breadcrumbs, SymbolChainHoldsTheSymbolsAroundTheLine)
{
    const std::vector<CrumbSymbol> symbols = {
        {"A", 1, 0, 2}, {"B", 3, 1, 0}, {"C", 8, 1, 0}, {"D", 9, 2, 0}, {"E", 20, 0, 0}};
    struct Case {
        std::uint64_t line;
        std::vector<std::size_t> chain;
    };
    const Case cases[] = {
        {0, {}}, {1, {0}}, {5, {0, 1}}, {8, {0, 2}}, {12, {0, 2, 3}}, {25, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(breadcrumb_symbol_chain(symbols, c.line), c.chain);
    }
}

TEST(Breadcrumbs, LongPathsCollapseTheirMiddleFolders)
{
    const CrumbMeasure m = fixed_measure();
    const std::vector<PathCrumb> path = breadcrumb_path_crumbs("/w/aa/bbb/cc/f.rs", "/w");
    // 14 + 21 + 14 + (28 + 17) + 3 separators of 20.
    EXPECT_EQ(breadcrumb_path_width(m, path), 154);
    EXPECT_EQ(texts(breadcrumb_layout_path(m, path, 154)), (Strings{"aa", "bbb", "cc", "f.rs"}));
    EXPECT_EQ(texts(breadcrumb_layout_path(m, path, 153)), (Strings{"aa", "\u2026", "cc", "f.rs"}));
    EXPECT_EQ(texts(breadcrumb_layout_path(m, path, 120)), (Strings{"aa", "\u2026", "f.rs"}));
    EXPECT_EQ(texts(breadcrumb_layout_path(m, path, 100)), (Strings{"\u2026", "f.rs"}));
    // The two remaining crumbs need 7 + 20 + 45 = 72 px, yet they stay at a width of 10: the
    // result may be wider than asked.
    EXPECT_EQ(texts(breadcrumb_layout_path(m, path, 10)), (Strings{"\u2026", "f.rs"}));
}

TEST(Breadcrumbs, LeadingSymbolsGiveWayBeforeThePath)
{
    const CrumbMeasure m = fixed_measure();
    const std::vector<PathCrumb> path = breadcrumb_path_crumbs("/w/a/src/main.cpp", "/w");
    // With the glyphs: Outer 51, Inner 51, leaf 44; three crumbs need 206 px beside the path,
    // which keeps 60 + "…" + separator + icon = 104 px.
    const std::vector<SymbolCrumb> chain = {{0, 2, "Outer"}, {1, 0, "Inner"}, {2, 0, "leaf"}};
    struct Case {
        float bar;
        Strings path;
        Strings symbols;
    };
    // The bar loses 28 px before anything is fitted, so 28 + 104 + 206 = 338 is the narrowest that
    // keeps all three symbols. At 337, "…", Inner and leaf take 7 + 51 + 44 + 60 = 162, leaving
    // 147 for a path of 141. At 223, "…" and leaf take 91, which leaves exactly the 104 the path
    // keeps.
    const Case cases[] = {
        {338, {"\u2026", "main.cpp"}, {"Outer", "Inner", "leaf"}},
        // One symbol gone: the whole path fits again.
        {337, {"a", "src", "main.cpp"}, {"\u2026", "Inner", "leaf"}},
        {223, {"\u2026", "main.cpp"}, {"\u2026", "leaf"}},
        // Only the last symbol stays, after a "…", the file shortened to 45 % of the room.
        {222, {"\u2026", "main\u2026"}, {"\u2026", "leaf"}},
        {100, {"\u2026", "main.cpp"}, {}},
        {20, {"\u2026", "main.cpp"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar);
        const CrumbFit fit = breadcrumb_fit(m, path, chain, c.bar);
        EXPECT_EQ(texts(fit.path), c.path);
        EXPECT_EQ(names(fit.symbols), c.symbols);
    }
    // The collapsed symbol crumb has no symbol behind it.
    EXPECT_EQ(breadcrumb_fit(m, path, chain, 337).symbols[0].index, -1);
}

TEST(Breadcrumbs, AFileOutsideTheFolderKeepsLessRoomForItsPath)
{
    const CrumbMeasure m = fixed_measure();
    const std::vector<PathCrumb> path = breadcrumb_path_crumbs("/tmp/x.c", "/w");
    const std::vector<SymbolCrumb> chain = {{0, 0, "run"}};
    // One crumb: the path keeps 60 + 17 px; "run" with its glyph takes 37 and a separator 20.
    const CrumbFit roomy = breadcrumb_fit(m, path, chain, 28 + 134);
    EXPECT_EQ(texts(roomy.path), (Strings{"/tmp/x.c"}));
    EXPECT_EQ(names(roomy.symbols), (Strings{"run"}));
    // One pixel less leaves 76 for the path. The text with its icon needs only 73, but the limit
    // is the reserved 77, so the file crumb is shortened all the same.
    const CrumbFit tight = breadcrumb_fit(m, path, chain, 28 + 133);
    EXPECT_EQ(texts(tight.path), (Strings{"/tmp\u2026"}));
    EXPECT_EQ(names(tight.symbols), (Strings{"run"}));
}

TEST(Breadcrumbs, AfterAnEditTheLastOutlineShowsUntilAJobHasReadTheNewOne)
{
    testing::use_test_thread_as_event_loop();
    auto waker = std::make_shared<testing::TestLoopWaker>();
    App app(std::make_shared<AppEventQueue>(waker));
    WindowState& window = app_add_window(app);
    // Holds each job until run_job is called. Jobs already run still count in size(), so the
    // second job has index 1.
    testing::HeldJobs jobs;
    window.jobs = &jobs;
    editor::Document doc = editor::doc_new(1, core::Rope("def first():\n    pass\n"));
    doc.language = editor::language_for_file_name("a.py");
    // Asks for the outline as a frame would, so a call can also start a job. Later calls that
    // discard the names are made for that effect.
    const auto outline_names = [&] {
        Strings out;
        if (const CrumbOutline* outline = breadcrumb_outline(window, doc))
            for (const CrumbSymbol& symbol : outline->symbols)
                out.push_back(symbol.name);
        return out;
    };
    // The first outline is read at once.
    EXPECT_EQ(outline_names(), Strings({"first"}));
    EXPECT_EQ(jobs.size(), 0U);

    core::doc_apply_transaction(doc, *core::op_insert_text(doc, "def second():\n    pass\n", {}),
                                core::ForceMerge::No);
    EXPECT_EQ(outline_names(), Strings({"first"}));
    // Frames painted while the job runs start no other.
    EXPECT_EQ(outline_names(), Strings({"first"}));
    ASSERT_EQ(jobs.size(), 1U);
    jobs.run_job(0);
    app_drain_events(app);
    EXPECT_EQ(outline_names(), Strings({"second", "first"}));
    EXPECT_EQ(jobs.size(), 1U);

    // An edit that leaves the outline as it was repaints nothing when the job ends.
    doc.selection = core::SelRange::caret(core::text_len_chars(doc.text));
    core::doc_apply_transaction(doc, *core::op_insert_text(doc, "# note", {}),
                                core::ForceMerge::No);
    // Cleared before the job starts, so that any repaint requested from here on shows up in the
    // checks below.
    window.redraw = false;
    window.frame.damage = {false, {}};
    (void)outline_names();
    ASSERT_EQ(jobs.size(), 2U);
    jobs.run_job(1);
    app_drain_events(app);
    EXPECT_FALSE(window.redraw);
    EXPECT_TRUE(window.frame.damage.rects.empty());

    // While input goes on, the read waits for a pause; the idle step asks for the bar then.
    core::ManualClock clock;
    // The window keeps a pointer, so advancing this clock moves the time the window sees.
    window.clock = &clock;
    // Marks input as having just happened; the 300 ms pause is counted from here.
    window.input.blink_start = clock.now();
    // Nothing is painted in this test, so the bar's rectangle must be set by hand for the idle
    // step to have an area to damage.
    window.frame.breadcrumbs.bar = {0, 30, 400, 22};
    core::doc_apply_transaction(doc, *core::op_insert_text(doc, "\ndef third():\n", {}),
                                core::ForceMerge::No);
    EXPECT_EQ(outline_names(), Strings({"second", "first"}));
    EXPECT_EQ(jobs.size(), 2U);
    // Before the pause is over, the idle step only returns the due time and damages nothing. Once
    // 300 ms have passed it damages the bar and returns none, and the next outline request starts
    // the third job.
    ASSERT_TRUE(breadcrumbs_idle(window, clock.now()));
    EXPECT_TRUE(window.frame.damage.rects.empty());
    clock.advance_millis(300);
    EXPECT_FALSE(breadcrumbs_idle(window, clock.now()));
    EXPECT_EQ(window.frame.damage.rects.size(), 1U);
    (void)outline_names();
    EXPECT_EQ(jobs.size(), 3U);
}

} // namespace
} // namespace quorv::app
