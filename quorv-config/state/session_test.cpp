/*
 * Checks how session JSON is read and written, mostly by feeding short JSON texts to the reader
 * and comparing the fields that come back. Most inputs mix good and bad values, because the reader
 * repairs or drops bad parts and still returns a session. The cases therefore pin down how much is
 * lost each time: one list element, one field or a whole layout. Only the first test sends a
 * filled session through writer, text and reader; the pane tree is also read directly to reach its
 * depth limit.
 */
#include "quorv-config/state/session.h"

#include "quorv-config/testing/state_samples.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::config {
namespace {

JsonValue parse_json(std::string_view text)
{
    return testing::parse_json(text);
}

// Reads with the fixed folder "/p" and drops the old page positions, so a test about those has to
// call state_read_session itself.
std::optional<SessionEntry> read(std::string_view text)
{
    std::vector<LegacyPlace> legacy;
    return state_read_session(parse_json(text), "/p", legacy);
}

TEST(SessionRecord, FullSessionWritesAndReadsBackEqual)
{
    const SessionEntry session = testing::full_session("/work/alpha");
    std::vector<LegacyPlace> legacy;
    const JsonValue written = state_write_session(session);
    std::string text;
    // Going through text rather than handing the JsonValue straight back also covers number
    // formatting and string escaping.
    json_write_pretty(written, text);
    const std::optional<SessionEntry> back =
        state_read_session(parse_json(text), "/work/alpha", legacy);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, session) << text;
    EXPECT_TRUE(legacy.empty());
}

TEST(SessionRecord, EmptyObjectReadsAsDefaultsAndWritesOnlyFiles)
{
    const std::optional<SessionEntry> session = read("{}");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->folder, "/p");
    EXPECT_EQ(state_write_session(*session), parse_json(R"({"files": [], "folder": "/p"})"));
    SessionEntry no_folder;
    EXPECT_EQ(state_write_session(no_folder), parse_json(R"({"files": []})"));
    std::vector<LegacyPlace> legacy;
    // An array is valid JSON but no object, the one kind of input here that yields no session at
    // all.
    EXPECT_FALSE(state_read_session(parse_json("[]"), "/p", legacy));
}

TEST(SessionRecord, InvalidElementsAreSkippedFieldByField)
{
    const std::optional<SessionEntry> session = read(R"({
        "files": ["", "/p/a", {"untitled": ""}, {"untitled": "New"}, 4],
        "active": 1,
        "bookmarks": {"/p/a": [3, 3.5, -1, "x"], "/p/b": []},
        "folds": {"/p/a": [[1, 4], [5, 5], [1], [1, 2, 3]]},
        "run": "",
        "window": {"width": 800, "height": 600, "scale": 1, "x": 5}})");
    ASSERT_TRUE(session);
    const std::vector<SessionFile> files = {{SessionFileKind::Path, "/p/a"},
                                            {SessionFileKind::Untitled, "New"}};
    EXPECT_EQ(session->files, files);
    // The number is not remapped when entries are skipped: "/p/a" stood at position 1 in the JSON
    // and is now 0, so 1 means "New".
    EXPECT_EQ(session->active, 1U);
    // Only 3 is a whole, non-negative number. "/p/b" has no lines and loses its key too.
    EXPECT_EQ(session->bookmarks, (PathKeyed<std::vector<std::uint64_t>>{{"/p/a", {3}}}));
    ASSERT_EQ(session->folds.size(), 1U);
    // A fold needs exactly two numbers, and [5, 5] spans nothing, so one of four survives.
    EXPECT_EQ(session->folds[0].second,
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 4}}));
    EXPECT_EQ(session->run, "");
    ASSERT_TRUE(session->window);
    // A position needs both coordinates; "x" without "y" is ignored while the size is kept.
    EXPECT_FALSE(session->window->has_position);
    // An empty "run" counts as set and is written back, whereas a session read without the key
    // writes none.
    EXPECT_EQ(*json_object_get(state_write_session(*session), "run"), JsonValue(""));

    // With two files only 0 and 1 are valid. Anything else leaves the active file unset instead of
    // being clamped.
    for (const char* active : {"2", "1.5", "-1", "\"1\""}) {
        SCOPED_TRACE(active);
        const std::optional<SessionEntry> other =
            read(std::string(R"({"files": ["/a", "/b"], "active": )") + active + "}");
        EXPECT_FALSE(other->active);
    }
    EXPECT_FALSE(read(R"({"window": {"width": 800, "height": 600, "scale": 0}})")->window);
}

