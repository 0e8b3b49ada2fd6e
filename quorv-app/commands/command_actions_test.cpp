/*
 * Runs the application's commands in a small window and checks that those listed in rows() change
 * something a user can see. Each row groups command ids with the preparation they need and
 * sometimes an exact check. The first test goes through the ids up to command_count, giving each a
 * Fixture of its own, and compares an Observed snapshot from before the command with one from
 * after it. Apart from OpenFile, an id without a row must be unavailable, so a new command with a
 * handler fails until it gets a row or an entry in refused_here. The second test asks that
 * available commands have a handler.
 */
#include "quorv-app/app/app.h"
#include "quorv-app/commands/command_available.h"
#include "quorv-app/commands/command_handlers.h"
#include "quorv-app/commands/command_run.h"
#include "quorv-app/commands/command_table.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/editor_commands/command_test_support.h"
#include "quorv-app/editor_commands/nav_history.h"
#include "quorv-app/fields/field_commands.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/find/find_scan.h"
#include "quorv-editor/panes/document_set.h"

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using C = CommandId;
using testing::open_text;
using testing::text_of;

// Nested blocks down to level 8, a repeated word and indentation of four spaces.
const std::string k_text = "fn {\n"
                           "    one {\n"
                           "        one {\n"
                           "            a {\n"
                           "                b {\n"
                           "                    c {\n"
                           "                        d {\n"
                           "                            e {\n"
                           "                                f\n"
                           "                            }\n"
                           "                        }\n"
                           "                    }\n"
                           "                }\n"
                           "            }\n"
                           "        }\n"
                           "    }\n"
                           "}\n"
                           "end\n";

/// Everything a command may visibly change in the window.
struct Observed {
    std::string text;
    std::vector<core::SelRange> cursors;
    std::vector<std::uint64_t> tabs;
    std::optional<std::size_t> active;
    FocusArea focus = FocusArea::Editor;
    bool picker = false;
    bool prompt = false;
    bool find_bar = false;
    std::tuple<bool, bool, bool> find_options;
    bool choice_menu = false;
    bool modal = false;
    bool rename = false;
    // A new notice alone counts as an effect, so a command that only tells the user something
    // passes.
    std::vector<std::string> notices;
    std::optional<std::string> clipboard;
    // Compared by address: a new config object put in place of the old one shows as a change,
    // while an edit inside the same object would not.
    const void* config = nullptr;
    // Only the number is kept, which is enough for a check to expect exactly one request more.
    std::size_t requests = 0;
    std::vector<std::uint64_t> bookmarks;
    std::size_t folds = 0;
    double scroll = 0;
    bool locked = false;
    bool all_read_only = false;
    std::optional<std::pair<core::IndentKind, std::uint64_t>> indent;
    std::size_t panes = 0;
    bool sidebar = false;
    std::size_t highlights = 0;
    // The content of the fixture's file, read again for each snapshot, so that a save is noticed
    // even where the window itself looks the same.
    std::string on_disk;
    /// A definition or usage search started (its answer arrives later).
    std::uint64_t searches = 0;

    // All fields take part. A command whose effect shows in none of them fails with "no visible
    // effect"; the state it changes then has to be added as a field and filled in by observe.
    friend bool operator==(const Observed&, const Observed&) = default;
};

/// A window with a workspace folder, one saved file open in it and the editor focused.
struct Fixture {
    Fixture()
    {
        testing::use_test_thread_as_event_loop();
        window.clock = &clock;
        window.docs.workspace = editor::Workspace{dir.path().string(), {}};
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything reads it. File and document start out with the same text.
        std::ofstream(file()) << k_text;
        editor::Document& doc = open_text(window, k_text);
        doc.path = file();
        window.focus = FocusArea::Editor;
    }

    std::string file() const { return (dir.path() / "a.txt").string(); }

    // Valid only while a tab is active; after CloseAllTabs there is no document to return.
    editor::Document& doc() { return window.docs.docs[*window.docs.active]; }

    void caret(std::uint64_t offset)
    {
        editor_set_selection(window, CharIndex(offset), CharIndex(offset));
    }

    void select(std::uint64_t anchor, std::uint64_t head)
    {
        editor_set_selection(window, CharIndex(anchor), CharIndex(head));
    }

