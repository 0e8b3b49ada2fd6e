/*
 * Tests the picker by driving it as a user would: most tests open it on a `WindowState` without a
 * real window, send key presses, and check its rows, the documents and the focus. The fixture
 * opens one small Rust document whose character offsets the jump and symbol tests rely on. The
 * last test needs no window and checks the layout arithmetic with fixed numbers.
 */
#include "quorv-app/picker/picker.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/commands/command_handlers.h"
#include "quorv-app/commands/command_table.h"
#include "quorv-app/commands/keymap.h"
#include "quorv-app/picker/file_listing.h"
#include "quorv-app/picker/picker_layout.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/panes/document_set.h"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// Provides a window with one document, a laid-out size and a clock that tests control.
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, as the calls after it are meant for the event-loop thread.
        testing::use_test_thread_as_event_loop();
        window.clock = &clock;
        // Line starts are 0, 13, 15, 27 and 29, and later tests compare against them, so changing
        // this text means changing their numbers. The 60 extra newlines make the document longer
        // than its code.
        editor::Document doc = editor::doc_new(
            ++window.docs.next_id, core::Rope("fn alpha() {\n}\nfn beta() {\n}\nstruct Gamma {}\n" +
                                              std::string(60, '\n')));
        doc.language.id = "rust";
        window.docs.active = editor::docs_insert_open(window.docs, std::move(doc));
        // A window on screen: the layout gives the picker its rectangle.
        window.has_renderer = true;
        window.layout_inputs.width = 1200;
        window.layout_inputs.height = 800;
    }

    // Sends one key press per character, so the list is filtered again after each, as with real
    // typing. A failed assertion ends only this helper, not the test that called it.
    void type(std::string_view text)
    {
        for (const char c : text)
            ASSERT_TRUE(picker_key(window, testing::key_press(c, std::string(1, c))));
    }

    // Turns the rows into command names. It needs an open picker in command mode, because only
    // then are the items indexes into the command order.
    std::vector<std::string> command_rows() const
    {
        std::vector<std::string> names;
        for (const std::uint64_t item : window.picker->items)
            names.emplace_back(command_variant_name(command_order()[item]));
        return names;
    }

    // Declared before the window, which keeps a pointer to it, so that it is destroyed after the
    // window.
    core::ManualClock clock;
    WindowState window;
};

TEST_F(PickerTest, CommandQueryFiltersAndEnterRunsTheCommand)
{
    picker_open(window, PickerKind::QuickOpen, ">");
    EXPECT_EQ(window.focus, FocusArea::PickerQuery);
    EXPECT_EQ(picker_mode(window), PickerMode::Commands);
    // The size of the unfiltered list, against which the filtered one is compared.
    const std::size_t all = window.picker->items.size();
    type("split rig");
    EXPECT_LT(window.picker->items.size(), all);
    ASSERT_FALSE(window.picker->items.empty());
    EXPECT_EQ(command_rows().front(), "SplitRight");

    // Enter must close the picker, return the focus to the editor, run the command and remember
    // it; the checks below take these one by one.
    ASSERT_TRUE(picker_key(window, testing::key_press(key::enter)));
    EXPECT_FALSE(picker_is_open(window));
    EXPECT_EQ(window.focus, FocusArea::Editor);
    EXPECT_EQ(window.docs.pane_layout.kind, editor::PaneNode::Kind::Split);
    EXPECT_EQ(window.picker_memory.recent_commands, std::vector<CommandId>{CommandId::SplitRight});

    // The command run last leads the unfiltered list in its own group.
    picker_open(window, PickerKind::QuickOpen, ">");
    EXPECT_EQ(window.picker->recent_count, 1u);
    EXPECT_EQ(command_rows().front(), "SplitRight");
}

