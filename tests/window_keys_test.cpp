// Keys as the window system delivers them, through the real loop and the command dispatcher's
// bindings: two-key sequences, modifier double taps and the AltGr layer. Needs an X display,
// like the other window tests.
#include "tests/in_process_shell.h"
#include "tests/sdl_events.h"
#include "tests/x11_probe.h"

#include "quorv-app/app/app.h"
#include "quorv-app/shell/event_loop.h"
#include "quorv-app/shell/window_shell.h"
#include "quorv-app/commands/command_handlers.h"
#include "quorv-app/commands/key_dispatch.h"
#include "quorv-app/commands/keymap.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/panes/document_set.h"

#include <SDL.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace quorv {
namespace {

using namespace std::chrono_literals;

constexpr auto k_wait = 30s;

using testing::inject;
using testing::key_event;
using testing::text_event;

class WindowKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        probe = testing::X11Probe::open();
        if (probe == nullptr)
            GTEST_SKIP() << "no X display with the damage extension";
        ASSERT_NO_FATAL_FAILURE(testing::start_in_process_shell(
            run, *probe, {app::PlacementKind::SizeAndPosition, 60, 40, 800, 500, 1, false},
            k_wait));
        run.application->key_bindings = app::command_key_bindings();
        window = run.first;
        const app::ShellWindow* record = app::find_shell_window(*run.shell, window->number);
        ASSERT_TRUE(record != nullptr && record->os_window);
        id = record->os_window->value;
        editor::Document doc =
            editor::doc_new(++window->docs.next_id, core::Rope("int f()\n{\n    return 1;\n}\n"));
        window->docs.active = editor::docs_insert_open(window->docs, std::move(doc));
    }

    void TearDown() override
    {
        if (run.shell != nullptr) {
            EXPECT_TRUE(run.finish(k_wait));
        }
        (void)app::keymap_build(app::KeymapPreset::Idea, {});
    }

    std::string text() const
    {
        const core::DocText& text = window->docs.docs[*window->docs.active].text;
        return core::text_slice_to_string(text, CharIndex(0), core::text_len_chars(text));
    }

    /// Presses and releases a key, with its text when it types one.
    void key(SDL_Keycode symbol, std::uint16_t mod = KMOD_NONE, const char* typed = nullptr)
    {
        at += 10;
        inject(key_event(id, symbol, true, at, mod));
        if (typed != nullptr)
            inject(text_event(id, typed, at));
        inject(key_event(id, symbol, false, at + 5, mod));
    }

    /// Runs loop passes until SDL's queue is empty and the events were handled.
    void settle()
    {
        ASSERT_TRUE(run.pass_until(
            [] {
                return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) ==
                       0;
            },
            k_wait));
        run.pass_until([] { return false; }, 60ms);
    }

    std::string status() const
    {
        return window->notices.status ? window->notices.status->text : std::string();
    }

    std::unique_ptr<testing::X11Probe> probe;
    testing::InProcessShell run;
    app::WindowState* window = nullptr;
    std::uint32_t id = 0;
    std::uint32_t at = 1000;
};

TEST_F(WindowKeysTest, TwoKeySequencesWaitRunOrExplainThemselves)
{
    (void)app::keymap_build(app::KeymapPreset::Vscode, {});

    // An unbound pair: the first key waits, the second shows both keys and is not typed.
    key(SDLK_k, KMOD_LCTRL);
    settle();
    ASSERT_TRUE(window->pending_chord.has_value());
    key(SDLK_x, KMOD_NONE, "x");
    settle();
    EXPECT_FALSE(window->pending_chord.has_value());
    EXPECT_NE(status().find("Ctrl+K X"), std::string::npos) << status();
    EXPECT_EQ(text().find('x'), std::string::npos);

    // Escape cancels without a word.
    window->notices.status.reset();
    key(SDLK_k, KMOD_LCTRL);
    key(SDLK_ESCAPE);
    settle();
    EXPECT_FALSE(window->pending_chord.has_value());
    EXPECT_EQ(status(), "");

    // Control+K, Control+L folds the block that starts on the caret's line.
    editor::Document& doc = window->docs.docs[*window->docs.active];
    doc.selection = core::SelRange::caret(CharIndex(8));
    ASSERT_TRUE(doc.fold_layout.entries.empty());
    key(SDLK_k, KMOD_LCTRL);
    key(SDLK_l, KMOD_LCTRL);
    settle();
    EXPECT_FALSE(window->pending_chord.has_value());
    EXPECT_EQ(status(), "") << "the pair ran its command";
    EXPECT_FALSE(doc.fold_layout.entries.empty());
}

TEST_F(WindowKeysTest, TabKeysSwitchTabsAndTypeNothing)
{
    (void)app::keymap_build(app::KeymapPreset::Idea, {});
    run.application->key_bindings = app::command_key_bindings();
    editor::Document second = editor::doc_new(++window->docs.next_id, core::Rope("second\n"));
    const std::uint64_t second_id = second.id;
    editor::docs_insert_open(window->docs, std::move(second));
    const std::uint64_t first_id = window->docs.docs[*window->docs.active].id;
    const std::string before = text();
    const auto active_id = [&] {
        return window->docs.docs[*window->docs.active].id;
    };

    // Control held over Tab: the switcher goes to the other tab; letting go keeps it.
    at += 10;
    inject(key_event(id, SDLK_LCTRL, true, at, KMOD_LCTRL));
    key(SDLK_TAB, KMOD_LCTRL);
    at += 10;
    inject(key_event(id, SDLK_LCTRL, false, at));
    settle();
    EXPECT_EQ(active_id(), second_id);
    EXPECT_FALSE(window->tab_switcher.has_value());
    EXPECT_EQ(text(), "second\n") << "the Tab key typed nothing";

    // Alt+Left and Alt+Right step through the tabs.
    key(SDLK_LEFT, KMOD_LALT);
    settle();
    EXPECT_EQ(active_id(), first_id);
    EXPECT_EQ(text(), before);
    key(SDLK_RIGHT, KMOD_LALT);
    settle();
    EXPECT_EQ(active_id(), second_id);
}

TEST_F(WindowKeysTest, ShiftTwiceOpensQuickOpen)
{
    if (!app::command_has_handler(app::CommandId::QuickOpen))
        GTEST_SKIP() << "quick open has no handler in this build";
    for (int i = 0; i < 2; ++i) {
        at += 100;
        inject(key_event(id, SDLK_LSHIFT, true, at, KMOD_LSHIFT));
        inject(key_event(id, SDLK_LSHIFT, false, at + 40));
    }
    settle();
    EXPECT_EQ(window->focus, app::FocusArea::PickerQuery);
}

TEST_F(WindowKeysTest, TypedTextLandsOnceAndAltGrTypesInsteadOfBinding)
{
    window->docs.docs[*window->docs.active].selection = core::SelRange::caret(CharIndex(0));
    key(SDLK_a, KMOD_NONE, "a");
    key(SDLK_b, KMOD_LSHIFT, "B");
    // Right Alt with C types "ć" on a Polish layout; the Alt+C bindings never see it.
    key(SDLK_c, KMOD_RALT, "\xc4\x87");
    settle();
    EXPECT_EQ(text().substr(0, 4), "aB\xc4\x87");
}

} // namespace
} // namespace quorv