    /// Replaces the active document's text, keeping its file.
    void text(std::string value)
    {
        // The path is carried over to the document open_text returns, so commands that work on the
        // file still find it. Nothing is written to disk here: the file keeps its earlier content.
        const std::optional<std::string> path = doc().path;
        editor::Document& d = open_text(window, std::move(value));
        d.path = path;
    }

    void run(C id)
    {
        SCOPED_TRACE("setup " + std::string(command_variant_name(id)));
        // A failed ASSERT leaves this helper but not the test that called it, so later setup steps
        // still run. The trace tells which command failed.
        ASSERT_TRUE(command_run(window, id));
    }

    Observed observe()
    {
        Observed o;
        // Without an active tab the fields of the document keep their defaults, so observe also
        // works in an empty window.
        if (const std::optional<std::size_t> index = active_tab_index(window)) {
            const editor::Document& d = window.docs.docs[*index];
            o.text = text_of(d);
            o.cursors = core::cursor_collect_selections(d).ranges;
            o.bookmarks = d.bookmarks;
            o.folds = d.fold_layout.entries.size();
            o.scroll = d.scroll_top;
            o.locked = d.locked;
            if (d.indent_override)
                o.indent = std::pair(d.indent_override->kind, d.indent_override->width);
        }
        for (std::size_t i = 0; i < window.docs.open_count; ++i)
            o.tabs.push_back(window.docs.docs[i].id);
        o.active = window.docs.active;
        o.focus = window.focus;
        o.picker = window.picker.has_value();
        o.prompt = prompt_is_open(window);
        o.find_bar = window.editing.find_bar.open;
        if (const auto& find = window.editing.find_bar.find) {
            const search::SearchOptions& options = find->options;
            o.find_options = {options.match_case, options.whole_word, options.regex};
        }
        o.choice_menu = window.choice_menu.has_value();
        o.modal = window.modal.has_value();
        o.rename = window.editing.rename.has_value();
        o.notices = testing::notices(window);
        o.clipboard = window.editing.clipboard.own_text;
        o.config = window.config.get();
        // A window without a request queue counts as 0, so its first request still shows as one
        // more.
        o.requests = window.requests ? window.requests->size() : 0;
        o.all_read_only = window.docs.read_only_all;
        o.panes = window.docs.pane_tabs.size();
        o.sidebar = window.layout_inputs.sidebar_shown;
        o.highlights = window.editing.word_highlights.size();
        o.searches = window.definitions.generation;
        // If the file is missing, the text stays empty and the snapshot goes on.
        std::ifstream in(file());
        std::stringstream bytes;
        bytes << in.rdbuf();
        o.on_disk = bytes.str();
        return o;
    }

    // The order of these members matters: window refers into app, so app comes first, and app is
    // destroyed before the clock its window points to and before the folder.
    quorv::testing::TempDir dir;
    testing::TestClock clock;
    App app{nullptr};
    WindowState& window = app_add_window(app);
};

using Step = std::function<void(Fixture&)>;

/// Commands that run in the fixture, with what they need first; each must change something
/// the user sees. A check, when given, says what.
struct Row {
    // The ids share the setup but not its result: the test repeats the setup in a new fixture for
    // each of them.
    std::vector<C> ids;
    // Left out of a row, this does nothing. Written as {} it becomes an empty function, which must
    // not be called, so the test asks first.
    Step setup = [](Fixture&) {};
    std::function<void(Fixture&, const Observed& before, C id)> check = nullptr;
};

// Offsets in the fixture's text.
constexpr std::uint64_t k_second_line = 9;   // inside "one" of line 1
constexpr std::uint64_t k_open_brace = 3;    // the "{" of line 0

