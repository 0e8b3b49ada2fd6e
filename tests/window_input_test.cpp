// Input as the window system delivers it: events pushed into SDL's own queue (with the time
// stamps a test chooses) go through the real loop to the window's keyboard, input-method,
// pointer, touch, gesture and drop paths. Needs an X display, like the other window tests.
#include "tests/in_process_shell.h"
#include "tests/sdl_events.h"
#include "tests/x11_probe.h"

#include "quorv-app/app/app.h"
#include "quorv-app/shell/event_loop.h"
#include "quorv-app/shell/window_shell.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/panes/document_set.h"

#include <SDL.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv {
namespace {

using namespace std::chrono_literals;

// Drives an in-process editor window with hand-made SDL events and checks the document, dialog and
// pointer state that follows. Two builders fill in drop and touch events, while the fixture starts
// the shell, makes an empty document the active one and keeps the window id that events must
// carry. A test queues events with inject and then calls settle, which runs the loop; results are
// read only after that. Time stamps come from the test, so tap timing does not depend on the
// machine's speed.
constexpr auto k_wait = 30s;

using testing::inject;
using testing::key_event;
using testing::text_event;

// The path stays null for SDL_DROPBEGIN and SDL_DROPCOMPLETE, which only bracket the dropped
// files.
SDL_Event drop_event(std::uint32_t type, std::uint32_t window, const char* path = nullptr)
{
    SDL_Event event{};
    event.type = type;
    event.drop.windowID = window;
    // SDL frees what it hands over; the event owns a copy made by SDL.
    event.drop.file = path != nullptr ? SDL_strdup(path) : nullptr;
    return event;
}

// SDL touch coordinates are fractions of the window, 0 to 1, not pixels. The finger id is fixed so
// that a down and a later up belong to the same finger.
SDL_Event finger_event(std::uint32_t type, std::uint32_t window, float x, float y)
{
    SDL_Event event{};
    event.type = type;
    event.tfinger.windowID = window;
    event.tfinger.fingerId = 7;
    event.tfinger.x = x;
    event.tfinger.y = y;
    return event;
}

class WindowInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        probe = testing::X11Probe::open();
        if (probe == nullptr)
            GTEST_SKIP() << "no X display with the damage extension";
        // A fatal failure inside the helper returns only from the helper; this wrapper makes SetUp
        // stop as well, before run.first is used.
        ASSERT_NO_FATAL_FAILURE(testing::start_in_process_shell(
            run, *probe, {app::PlacementKind::SizeAndPosition, 60, 40, 800, 500, 1, false},
            k_wait));
        window = run.first;
        const app::ShellWindow* record = app::find_shell_window(*run.shell, window->number);
        ASSERT_TRUE(record != nullptr && record->os_window);
        id = record->os_window->value;
        editor::Document doc = editor::doc_new(++window->docs.next_id, core::Rope(""));
        window->docs.active = editor::docs_insert_open(window->docs, std::move(doc));
        // Replaces the double-tap binding with a recorder, so a test can count the calls without
        // running a command.
        run.application->key_bindings.double_tap = [this](app::WindowState&, std::uint16_t bit) {
            double_taps.push_back(bit);
            return true;
        };
    }

    void TearDown() override
    {
        // googletest calls TearDown after a skipped or failed SetUp too, when there may be no
        // shell to finish.
        if (run.shell != nullptr) {
            EXPECT_TRUE(run.finish(k_wait));
        }
    }

    std::string text() const
    {
        const core::DocText& text = window->docs.docs[*window->docs.active].text;
        return core::text_slice_to_string(text, CharIndex(0), core::text_len_chars(text));
    }

    /// Runs loop passes until SDL's queue is empty and the events were handled.
    void settle()
    {
        // Peeking leaves the events in the queue, so only the loop's own passes can empty it.
        ASSERT_TRUE(run.pass_until(
            [] {
                return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) ==
                       0;
            },
            k_wait));
        // An empty queue shows that the events were taken, not that their effects are finished.
        // The condition is never true, so the passes go on for the whole 60 ms, and the result is
        // ignored.
        run.pass_until([] { return false; }, 60ms);
    }

    std::unique_ptr<testing::X11Probe> probe;
    testing::InProcessShell run;
    app::WindowState* window = nullptr;
    std::uint32_t id = 0;
    std::vector<std::uint16_t> double_taps;
};

