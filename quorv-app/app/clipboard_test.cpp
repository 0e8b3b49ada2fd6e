/*
 * Checks how pasted text and file lists reach a window when the clipboard answers late, from
 * another thread. A held clipboard stores each reply until the case answers it by index, and the
 * answer then sits in the app's event queue until the case delivers it. Between these steps a case
 * can type, open another document or move the focus, which shows that the paste acts on the state
 * at delivery and not on that at the request.
 */
#include "quorv-app/app/clipboard.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/commands/command_run.h"
#include "quorv-app/editor_commands/editor_actions.h"
#include "quorv-app/input/editor_keys.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-i18n/localization.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

/// A platform clipboard whose reads wait until the test answers them, from another thread as
/// the real one does.
class HeldClipboard final : public ClipboardService {
public:
    void read(ClipboardRequest request, ClipboardReply reply) override
    {
        // Requests and replies grow together, so one index names a read in both lists.
        requests.push_back(request);
        replies.push_back(std::move(reply));
    }
    bool write_text(ClipboardSelection /*selection*/, std::string text) override
    {
        held = std::move(text);
        return true;
    }
    bool holds_text(ClipboardSelection /*selection*/, std::string_view text) const override
    {
        // Without held text this is false, which stands for another program owning the clipboard.
        return held && *held == text;
    }

    void answer(std::size_t index, ClipboardReadStatus status, std::string bytes,
                ClipboardKind kind = ClipboardKind::Text)
    {
        // The thread is joined at once, so the captures by reference stay valid and the reply has
        // run when this returns; its effect on the window still waits in the queue.
        std::thread([&] {
            replies.at(index)(ClipboardReadResult{status, kind, std::move(bytes), {}});
        }).join();
    }

    std::vector<ClipboardRequest> requests;
    std::vector<ClipboardReply> replies;
    std::optional<std::string> held;
};

class ClipboardRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::use_test_thread_as_event_loop();
        auto access = std::make_shared<ClipboardAccess>();
        access->service = service;
        window.editing.clipboard.access = access;
    }

    /// Runs what other threads posted to the windows, as the event loop does.
    void deliver()
    {
        for (AppEvent& event : queue->take_all())
            route_app_event(app, std::move(event));
    }

    // The reference points into the window's document list, so the case that opens a second
    // document keeps the id of the first instead.
    editor::Document& open_text(std::string text)
    {
        const std::size_t index = editor::docs_insert_open(
            window.docs, editor::doc_new(++window.docs.next_id, core::Rope(std::move(text))));
        window.docs.active = index;
        editor::Document& doc = window.docs.docs[index];
        // The caret goes to the end of the text, so a paste without further moves appends.
        doc.selection = core::SelRange::caret(core::text_len_chars(doc.text));
        return doc;
    }

    static std::string text_of(const editor::Document& doc)
    {
        return core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
    }

    // Declaration order matters here: the app is built from the queue and the window from the app.
    std::shared_ptr<AppEventQueue> queue =
        std::make_shared<AppEventQueue>(std::make_shared<testing::TestLoopWaker>());
    App app{queue};
    WindowState& window = app_add_window(app);
    std::shared_ptr<HeldClipboard> service = std::make_shared<HeldClipboard>();
};

TEST_F(ClipboardRead, EditorPasteLandsOnceWhenTheAnswerArrivesAtTheCursorsOfThatMoment)
{
    editor::Document& doc = open_text("ab");
    ASSERT_TRUE(editor_command(window, CommandId::Paste));
    ASSERT_EQ(service->requests.size(), 1U);
    EXPECT_EQ(text_of(doc), "ab") << "nothing waits for the owner";

    // Typing goes on meanwhile; the paste follows the caret.
    editor_type_text(window, "c");
    service->answer(0, ClipboardReadStatus::Ok, "XY");
    EXPECT_EQ(text_of(doc), "abc") << "the answer is a window event";
    deliver();
    EXPECT_EQ(text_of(doc), "abcXY");
    // A second delivery has to find nothing left, or the text would be pasted twice.
    deliver();
    EXPECT_EQ(text_of(doc), "abcXY");

    // A read that gave up or found no text pastes nothing.
    ASSERT_TRUE(editor_command(window, CommandId::Paste));
    // Two reads are open at the same time, with indexes 1 and 2, and each gets its own failing
    // answer below.
    ASSERT_TRUE(editor_command(window, CommandId::Paste));
    service->answer(1, ClipboardReadStatus::TimedOut, "");
    service->answer(2, ClipboardReadStatus::Invalid, "");
    deliver();
    EXPECT_EQ(text_of(doc), "abcXY");

    // Text that was offered but cannot be pasted says why.
    window.status_bar_shown = true;
    const std::pair<ClipboardReadStatus, const char*> refused[] = {
        {ClipboardReadStatus::Invalid, "editor-paste-not-utf8"},
        {ClipboardReadStatus::TooLarge, "editor-paste-too-large"},
    };
    for (const auto& [status, id] : refused) {
        // Cleared so that the notice found afterwards can only come from this round's status.
        window.notices.status.reset();
        ASSERT_TRUE(editor_command(window, CommandId::Paste));
        // The newest read is the last one: index 3 in the first round and 4 in the second.
        service->answer(service->requests.size() - 1, status, "");
        deliver();
        ASSERT_TRUE(window.notices.status.has_value()) << id;
        EXPECT_EQ(window.notices.status->text, i18n::format_localized_message_current(id));
    }
    EXPECT_EQ(text_of(doc), "abcXY");
}