// The helpers capture by value because the functions they return are stored in the rows and called
// after this function has ended.
std::vector<Row> rows()
{
    const auto caret_at = [](std::uint64_t offset) {
        return [offset](Fixture& f) { f.caret(offset); };
    };
    // Places the caret and runs the given commands in order. For Redo these are DeleteLine and
    // then Undo, since only an undone edit can be redone.
    const auto after = [](std::vector<C> first, std::uint64_t offset = k_second_line) {
        return [first, offset](Fixture& f) {
            f.caret(offset);
            for (const C id : first)
                f.run(id);
        };
    };
    const auto with_text = [](std::string text, bool select_all) {
        return [text, select_all](Fixture& f) {
            f.text(text);
            if (select_all)
                f.select(0, text.size());
        };
    };
    const auto tabs = [](std::size_t count, std::size_t active) {
        return [count, active](Fixture& f) {
            // Starts at 1 because the fixture's own document is the first of the tabs.
            for (std::size_t i = 1; i < count; ++i)
                open_text(f.window, "tab " + std::to_string(i) + "\n");
            // Set after the loop, so it holds whatever open_text did to the active tab. tabs(9, 0)
            // begins at the first of nine, which leaves FocusTab2 to FocusTab9 a tab to move to;
            // FocusTab1 has its own row that begins at the last.
            f.window.docs.active = active;
        };
    };
    // Writes the line numbers straight into the document, so these rows do not depend on
    // ToggleBookmark.
    const auto bookmarks = [](std::vector<std::uint64_t> lines) {
        return [lines](Fixture& f) { f.doc().bookmarks = lines; };
    };
    return {
        // Pickers, prompts and the find bar.
        {{C::ShowCommands, C::QuickOpen, C::GoToSymbol, C::OpenRecentFile}},
        {{C::GoToLine, C::SaveAs}},
        {{C::Find, C::Replace}},
        {{C::FindNext, C::FindPrevious, C::ReplaceOne, C::ReplaceAll, C::SelectAllMatches,
          C::ToggleCase, C::ToggleWord, C::ToggleRegex},
         after({C::Find})},
        {{C::HighlightWord, C::LspRename}, caret_at(k_second_line)},
        {{C::ClearWordHighlights}, after({C::HighlightWord})},
        // Edits and caret motions.
        {{C::Undo}, after({C::DeleteLine})},
        {{C::Redo}, after({C::DeleteLine, C::Undo})},
        {{C::Cut, C::Copy, C::SelectAll, C::DeleteLine, C::DeleteAllLeft, C::DeleteAllRight,
          C::CursorLeft, C::CursorRight, C::CursorUp, C::CursorDown, C::CursorHome, C::CursorEnd,
          C::CursorLineStart, C::CursorLineEnd, C::DeleteLeft, C::DeleteRight, C::TransposeLetters,
          C::InsertLineBreak, C::InsertLineBelow, C::InsertLineAbove, C::IndentLines,
          C::OutdentLines, C::MoveLinesUp, C::MoveLinesDown, C::CopyLinesUp, C::CopyLinesDown,
          C::JoinLines, C::ExpandSelection, C::AddCursorAbove, C::AddCursorBelow,
          C::AddNextOccurrence, C::SelectAllOccurrences, C::AddCursorsToLineEnds,
          C::ColumnSelectUp, C::ColumnSelectDown, C::ColumnSelectLeft, C::ColumnSelectRight,
          C::CutToLineEnd},
         caret_at(k_second_line)},
        {{C::Paste},
         [](Fixture& f) {
             // The clipboard is filled directly, so this row does not depend on Cut or Copy.
             f.window.editing.clipboard.own_text = "pasted";
             f.caret(0);
         }},
        {{C::ScrollToCenter},
         [](Fixture& f) {
             // With a height of 200, the caret on the last line and the scroll position at 0,
             // centring the caret has to move the view.
             f.window.layout_inputs.height = 200;
             f.caret(text_of(f.doc()).size() - 1);
             f.doc().scroll_top = 0;
         }},
        {{C::ShrinkSelection}, after({C::ExpandSelection, C::ExpandSelection})},
        {{C::SkipToNextOccurrence}, after({C::AddNextOccurrence})},
        {{C::RemoveSecondaryCursors, C::CursorUndo}, after({C::AddCursorBelow})},
        {{C::CursorRedo}, after({C::AddCursorBelow, C::CursorUndo})},
        {{C::JumpToBracket}, caret_at(k_open_brace)},
        {{C::TransformToUppercase, C::TransformToLowercase, C::TransformToTitlecase},
         [](Fixture& f) { f.text("mIxed\n");
             // Upper, lower and title case turn "mIxed" into three different words, none equal to
             // the original, so one text serves all three commands.
             f.select(0, 5); }},
        {{C::SortLinesAscending, C::SortLinesDescending}, with_text("b\na\nc\n", true)},
        {{C::TrimTrailingWhitespace}, with_text("a  \n", false)},
        {{C::EscapeUnicode}, with_text("\xc3\xa9\n", true)},
        {{C::UnescapeUnicode}, with_text("\\u00e9\n", true)},
        {{C::PrettyPrintJson}, with_text("[1,2]", true)},
        {{C::MinifyJson}, with_text("[ 1, 2 ]", true)},
        {{C::ToggleComment},
         [](Fixture& f) {
             // The language is reset and given a line comment marker only, so that there is
             // something for ToggleComment to insert.
             f.doc().language = core::EditLanguage{};
             f.doc().language.line_comments = {"#"};
         }},
        {{C::GoBack},
         [](Fixture& f) {
             // The start is recorded and the caret then moved to the last line, so that going back
             // has a distance to cover.
             f.caret(0);
             nav_history_record(f.window);
             f.caret(text_of(f.doc()).size() - 1);
         }},
        {{C::GoForward},
         [](Fixture& f) {
             f.caret(0);
             nav_history_record(f.window);
             f.caret(text_of(f.doc()).size() - 1);
             // Going forward needs a step back first, or there is no later position to return to.
             f.run(C::GoBack);
         }},
        // Folding.
        {{C::ToggleFold, C::Fold, C::FoldRecursively, C::FoldAll}, caret_at(0)},
        // Levels fold the blocks at their depth that do not hold the caret.
        {{C::FoldLevel1, C::FoldLevel2, C::FoldLevel3, C::FoldLevel4, C::FoldLevel5,
          C::FoldLevel6, C::FoldLevel7},
         [](Fixture& f) { f.caret(text_of(f.doc()).size() - 1); }},
        {{C::Unfold, C::UnfoldRecursively, C::UnfoldAll}, after({C::FoldAll}, 0)},
        // Files and tabs.
        {{C::Save, C::SaveWithoutFormatting, C::SaveAll}, after({C::DeleteLine})},
        {{C::CompareWithSaved}, after({C::DeleteLine})},
        {{C::LocalHistory, C::GoToDefinition, C::FindReferences, C::CompareWithClipboard},
         caret_at(k_second_line)},
        {{C::CloseTab, C::CloseAllTabs, C::NewFile, C::SplitRight, C::SplitDown}},
        {{C::MoveToSplitRight, C::MoveToSplitDown}, tabs(2, 1)},
        {{C::ReopenClosed}, after({C::CloseTab})},
        {{C::CloseOtherTabs, C::NextTab, C::PreviousTab, C::SwitchTab, C::SwitchTabBack,
          C::FocusTab2, C::FocusTab3, C::FocusTab4, C::FocusTab5, C::FocusTab6, C::FocusTab7,
          C::FocusTab8, C::FocusTab9},
         tabs(9, 0)},
        {{C::FocusTab1}, tabs(9, 8)},
        {{C::Quit, C::Restart, C::CloseWindow, C::NewWindow, C::ThemeAuto, C::ThemeLight, C::ThemeDark},
         [](Fixture&) {},
         [](Fixture& f, const Observed& before, C) {
             // These commands leave a request in the window's queue, and the check wants exactly
             // one, not merely some change.
             EXPECT_EQ(f.observe().requests, before.requests + 1);
         }},
        {{C::ToggleAlwaysOnTop},
         [](Fixture& f) { f.window.always_on_top_supported = true; },
         [](Fixture& f, const Observed& before, C) {
             EXPECT_EQ(f.observe().requests, before.requests + 1);
         }},
        {{C::CopyPath, C::CopyActivePath},
         {},
         [](Fixture& f, const Observed&, C) { EXPECT_EQ(f.observe().clipboard, f.file()); }},
        {{C::ReloadFromDisk},
         [](Fixture& f) { std::ofstream(f.file()) << "changed on disk\n"; },
         [](Fixture& f, const Observed&, C) { EXPECT_EQ(f.observe().text, "changed on disk\n"); }},
        {{C::CopyRelativePath},
         {},
         [](Fixture& f, const Observed&, C) { EXPECT_EQ(f.observe().clipboard, "a.txt"); }},
        {{C::CopyFileName},
         {},
         [](Fixture& f, const Observed&, C) { EXPECT_EQ(f.observe().clipboard, "a.txt"); }},
        // Indentation and bookmarks.
        {{C::IndentUsingSpaces, C::IndentUsingTabs, C::ConvertIndentationToTabs}},
        {{C::ConvertIndentationToSpaces}, with_text("\tx\n", false)},
        {{C::DetectIndentation},
         [](Fixture& f) { f.doc().indent_override = core::Indentation{core::IndentKind::Tabs, 3}; }},
        {{C::ToggleBookmark}, caret_at(k_second_line)},
        {{C::NextBookmark, C::PreviousBookmark, C::ClearBookmarks}, bookmarks({3})},
        {{C::ListBookmarks}, bookmarks({3, 5})},
        // View switches and read-only.
        {{C::IncreaseFontSize, C::DecreaseFontSize, C::ToggleWordWrap, C::ToggleMinimap,
          C::ToggleLineNumbers, C::ToggleStatusBar, C::ToggleStickyScroll, C::ToggleWhitespace}},
        {{C::ResetFontSize}, after({C::IncreaseFontSize})},
        {{C::ToggleSidebar, C::ToggleReadOnly, C::ToggleReadOnlyAll}},
    };
}

