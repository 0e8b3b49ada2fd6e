/*
 * Builds fixed sample data for tests and parses JSON text for them. The session builder derives
 * its paths from the folder it is given, so two calls give sessions that differ only in those
 * paths; the record builder uses it twice and adds top-level values around the result. The two
 * parsers record a test failure on bad input and still return a value, so the calling test runs
 * on.
 */
#include "quorv-config/testing/state_samples.h"

#include "quorv-config/state/document.h"

#include <gtest/gtest.h>

namespace quorv::config::testing {

SessionEntry full_session(std::string_view folder)
{
    // An owned string, because a string_view cannot be joined to a literal with + and the session
    // should not depend on the caller's buffer.
    const std::string root(folder);
    SessionEntry session;
    session.folder = root;
    // Four entries, at positions 0 to 3; the pane lists further down use the same range of
    // numbers. Keep them in step when adding or removing a file.
    session.files = {{SessionFileKind::Path, root + "/src/main.cpp"},
                     {SessionFileKind::Untitled, "Untitled-2"},
                     {SessionFileKind::Path, root + "/README.md"},
                     {SessionFileKind::Path, root + "/src/util.h"}};
    session.active = 2;
    session.bookmarks = {{root + "/src/main.cpp", {3, 40}}};
    session.folds = {{root + "/src/main.cpp", {{10, 20}, {30, 31}}}};
    session.outline = {{root + "/README.md", {"Usage", "Build"}}};
    // For /work/alpha this gives /work/alpha-docs: it shares the folder's text prefix but is not
    // inside it, so a plain prefix comparison would confuse the two.
    session.folders = {root + "-docs"};
    session.read_only = {root + "/README.md"};
    session.languages = {{root + "/src/util.h", "cpp"}};
    session.encodings = {{root + "/README.md", "UTF-16LE"}};
    session.run = "make test";
    session.run_folder = root;
    session.python = "/usr/bin/python3";
    session.name = "Work";
    session.sidebar_hidden = true;
    session.window = WindowGeometry{true, 12, 34, 1200, 800, 2, false};
    session.repositories_added = {root + "/vendor/lib"};

    // The tree is built from the leaves up, because the braces copy each node into its parent's
    // children and later edits to a local node would not reach the tree. The leaves number their
    // panes 0, 1 and 2, matching the three entries of panes.panes.
    PaneNode left;
    left.pane = 0;
    PaneNode top;
    top.pane = 1;
    PaneNode bottom;
    bottom.pane = 2;
    PaneNode right;
    right.column = true;
    // The fractions used here, 0.25, 0.5 and 1.5, are exact in binary floating point, so they
    // compare equal after a trip through decimal text.
    right.share = 0.25F;
    right.children = {top, bottom};
    SessionPanes panes;
    panes.tree.share = 0.5F;
    panes.tree.children = {left, right};
    // The last pane's second value is 3, one of the numbers it lists and not a position in its
    // two-element list. Number 0 occurs in both the first and the last pane.
    panes.panes = {SessionPane{{0, 1}, 1}, SessionPane{{2}, std::nullopt}, SessionPane{{3, 0}, 3}};
    panes.focused = 2;
    panes.expanded = true;
    session.panes = panes;

    SessionTerminal terminal;
    // The names, shells and outputs below have three entries each, as many as there are tabs, and
    // the groups' first values, 2 and 1, add up to three as well. The root folder is listed twice
    // on purpose of position, not as a set.
    terminal.tabs = {root, root + "/src", root};
    terminal.names = {"build", "", ""};
    terminal.shells = {"", "/bin/zsh", ""};
    terminal.outputs = {"", "", "saved-1"};
    terminal.groups = {SessionTermGroup{2, 1.5F, std::nullopt, true},
                       SessionTermGroup{1, 1, TermEditorBinding{1, 1, true}, false}};
    terminal.active = 1;
    terminal.height = 240;
    terminal.width = 600;
    terminal.open = true;
    terminal.other_open = true;
    terminal.right = false;
    session.terminal = terminal;

    SessionAux aux;
    aux.search = SessionSearch{"needle", "*.cpp", root + "/src", true, true, true, false, true};
    aux.bookmarks = root + "/src/main.cpp";
    aux.tabs = {AuxTab{ToolKind::Search, false}, AuxTab{ToolKind::Bookmarks, true}};
    aux.bottom = PanelState{true, false, ToolKind::Search};
    aux.right = PanelState{true, true, ToolKind::Bookmarks};
    aux.height = 200;
    aux.width = 320;
    session.aux = aux;
    return session;
}

StateRecord full_record()
{
    StateRecord record;
    record.recent = {"/work/alpha", "/work/beta"};
    record.recent_files = {"/tmp/notes.txt"};
    // The two values differ by one, so swapping them shows up in a comparison. They need more than
    // 32 bits but stay below 2^53, so even a double holds them exactly.
    record.recent_folder_opened = {{"/work/alpha", 1700000000000000}};
    record.recent_file_opened = {{"/tmp/notes.txt", 1700000000000001}};
    record.recent_aliases = {{"/work/beta", "Beta"}};
    record.last = "/work/alpha";
    record.sessions = {full_session("/work/alpha"), full_session("/work/beta")};
    // Only the second session gets a project, so the record covers both the set and the unset
    // case.
    record.sessions[1].project = "/work/beta/beta.quorv-project";
    SessionEntry standalone;
    standalone.files = {{SessionFileKind::Untitled, "Untitled-1"}};
    record.standalone = standalone;
    record.window = WindowGeometry{false, 0, 0, 1280, 820, 1, true};
    // One place has a text position and the other a view position, each leaving the other kind
    // unset.
    record.places = {Place{"/work/alpha/src/main.cpp", TextPlace{5, 2, 1}, std::nullopt},
                     Place{"/docs/book.pdf", std::nullopt, ViewPlace{7, 0.5F}}};
    record.tool_choices = {ToolChoice{"/work/alpha", true}};
    record.approved_commands = {ApprovedCommand{"/work/alpha/.quorv/run.json/test", "4:make"}};
    record.trusted_repos = {TrustedRepo{"/work/alpha", 0xff}};
    record.remote_keys = {{"a", "1"}, {"b", "2"}};
    record.vim_marks = {VimMark{'A', "/work/alpha/src/main.cpp", 3, 4}};
    record.vim_commands = {"w", "q"};
    record.commit_all_repositories = false;
    record.commit_messages = {"Fix the build"};
    record.log_columns = std::vector<std::string>{};
    record.media_volume = 0.5F;
    record.panel_width = 310;
    record.preview_mode = {{"markdown", "split"}};
    record.version = "1.2.3";
    return record;
}

JsonValue parse_json(std::string_view text)
{
    std::optional<JsonValue> value = json_parse_strict(text);
    // EXPECT and not ASSERT, since gtest's fatal assertions work only in functions returning void;
    // the null below lets the test go on.
    EXPECT_TRUE(value) << text;
    if (!value)
        return nullptr;
    return std::move(*value);
}

StateRecord parse_record(std::string_view text)
{
    Result<StateRecord> record = state_parse_document(text);
    EXPECT_TRUE(record.ok()) << text;
    return record.ok() ? std::move(*record) : StateRecord{};
}

} // namespace quorv::config::testing
