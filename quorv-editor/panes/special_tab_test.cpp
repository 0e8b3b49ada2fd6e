/*
 * Checks how special tabs are reused, refreshed and brought back from parking, using a fake diff
 * view that records calls instead of computing a diff. Further tests cover the log view reset,
 * opening a file from disk and renaming remembered paths. The diff test runs as one sequence on a
 * single set, so its later steps depend on the ids, titles and tab order left by earlier ones.
 */
#include "quorv-editor/panes/special_tab.h"

#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/layout/view_geometry.h"
#include "quorv-editor/load/load_result.h"
#include "quorv-editor/panes/panes.h"

#include <fstream>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// Stands in for a real diff view: it stores options and flags, returns the given text and leaves
// positioning empty.
class FakeDiff final : public DiffViewState {
public:
    explicit FakeDiff(std::string text)
        : m_text(std::move(text))
    {
    }
    // Fixed at 3, which differs from the line count of the texts used, so a test can tell that the
    // rows come from the view.
    std::uint64_t row_count() const override { return 3; }
    std::array<std::uint8_t, 2> options() const override { return m_options; }
    void set_options(std::array<std::uint8_t, 2> options) override { m_options = options; }
    std::array<bool, 2> side_flags() const override { return m_flags; }
    void set_side_flags(std::array<bool, 2> flags) override { m_flags = flags; }
    bool side_has_content(int) const override { return true; }
    core::Rope combined_text() const override { return core::Rope(m_text); }
    // Keeps the old view's first option, which lets a test prove which view was handed over.
    void carry_state_from(const DiffViewState& old) override { carried = old.options()[0]; }
    void reset_position() override {}
    void move_to_first_item() override {}
    void build_rows() override { ++builds; }

    int builds = 0;
    // No option byte can be -1, so this value means that nothing was carried.
    int carried = -1;

private:
    std::string m_text;
    std::array<std::uint8_t, 2> m_options{};
    std::array<bool, 2> m_flags{};
};

std::string whole_text(const Document& doc)
{
    return core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
}

TEST(SpecialTabs, VirtualTextsAreReusedByTitleButNeverAFileTab)
{
    DocumentSet set;
    docs_insert_open(set, doc_new_for_path(++set.next_id, "/tmp/Notes"));
    // The file tab gets the very title used below, so only its path keeps it from being reused.
    set.docs[0].special_title = "Notes";
    const std::size_t first = docs_open_virtual(set, "Notes", "one");
    EXPECT_EQ(first, 1u);
    // Same title, same index: the text is replaced and the document count stays at 2.
    EXPECT_EQ(docs_open_virtual(set, "Notes", "two"), first);
    EXPECT_EQ(set.docs.size(), 2u);
    EXPECT_EQ(whole_text(set.docs[first]), "two");
    EXPECT_EQ(set.active, first);
    EXPECT_EQ(doc_read_only_reason(set.docs[first])->id(), "editor-readonly-tab");
    const std::size_t terminal = docs_open_terminal_tab(set, "Notes");
    EXPECT_TRUE(set.docs[terminal].terminal_tab);
    // A terminal with the same title now exists, yet the text goes back to its own tab.
    EXPECT_EQ(docs_open_virtual(set, "Notes", "three"), first);
}