/// Commands with a handler that the fixture's state refuses, each by its rule.
const std::map<C, const char*> refused_here{
    {C::Unsplit, "needs split panes"},
    {C::NextPane, "needs split panes"},
    {C::PreviousPane, "needs split panes"},
    {C::ToggleExpandedPane, "needs split panes"},
    {C::DiffCopyToLeft, "needs an editable diff view"},
    {C::DiffCopyToRight, "needs an editable diff view"},
};

TEST(CommandActions, EveryCommandRunsWithAVisibleEffectOrIsUnavailable)
{
    // The pointers lead into table, which must therefore stay alive and unchanged while the map is
    // in use.
    std::map<C, const Row*> row_of;
    const std::vector<Row> table = rows();
    for (const Row& row : table) {
        for (const C id : row.ids) {
            // Tested before the entry is written, because the later row would otherwise replace
            // the earlier one without a word.
            EXPECT_FALSE(row_of.contains(id)) << command_variant_name(id) << " listed twice";
            row_of[id] = &row;
        }
    }
    for (std::size_t n = 0; n < command_count; ++n) {
        const auto id = static_cast<C>(n);
        SCOPED_TRACE(std::string(command_variant_name(id)));
        // Built anew for each id, so no command meets the changes of the one before it.
        Fixture f;
        // Open asks the desktop's file chooser, which the fixture has none of.
        if (id == C::OpenFile) {
            EXPECT_TRUE(command_available(f.window, id));
            continue;
        }
        const auto found = row_of.find(id);
        // Without a row the command must be refused. For Unsplit, having a handler and being in
        // refused_here are both true; for a command without a handler both are false. A handler
        // without an entry makes the two differ, and the test fails.
        if (found == row_of.end()) {
            EXPECT_FALSE(command_available(f.window, id));
            EXPECT_FALSE(command_run(f.window, id));
            // Either the command's area is not built (no handler), or its rule refuses it.
            EXPECT_EQ(command_has_handler(id), refused_here.contains(id));
            continue;
        }
        const Row& row = *found->second;
        if (row.setup)
            row.setup(f);
        // Taken after the setup, so that changes made by the preparation are not credited to the
        // command.
        const Observed before = f.observe();
        // A failure here ends the whole test, and the commands after this one are not tried. The
        // EXPECT lines that follow let the loop go on.
        ASSERT_TRUE(command_available(f.window, id));
        EXPECT_TRUE(command_run(f.window, id));
        EXPECT_FALSE(f.observe() == before) << "no visible effect";
        // The earlier snapshot is handed over for checks that compare, such as one request more
        // than before.
        if (row.check)
            row.check(f, before, id);
    }
}

TEST(CommandActions, NoCommandIsAvailableWithoutAHandler)
{
    Fixture f;
    // An empty window and one with split panes and no tabs open.
    for (int state = 0; state < 2; ++state) {
        // State 0 is the fixture as built, with its document active. State 1 goes on in the same
        // fixture, split and with its tabs closed.
        if (state == 1) {
            f.run(C::SplitRight);
            f.run(C::CloseAllTabs);
        }
        for (std::size_t n = 0; n < command_count; ++n) {
            const auto id = static_cast<C>(n);
            // The reverse is not demanded: a command with a handler may be unavailable, as
            // NextPane is without split panes.
            if (command_available(f.window, id)) {
                EXPECT_TRUE(command_has_handler(id)) << command_variant_name(id);
            }
        }
    }
}

} // namespace
} // namespace quorv::app