TEST(SessionRecord, OldPagePositionsGoToTheCaller)
{
    std::vector<LegacyPlace> legacy;
    const std::optional<SessionEntry> session = state_read_session(
        parse_json(R"({"pdfPlaces": {"/d/a.pdf": [3, 0.25], "": [1, 0], "/d/b.pdf": [1.5, 0]},
                 "bookPlaces": {"/d/c.epub": [2, 0.5]}})"),
        "/d", legacy);
    ASSERT_TRUE(session);
    // The empty path and the fractional page 1.5 are dropped; the PDF entries come before the book
    // entries.
    const std::vector<LegacyPlace> expected = {{"/d/a.pdf", 3, 0.25F}, {"/d/c.epub", 2, 0.5F}};
    EXPECT_EQ(legacy, expected);
    EXPECT_EQ(json_object_get(state_write_session(*session), "pdfPlaces"), nullptr);
}

// Each round wraps the previous text as the "first" child, so the deepest leaf ends up at a depth
// equal to `splits`; 0 gives a lone leaf.
std::string nested_splits(int splits)
{
    std::string text = R"({"pane": 0})";
    for (int i = 0; i < splits; ++i)
        text = R"({"split": "row", "share": 0.5, "first": )" + text + R"(, "second": {"pane": 1}})";
    return text;
}

TEST(SessionPaneLayout, TreeAndPaneChecks)
{
    // 32 splits put the deepest leaf at depth 32, the last one allowed; one more split makes the
    // whole tree unreadable.
    EXPECT_TRUE(session_read_pane_tree(parse_json(nested_splits(32)), 0));
    EXPECT_FALSE(session_read_pane_tree(parse_json(nested_splits(33)), 0));
    EXPECT_FALSE(session_read_pane_tree(parse_json(R"({"pane": -1})"), 0));

    struct Case {
        const char* split;
        double share;
        bool column;
        float read_share;
    };
    // Shares are clamped to 0.05 through 0.95, so 0.01 and 2 land on the limits. The split name is
    // case-sensitive: "Column" reads as a row and is not an error.
    for (const Case& c : {Case{"column", 0.01, true, 0.05F}, Case{"Column", 2, false, 0.95F},
                          Case{"row", 0.3, false, 0.3F}}) {
        SCOPED_TRACE(c.split);
        const std::string text = std::string(R"({"split": ")") + c.split + R"(", "share": )" +
                                 std::to_string(c.share) +
                                 R"(, "first": {"pane": 0}, "second": {"pane": 1}})";
        const std::optional<PaneNode> node = session_read_pane_tree(parse_json(text), 0);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->column, c.column);
        EXPECT_FLOAT_EQ(node->share, c.read_share);
    }

    // One pane without "tabs" voids the layout, however good the others are; so does a bad
    // leaf.
    EXPECT_FALSE(read(R"({"panes": {"panes": [{"tabs": [0]}, {}], "tree": {"pane": 0}}})")->panes);
    EXPECT_FALSE(read(R"({"panes": {"panes": [{"tabs": [0]}], "tree": {"pane": -1}}})")->panes);
    const std::optional<SessionEntry> good =
        read(R"({"panes": {"panes": [{"tabs": [0, -1, "x", 2]}], "tree": {"pane": 0}}})");
    ASSERT_TRUE(good->panes);
    // Bad tab numbers are skipped singly. The 2 stays although this session lists no files, so
    // tabs are not checked against the file list here.
    EXPECT_EQ(good->panes->panes[0].tabs, (std::vector<std::uint64_t>{0, 2}));
}