TEST_F(PickerTest, CommandsAreFoundByTheirNameAndOnlyThoseThatCanRunAreListed)
{
    struct Case {
        const char* query;
        const char* first;
    };
    // Titles shorter than the name users know ("Open…") are found by that name too.
    for (const Case c : {Case{"open file", "OpenFile"}, Case{"new file", "NewFile"},
                         Case{"next tab", "NextTab"}, Case{"toggle sidebar", "ToggleSidebar"}}) {
        SCOPED_TRACE(c.query);
        picker_open(window, PickerKind::QuickOpen, std::string(">") + c.query);
        ASSERT_FALSE(window.picker->items.empty());
        EXPECT_EQ(command_rows().front(), c.first);
    }
    picker_open(window, PickerKind::QuickOpen, ">");
    ASSERT_FALSE(window.picker->items.empty());
    // With no text after ">" nothing is filtered by name, so this covers the complete list.
    for (const std::uint64_t item : window.picker->items) {
        SCOPED_TRACE(command_variant_name(command_order()[item]));
        EXPECT_TRUE(command_has_handler(command_order()[item]));
    }
}

TEST_F(PickerTest, RecentCommandsKeepFiveWithoutRepeats)
{
    // Seven runs of six different commands, one more than the memory holds, with `SplitRight`
    // repeated. If all of them run, the repeat has to move `SplitRight` to the front: left in its
    // old place it would be the oldest entry and drop out, and the count below would be 0.
    const std::vector<CommandId> run = {CommandId::SplitRight,        CommandId::SplitDown,
                                        CommandId::SplitRight,        CommandId::Unsplit,
                                        CommandId::NextPane,          CommandId::PreviousPane,
                                        CommandId::ToggleExpandedPane};
    for (const CommandId id : run) {
        picker_open(window, PickerKind::QuickOpen, ">");
        const auto at = std::find(command_order().begin(), command_order().end(), id);
        auto& items = window.picker->items;
        const auto row = std::find(items.begin(), items.end(),
                                   static_cast<std::uint64_t>(at - command_order().begin()));
        // A command the picker does not list at this point is skipped. Fewer than five may then be
        // remembered, which is why the size is checked as an upper limit.
        if (row == items.end())
            continue;
        window.picker->selected = static_cast<std::size_t>(row - items.begin());
        picker_accept(window);
    }
    const std::vector<CommandId>& recent = window.picker_memory.recent_commands;
    EXPECT_LE(recent.size(), 5u);
    EXPECT_EQ(std::count(recent.begin(), recent.end(), CommandId::SplitRight), 1);
}

TEST_F(PickerTest, GoToLinePreviewsAndEscapePutsTheViewBack)
{
    picker_open(window, PickerKind::QuickOpen);
    type(":4");
    EXPECT_EQ(picker_mode(window), PickerMode::GoToLine);
    const editor::Document& doc = window.docs.docs[*window.docs.active];
    EXPECT_EQ(doc.selection.head.value(), 27u); // the start of line 4
    ASSERT_TRUE(picker_key(window, testing::key_press(key::escape)));
    EXPECT_FALSE(picker_is_open(window));
    EXPECT_EQ(doc.selection.head.value(), 0u);

    picker_open(window, PickerKind::QuickOpen);
    type(":3");
    ASSERT_TRUE(picker_key(window, testing::key_press(key::enter)));
    EXPECT_EQ(doc.selection.head.value(), 15u);
    EXPECT_EQ(window.focus, FocusArea::Editor);
}

TEST_F(PickerTest, SymbolQueryListsAndSelectsTheSymbol)
{
    picker_open(window, PickerKind::QuickOpen, "@");
    // The document declares two functions and one struct.
    ASSERT_EQ(window.picker->items.size(), 3u);
    type("gam");
    ASSERT_EQ(window.picker->items.size(), 1u);
    ASSERT_TRUE(picker_key(window, testing::key_press(key::enter)));
    const editor::Document& doc = window.docs.docs[*window.docs.active];
    // "Gamma" on the fifth line is selected.
    EXPECT_EQ(doc.selection.anchor.value(), 36u);
    EXPECT_EQ(doc.selection.head.value(), 41u);
}