TEST_F(ClipboardRead, PasteForADocumentNoLongerInFrontIsDropped)
{
    const std::uint64_t first = open_text("one").id;
    ASSERT_TRUE(editor_command(window, CommandId::Paste));
    // Opening this document makes it the active one while the read for the first is still open.
    open_text("two");
    service->answer(0, ClipboardReadStatus::Ok, "X");
    deliver();
    // Both documents are checked, since the text must land neither in the one that asked nor in
    // the one now in front.
    for (const editor::Document& doc : window.docs.docs)
        EXPECT_EQ(text_of(doc), doc.id == first ? "one" : "two");
}

TEST_F(ClipboardRead, OwnCopyStillOnTheClipboardPastesAtOnce)
{
    editor::Document& doc = open_text("line\nnext");
    // With a bare caret inside the first line, Copy takes the whole line with its line break,
    // hence the held text below.
    doc.selection = core::SelRange::caret(CharIndex(1));
    ASSERT_TRUE(editor_command(window, CommandId::Copy));
    EXPECT_EQ(service->held, "line\n");
    ASSERT_TRUE(editor_command(window, CommandId::Paste));
    // The held text equals the window's own copy, so the paste was answered without a request.
    EXPECT_TRUE(service->requests.empty());
    EXPECT_EQ(text_of(doc), "line\nline\nnext") << "whole lines go above the caret's line";

    // Another program took the clipboard: its content is asked for.
    service->held.reset();
    ASSERT_TRUE(editor_command(window, CommandId::Paste));
    EXPECT_EQ(service->requests.size(), 1U);
}

TEST_F(ClipboardRead, FieldPasteGoesIntoTheFieldOnlyWhileItKeepsTheFocus)
{
    open_text("doc");
    window.focus = FocusArea::FindField;
    ASSERT_TRUE(command_run(window, CommandId::Paste));
    service->answer(0, ClipboardReadStatus::Ok, "query");
    deliver();
    EXPECT_EQ(window.find_query.text, "query");

    ASSERT_TRUE(command_run(window, CommandId::Paste));
    // The focus leaves the field before the answer comes, so the late text must reach neither the
    // field nor the document.
    window.focus = FocusArea::Editor;
    service->answer(1, ClipboardReadStatus::Ok, "late");
    deliver();
    EXPECT_EQ(window.find_query.text, "query");
    EXPECT_EQ(text_of(window.docs.docs[*window.docs.active]), "doc");
}

TEST_F(ClipboardRead, FileListsArriveAsLocalPaths)
{
    std::optional<ClipboardReadResult> got;
    clipboard_read(window, ClipboardRequest{ClipboardSelection::Clipboard, ClipboardKind::UriList},
                   [&](WindowState&, ClipboardReadResult result) { got = std::move(result); });
    // The first entry decodes %20 to a space and gives "/a b"; the second names another host, so
    // it yields no local path.
    service->answer(0, ClipboardReadStatus::Ok, "file:///a%20b\r\nfile://far/x\r\n",
                    ClipboardKind::UriList);
    // The reply has run on its thread, but the callback waits for the event loop.
    EXPECT_FALSE(got);
    deliver();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->paths, std::vector<std::string>{"/a b"});
}

} // namespace
} // namespace quorv::app