TEST(SessionTerminalLayout, GroupsMustCoverTheTabs)
{
    struct Case {
        const char* terminal;
        // Groups expected after reading; 0 means the grouping was dropped while the terminal
        // itself remains.
        std::size_t groups;
    };
    // Group sizes must add up to the number of tabs: 1 + 2 fits three tabs but not four. A single
    // plain group over all tabs is dropped as well, yet kept once it carries "otherDock".
    const Case cases[] = {
        {R"({"tabs": ["/a", "/b"], "groups": [{"tabs": 2}]})", 0},
        {R"({"tabs": ["/a", "/b"], "groups": [{"tabs": 2, "otherDock": true}]})", 1},
        {R"({"tabs": ["/a", "/b", "/c"], "groups": [{"tabs": 1}, {"tabs": 2}]})", 2},
        {R"({"tabs": ["/a", "/b", "/c", "/d"], "groups": [{"tabs": 1}, {"tabs": 2}]})", 0},
        {R"({"tabs": ["/a", "/b"], "groups": [{"tabs": 0}, {"tabs": 0.5}, {"tabs": 2}]})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal);
        const std::optional<SessionEntry> session =
            read(std::string(R"({"terminal": )") + c.terminal + "}");
        ASSERT_TRUE(session->terminal);
        EXPECT_EQ(session->terminal->groups.size(), c.groups);
    }

    const std::optional<SessionEntry> session = read(R"({"terminal": {
        "tabs": ["/a", "/b", "/c"], "active": 9,
        "outputs": ["out-1", "has space", "../x", 3],
        "groups": [{"tabs": 2, "editor": {"pane": 0, "tab": 1, "active": "yes"}, "otherDock": true},
                   {"tabs": 1, "share": -2}]}})");
    const SessionTerminal& terminal = *session->terminal;
    // Unlike the active file, an active terminal past the end is clamped: 9 becomes 2, the last of
    // three tabs.
    EXPECT_EQ(terminal.active, 2U);
    // Unusable names become empty strings instead of being removed, so later entries keep their
    // positions.
    EXPECT_EQ(terminal.outputs, (std::vector<std::string>{"out-1", "", "", ""}));
    ASSERT_EQ(terminal.groups.size(), 2U);
    // "active" must be a boolean; "yes" voids the editor place but not the group around it.
    EXPECT_FALSE(terminal.groups[0].editor);
    EXPECT_TRUE(terminal.groups[0].other_dock);
    EXPECT_EQ(terminal.groups[1].share, 1.0F);
    // Without one usable tab there is no terminal.
    EXPECT_FALSE(read(R"({"terminal": {"tabs": [1, 2]}})")->terminal);
}

TEST(SessionToolPanels, TabsNeedTheirToolState)
{
    const std::optional<SessionEntry> bare = read(R"({"aux": {"tabs": [
        {"kind": "outline"}, {"kind": "search"}, {"kind": "bookmarks", "right": true}],
        "bottom": {"open": true, "shown": "Search"}}})");
    ASSERT_TRUE(bare->aux);
    // A tab is kept only if the state of its tool is present in the same object, and here none is.
    EXPECT_TRUE(bare->aux->tabs.empty());
    EXPECT_TRUE(bare->aux->bottom.open);
    // The panel stays open even though the tool it should show is dropped.
    EXPECT_FALSE(bare->aux->bottom.shown);

    const std::optional<SessionEntry> full = read(R"({"aux": {"tabs": [
        {"kind": "search"}, {"kind": "bookmarks", "right": true}],
        "search": {"query": "q"}, "bookmarks": "/p/a"}})");
    const std::vector<AuxTab> tabs = {{ToolKind::Search, false}, {ToolKind::Bookmarks, true}};
    EXPECT_EQ(full->aux->tabs, tabs);
    EXPECT_EQ(full->aux->search->query, "q");
}

} // namespace
} // namespace quorv::config