TEST_F(WindowInputTest, KeysTextAndCompositionsReachTheDocumentOnce)
{
    // A key with its text, text alone, and a shortcut nothing takes.
    inject(key_event(id, SDLK_h, true, 10));
    inject(text_event(id, "h"));
    inject(key_event(id, SDLK_h, false, 20));
    inject(text_event(id, "i"));
    inject(key_event(id, SDLK_q, true, 30, KMOD_LCTRL));
    // Return comes without a text event, so the line break must come from the key itself, while
    // "h" must come from its text event and not a second time from its key.
    inject(key_event(id, SDLK_RETURN, true, 40));
    settle();
    EXPECT_EQ(text(), "hi\n");

    // A composition in progress is held in preedit_doc, apart from the document; the text event
    // that commits it clears the preedit and inserts the final character.
    SDL_Event editing{};
    editing.type = SDL_TEXTEDITING;
    editing.edit.windowID = id;
    std::strcpy(editing.edit.text, "ni");
    editing.edit.start = 2;
    editing.edit.length = 0;
    inject(editing);
    settle();
    EXPECT_EQ(window->input.preedit_doc, "ni");
    inject(text_event(id, "你"));
    settle();
    EXPECT_TRUE(window->input.preedit_doc.empty());
    EXPECT_EQ(text(), "hi\n你");
    // One Backspace must remove the whole character, which is three bytes in UTF-8.
    inject(key_event(id, SDLK_BACKSPACE, true, 50));
    settle();
    EXPECT_EQ(text(), "hi\n");
}

TEST_F(WindowInputTest, ShiftTappedTwiceWithin500MillisecondsRunsTheDoubleTapBinding)
{
    for (const std::uint32_t gap : {501u, 500u}) {
        SCOPED_TRACE(gap);
        double_taps.clear();
        // Forgets the taps of the previous round, so that they cannot pair with the first tap of
        // this one.
        window->input.modifier_tap.reset();
        const std::uint32_t start = 100'000 + gap * 10;
        inject(key_event(id, SDLK_LSHIFT, true, start, KMOD_LSHIFT));
        inject(key_event(id, SDLK_LSHIFT, false, start + 40));
        // The gap is measured from release to release. With gap 500 the releases are at start + 40
        // and start + 540, and the second press is at start + 510, so the presses are 510 apart.
        // Only the distance between releases falls on the two sides of the limit, 500 counting and
        // 501 not.
        inject(key_event(id, SDLK_LSHIFT, true, start + 40 + gap - 30, KMOD_LSHIFT));
        inject(key_event(id, SDLK_LSHIFT, false, start + 40 + gap));
        settle();
        EXPECT_EQ(double_taps.size(), gap <= 500 ? 1u : 0u);
    }
}

TEST_F(WindowInputTest, ModalDialogAnswersEnterEscapeAndControlLetters)
{
    std::vector<std::size_t> pressed;
    const auto open = [&](std::vector<app::DialogButton> buttons) {
        app::ModalDialog dialog;
        dialog.buttons = std::move(buttons);
        // Records the index of the button that answered and returns no message, so nothing further
        // is asked of the application. The lambda refers to a local vector, so each dialog must be
        // answered before the test ends.
        dialog.action = [&](std::size_t button, bool) -> std::optional<app::AppMessage> {
            pressed.push_back(button);
            return std::nullopt;
        };
        app::dialog_open(*window, std::move(dialog));
    };
    open({{"OK", app::dialog_role_plain}, {"Cancel", app::dialog_role_cancel}});
    inject(key_event(id, SDLK_RETURN, true, 10));
    // The text that accompanies Enter arrives after the key has answered the dialog; the final
    // check on the document shows that this line break is not typed into it.
    inject(text_event(id, "\n"));
    settle();
    open({{"Save", 's'}, {"Cancel", app::dialog_role_cancel}});
    inject(key_event(id, SDLK_ESCAPE, true, 20));
    settle();
    open({{"Save", 's'}, {"Don't save", 'n'}});
    // Control+N answers through the button's letter and picks index 1. With Enter on index 0 and
    // Escape on the cancel button at index 1, the record reads 0, 1, 1.
    inject(key_event(id, SDLK_n, true, 30, KMOD_LCTRL));
    inject(key_event(id, SDLK_x, true, 40));
    inject(text_event(id, "x"));
    settle();
    EXPECT_EQ(pressed, (std::vector<std::size_t>{0, 1, 1}));
    EXPECT_EQ(text(), "x") << "only the key after the last dialog reached the document";
}