TEST_F(PickerTest, FilesComeFromTheListingAndOpenAtTheTypedLine)
{
    quorv::testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "src/app");
    // Files inside this folder must not appear in the listing, so two of the three files created
    // here are expected.
    std::filesystem::create_directories(dir.path() / ".git/objects");
    std::ofstream(dir.path() / "src/app/main.rs") << "a\nb\nc\n";
    std::ofstream(dir.path() / "README.md") << "x\n";
    std::ofstream(dir.path() / ".git/objects/blob") << "x\n";
    window.docs.workspace = editor::Workspace{dir.path().string(), {}};

    const PickerFileIndex index = list_workspace_files(dir.path().string());
    std::vector<std::string> entries = index.entries;
    // Sorted first, so the test does not depend on the order in which the listing finds files.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"README.md", "src/app/main.rs"}));
    // With a cap of 1 and two files to find, the listing has to report that it stopped early.
    EXPECT_TRUE(list_workspace_files(dir.path().string(), 1).truncated);

    // Without an event sender the listing job runs at once.
    picker_open(window, PickerKind::QuickOpen);
    ASSERT_TRUE(window.picker->files);
    EXPECT_EQ(window.picker->items.size(), 2u);
    // "mainrs" lacks the dot of "main.rs", so this also checks that matching may skip characters.
    // The part after the colon becomes the position and does not narrow the list.
    type("mainrs:2");
    ASSERT_EQ(window.picker->items.size(), 1u);
    ASSERT_TRUE(window.picker->go_to.has_value());
    ASSERT_TRUE(picker_key(window, testing::key_press(key::enter)));
    EXPECT_FALSE(picker_is_open(window));
    const editor::Document& opened = window.docs.docs[*window.docs.active];
    ASSERT_TRUE(opened.path.has_value());
    EXPECT_TRUE(opened.path->ends_with("src/app/main.rs"));
}

TEST_F(PickerTest, KeysMoveTheSelectionAndKeepItVisible)
{
    picker_open(window, PickerKind::QuickOpen, ">");
    // The list must be longer than a page, or the page-down and visibility checks below would
    // prove nothing.
    ASSERT_GT(window.picker->items.size(), 20u);
    ASSERT_TRUE(picker_key(window, testing::key_press(key::up)));
    EXPECT_EQ(window.picker->selected, window.picker->items.size() - 1); // wraps
    ASSERT_TRUE(picker_key(window, testing::key_press(key::down)));
    EXPECT_EQ(window.picker->selected, 0u);
    // Starts from row 0, so the new selection equals the distance moved.
    ASSERT_TRUE(picker_key(window, testing::key_press(key::page_down)));
    const std::size_t page = window.picker->selected;
    EXPECT_GT(page, 4u);
    EXPECT_TRUE(window.picker->jump);
    const PickerLayout layout = picker_layout(*window.picker, window.layout.picker);
    const auto [first, end] =
        picker_visible_range(layout, window.picker->items.size(), window.picker->scroll);
    // The range excludes its end, so the row is visible when `first` <= `page` < `end`.
    EXPECT_LE(first, page);
    EXPECT_GT(end, page);
    // Only the rows that fit are visible, not the whole list.
    EXPECT_LE(end - first, 11u);
}

TEST(PickerLayoutTest, GroupedRowsAndVisibleRange)
{
    OverlayPicker picker;
    picker.items.resize(10);
    picker.recent_count = 3;
    // Of the 192 px, 42 lie above the list and 30 below it, which leaves exactly five rows of 24
    // px.
    const PickerLayout layout = picker_layout(picker, {0, 0, 560, 72 + 24 * 5});
    ASSERT_TRUE(layout.grouped);
    EXPECT_EQ(layout.list.y, 42);
    EXPECT_EQ(layout.list.height, 120);
    EXPECT_EQ(picker_row_offset(layout, 0), 22);
    // The "All" header lies 22 + 72 below the list top, row 3 starts 44 + 72 below it.
    EXPECT_EQ(picker_row_offset(layout, 3), 44 + 72);
    // Ten rows of 24 px and two headers of 22 px.
    EXPECT_EQ(picker_content_height(layout, 10), 240 + 44);
    // Rows 0 to 2, the "All" header and the top of row 3 fit the 120 px.
    EXPECT_EQ(picker_visible_range(layout, 10, 0), (std::pair<std::size_t, std::size_t>{0, 4}));
    // Row 1 starts at 42 + 22 + 24 = 88, so y 89 is its second pixel.
    EXPECT_EQ(picker_row_at(layout, 10, 0, 10, 42 + 22 + 24 + 1), std::optional<std::size_t>(1));

    // When every row is recent there is no second group to separate, so the headers are dropped.
    picker.recent_count = 10;
    EXPECT_FALSE(picker_layout(picker, {0, 0, 560, 200}).grouped);
}

} // namespace
} // namespace quorv::app
