/*
 * Drives the Open and Open Recent commands from start to finish with a scripted chooser in place
 * of the desktop's. The fixture records each request and returns whatever `answer` holds, and the
 * state writer changes an in-memory record at once. Tests set `answer`, run a command, and then
 * read the tabs, notices, prompt and recent lists. Because the job finishes within the call, they
 * need no waiting.
 */
#include "quorv-app/workspace/file_dialog.h"

#include "quorv-app/app/app.h"
#include "quorv-app/commands/command_run.h"
#include "quorv-app/picker/picker.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-app/fields/field_commands.h"
#include "quorv-app/workspace/recent_files.h"
#include "quorv-config/state/state_record.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/panes/document_set.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

/// Applies every state update at once to a record the test reads.
class RecordWriter final : public StateWriter {
public:
    std::optional<StateUpdate> queue_update(StateUpdate update) override
    {
        // The change lands before the call returns, so a test can compare `record` right after a
        // command.
        update.change(record);
        return std::nullopt;
    }
    void apply_now(StateUpdate update) override { update.change(record); }

    config::StateRecord record;
};

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::use_test_thread_as_event_loop();
        window.state_file.path = (dir.path() / "state.json").string();
        window.state_file.writer = &writer;
        // `answer` is read when the chooser is called, not when it is installed, so a test may set
        // it after `SetUp` and change it between two commands.
        window.file_chooser = [this](const PortalFileRequest& request) {
            asked.push_back(request);
            return answer;
        };
    }

    // Lists the open tabs in order, with an empty string for a tab that has no path, so one
    // comparison checks both count and order.
    std::vector<std::string> tab_paths() const
    {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < window.docs.open_count; ++i)
            paths.push_back(window.docs.docs[i].path.value_or(""));
        return paths;
    }

    quorv::testing::TempDir dir;
    RecordWriter writer;
    // Without an event loop the chooser's job runs within the call.
    App app{nullptr};
    // Must come after `app`, which it is made from.
    WindowState& window = app_add_window(app);
    PortalFileAnswer answer;
    std::vector<PortalFileRequest> asked;
};