TEST_F(WindowInputTest, DropsTouchesAndPinchesTakeTheirPaths)
{
    quorv::testing::TempDir dir;
    const std::filesystem::path dropped = dir.write("dropped.txt", "from outside\n");
    inject(drop_event(SDL_DROPBEGIN, id));
    inject(drop_event(SDL_DROPFILE, id, dropped.c_str()));
    inject(drop_event(SDL_DROPCOMPLETE, id));
    settle();
    bool opened = false;
    for (const editor::Document& doc : window->docs.docs)
        opened |= doc.path == editor::path_normalize(dropped.string());
    EXPECT_TRUE(opened);

    inject(finger_event(SDL_FINGERDOWN, id, 0.5F, 0.5F));
    settle();
    ASSERT_TRUE(window->input.touch);
    EXPECT_TRUE(window->frame.pointer.inside) << "the finger moves the pointer";
    // Half of the window's width, allowing one pixel for rounding.
    EXPECT_NEAR(window->frame.pointer.x, window->layout.window.width / 2, 1);
    inject(finger_event(SDL_FINGERUP, id, 0.5F, 0.5F));
    settle();
    EXPECT_FALSE(window->input.touch);
    // Lifting the finger also takes the pointer out of the window, so no hover is left behind.
    EXPECT_FALSE(window->frame.pointer.inside);

    // SDL's multi-gesture event has no window id, so none is set here.
    SDL_Event pinch{};
    pinch.type = SDL_MULTIGESTURE;
    pinch.mgesture.dDist = 0.125F;
    pinch.mgesture.numFingers = 2;
    inject(pinch);
    settle();
    EXPECT_FLOAT_EQ(window->input.pinch, 0.125F);
    // Pinch distance adds up between events: the first 0.125 is only kept, and the second brings
    // the sum to 0.25, which is used up and leaves zero.
    inject(pinch);
    settle();
    EXPECT_FLOAT_EQ(window->input.pinch, 0) << "a whole zoom step was taken";
}

TEST_F(WindowInputTest, WheelScrollsTheEditorUnderThePointer)
{
    // Far more lines than fit in a 500-pixel window, so there is room to scroll.
    std::string lines;
    for (int i = 0; i < 300; ++i)
        lines += "line " + std::to_string(i) + "\n";
    editor::Document& doc = window->docs.docs[*window->docs.active];
    core::text_replace(doc.text, CharIndex(0), CharIndex(0), lines);
    const app::Rect& text = window->layout.text;
    ASSERT_GT(text.height, 0);

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = id;
    motion.motion.x = static_cast<std::int32_t>(text.x + text.width / 2);
    motion.motion.y = static_cast<std::int32_t>(text.y + text.height / 2);
    // The pointer has to be over the text before the wheel turns, because its place decides what
    // scrolls.
    inject(motion);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = id;
    wheel.wheel.y = -1;
    wheel.wheel.preciseY = -1;
    inject(wheel);
    settle();
    // One notch down is 72 pixels: 4 rows of 18 at the 12-px font.
    EXPECT_NEAR(doc.scroll_top, 4, 1e-9);
    // Two notches up would be 8 rows from a position of 4, so the result has to stop at 0 instead
    // of reaching -4.
    wheel.wheel.y = 2;
    wheel.wheel.preciseY = 2;
    inject(wheel);
    settle();
    EXPECT_EQ(doc.scroll_top, 0) << "never above the top";
}

} // namespace
} // namespace quorv