TEST(SpecialTabs, DiffTabsRefreshByIdAndComeBackFromParking)
{
    DocumentSet set;
    // Both values differ from the fake's zeros, so finding 7 and 9 later shows that the defaults
    // were applied.
    set.diff_defaults = {7, 9};
    auto view = std::make_unique<FakeDiff>("a\nb");
    const std::size_t index =
        docs_open_diff_view(set, false, 0, "Diff a", std::move(view), false, 0);
    const std::uint64_t id = set.docs[index].id;
    EXPECT_EQ(set.docs[index].diff_view->options(), (std::array<std::uint8_t, 2>{7, 9}));
    EXPECT_EQ(doc_visual_row_count(set.docs[index]), 3u);
    // By id the tab is refreshed although the title changed.
    docs_open_diff_view(set, true, id, "Diff b", std::make_unique<FakeDiff>("c"), false, 0);
    ASSERT_EQ(set.docs.size(), 1u);
    EXPECT_EQ(set.docs[0].special_title, "Diff b");
    EXPECT_EQ(whole_text(set.docs[0]), "c");

    // Updating keeps the scroll and carries the old view's state over.
    set.docs[0].scroll_top = 12.0;
    auto fresh = std::make_unique<FakeDiff>("d");
    // The raw pointer outlives the move because the tab then owns the view; it may be used until
    // the tab's content is replaced again.
    FakeDiff* fresh_view = fresh.get();
    EXPECT_EQ(docs_update_diff_view(set.docs, id, "Diff b", std::move(fresh)),
              std::pair(true, std::size_t{0}));
    // 7 is the first option of the replaced view, taken from the set's defaults.
    EXPECT_EQ(fresh_view->carried, 7);
    EXPECT_EQ(set.docs[0].scroll_top, 12.0);
    // An unknown id reports the document count, here 1, as the index.
    EXPECT_EQ(docs_update_diff_view(set.docs, id + 5, "x", std::make_unique<FakeDiff>("")),
              std::pair(false, std::size_t{1}));

    // A parked diff tab reused by title moves to the end of the open tabs.
    docs_insert_open(set, doc_new_virtual(++set.next_id, "other", "text"));
    // The new pane shows only the other text, so the diff tab is parked behind it at index 1.
    pane_split_with_document(set, 0, false, set.docs[1].id, set.current_pane);
    ASSERT_EQ(set.open_count, 1u);
    ASSERT_EQ(set.docs.size(), 2u);
    const std::size_t reused =
        docs_open_diff_view(set, false, 0, "Diff b", std::make_unique<FakeDiff>("e"), false, 0);
    // The index stays 1, but open_count grows from 1 to 2, so the tab now counts as open.
    EXPECT_EQ(reused, 1u);
    EXPECT_EQ(set.open_count, 2u);
    // The same id shows that the parked tab was reused and not replaced by a new one.
    EXPECT_EQ(set.docs[reused].id, id);
    EXPECT_EQ(set.active, reused);
}

TEST(SpecialTabs, LogResetKeepsOnlyTheGenerations)
{
    // The two numbers are the load and detail generations; each must come out one higher.
    LogViewState state{"old", "f", 3, 5, nullptr};
    log_view_reset(state, "new", "");
    EXPECT_EQ(state.query, "new");
    EXPECT_EQ(state.load_generation, 4u);
    EXPECT_EQ(state.detail_generation, 6u);
}

TEST(DocumentContent, OpenFromDiskAndRememberedPathsMove)
{
    quorv::testing::TempDir dir;
    const std::string path = (dir.path() / "a.md").string();
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is opened below.
    std::ofstream(path) << "x\r\ny\r\n";
    Result<Document> opened = doc_open_from_disk(path);
    ASSERT_TRUE(opened.ok());
    const Document& doc = opened.value();
    EXPECT_EQ(doc.id, detached_document_id);
    EXPECT_EQ(doc.path, path);
    EXPECT_EQ(doc.language.id, "markdown");
    EXPECT_EQ(doc.line_ending, core::LineEnding::CrLf);
    EXPECT_FALSE(doc_open_from_disk(path + ".missing").ok());

    // The third path shares the characters of the old folder's name but lies outside it, so it
    // must not move. The folder itself moves as well, although the old prefix is passed with a
    // trailing slash.
    const std::map<std::string, int> pending{{"/w/old/a", 1}, {"/w/old", 2}, {"/w/older/b", 3}};
    const auto moved = pending_paths_moved(pending, "/w/old/", "/w/new");
    // Only moved entries are returned, with their values, and the folder comes before the file
    // inside it.
    EXPECT_EQ(moved, (std::vector<std::pair<std::string, int>>{{"/w/new", 2}, {"/w/new/a", 1}}));
}

} // namespace
} // namespace quorv::editor