TEST_F(FileDialogTest, OpenAsksTheChooserAndOpensTheChosenFilesAsRecentFiles)
{
    const std::string a = dir.write("a.txt", "alpha").string();
    const std::string b = dir.write("b.txt", "beta").string();
    answer.kind = PortalFileAnswer::Kind::Chosen;
    answer.paths = {a, b};
    // Starting in the file tree gives the focus check below its meaning: opening a file has to
    // move the focus to the editor.
    window.focus = FocusArea::FileTree;

    EXPECT_TRUE(command_run(window, CommandId::OpenFile));

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "OpenFile");
    // The command's title without its ellipsis.
    EXPECT_FALSE(asked[0].title.empty());
    EXPECT_FALSE(asked[0].title.ends_with("\u2026"));
    EXPECT_FALSE(asked[0].directory);
    EXPECT_EQ(tab_paths(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(window.docs.docs[*window.docs.active].path, b);
    EXPECT_EQ(window.focus, FocusArea::Editor);
    // The newest comes first: `a` was added and then `b` in front of it, the reverse of the tab
    // order.
    EXPECT_EQ(window.recent.paths, (std::vector<std::string>{b, a}));
    EXPECT_EQ(writer.record.recent_files, (std::vector<std::string>{b, a}));
}

TEST_F(FileDialogTest, WithoutAChooserThePathPromptOpensAndOpensWhatIsTyped)
{
    // The workspace root supplies the folder that the prompt is filled with.
    window.docs.workspace = editor::Workspace{dir.path().string(), {}};
    answer.kind = PortalFileAnswer::Kind::Unavailable;
    EXPECT_TRUE(command_run(window, CommandId::OpenFile));
    ASSERT_TRUE(prompt_is_open(window));
    EXPECT_EQ(window.prompt.kind.tag, PromptTag::OpenPath);
    EXPECT_EQ(window.prompt.field->text, dir.path().string() + "/");
    EXPECT_TRUE(window.notices.status.has_value()) << "the status bar says why";

    const std::string c = dir.write("c.txt", "gamma").string();
    // Replaces the whole prefilled text, as the path is already absolute.
    window.prompt.field->text = c;
    prompt_submit(window);
    EXPECT_EQ(tab_paths(), std::vector<std::string>{c});
    // Inside the open workspace: opened, but not a recent file.
    EXPECT_TRUE(window.recent.paths.empty());
    EXPECT_TRUE(writer.record.recent_files.empty());
}

TEST_F(FileDialogTest, CancelOpensNothingAndAFailureIsShown)
{
    answer.kind = PortalFileAnswer::Kind::Cancelled;
    EXPECT_TRUE(command_run(window, CommandId::OpenFile));
    EXPECT_EQ(window.docs.open_count, 0u);
    // Cancelling is no error, so it leaves no notice behind.
    EXPECT_TRUE(window.notices.stack.empty());

    answer.kind = PortalFileAnswer::Kind::Failed;
    answer.error = "no reply";
    EXPECT_TRUE(command_run(window, CommandId::OpenFile));
    EXPECT_EQ(window.docs.open_count, 0u);
    ASSERT_EQ(window.notices.stack.size(), 1u);
    EXPECT_NE(window.notices.stack[0].text.find("no reply"), std::string::npos);
    // Unlike a missing chooser, a failed one does not lead to the path prompt.
    EXPECT_FALSE(prompt_is_open(window));
}

TEST_F(FileDialogTest, RecentFilesMoveToTheFrontOnceAndSkipFoldersAndMissingFiles)
{
    const std::string a = dir.write("a.txt", "a").string();
    const std::string b = dir.write("b.txt", "b").string();
    // Adding a, b, a leaves [a, b]: the second `a` moves the entry to the front instead of adding
    // another. The folder and the missing file after it change nothing.
    recent_files_add(window, a);
    recent_files_add(window, b);
    recent_files_add(window, a);
    recent_files_add(window, dir.path().string());
    recent_files_add(window, (dir.path() / "missing.txt").string());
    EXPECT_EQ(window.recent.paths, (std::vector<std::string>{a, b}));
    EXPECT_EQ(writer.record.recent_files, (std::vector<std::string>{a, b}));

    // A file inside a remembered folder stays out of state.json's list.
    const std::string inner = dir.write("known/c.txt", "c").string();
    // Puts the parent folder among the remembered ones, which is what keeps `inner` out of the
    // saved list.
    writer.record.recent = {(dir.path() / "known").string()};
    recent_files_add(window, inner);
    EXPECT_EQ(writer.record.recent_files, (std::vector<std::string>{a, b}));
}

TEST_F(FileDialogTest, OpenRecentFileListsTheRecentFilesAndOpensTheChosenOne)
{
    const std::string a = dir.write("a.txt", "a").string();
    const std::string b = dir.write("b.txt", "b").string();
    recent_files_add(window, a);
    recent_files_add(window, b);

    // The list is [b, a] at this point, so row 1 is `a`.
    EXPECT_TRUE(command_run(window, CommandId::OpenRecentFile));
    ASSERT_TRUE(window.picker.has_value());
    EXPECT_EQ(window.picker->kind, PickerKind::RecentFiles);
    ASSERT_EQ(window.picker->items.size(), 2u);
    // Asked again while it shows, it moves to the next row: the file opened before.
    EXPECT_TRUE(command_run(window, CommandId::OpenRecentFile));
    EXPECT_EQ(window.picker->selected, 1u);
    picker_accept(window);
    EXPECT_FALSE(window.picker.has_value());
    EXPECT_EQ(tab_paths(), std::vector<std::string>{a});
    // Accepting the row opened `a` and so moved it back to the front.
    EXPECT_EQ(window.recent.paths, (std::vector<std::string>{a, b}));
}

} // namespace
} // namespace quorv::app
