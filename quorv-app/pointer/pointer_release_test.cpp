#include "quorv-app/pointer/pointer_release.h"

#include "quorv-app/app/modal_dialog.h"
#include "quorv-app/app/window_request.h"
#include "quorv-app/pointer/mouse_target.h"
#include "quorv-app/pointer/pointer_input.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-app/testing/pointer_window.h"
#include "quorv-core/editing/history.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/panes/panes.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

/// A place to press or release: a tab's body or close button (by tab index), a window control,
/// or the text.
struct Spot {
    enum class Kind : std::uint8_t {
        Tab,
        TabClose,
        Control,
        Text,
    };
    Kind kind = Kind::Text;
    std::size_t index = 0;
};

Spot tab(std::size_t index)
{
    return {Spot::Kind::Tab, index};
}
Spot tab_close(std::size_t index)
{
    return {Spot::Kind::TabClose, index};
}
Spot control(std::size_t index)
{
    return {Spot::Kind::Control, index};
}
Spot text()
{
    return {Spot::Kind::Text, 0};
}

class PointerRelease : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::use_test_thread_as_event_loop();
        m_fonts = vorn::render::testing::dejavu_font_system();
        if (!m_fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
        m_painted = std::make_unique<testing::PointerWindow>(
            m_fonts, std::vector<std::pair<std::string, std::string>>{
                         {"one.txt", "one\n"}, {"two.txt", "two\n"}, {"three.txt", "three\n"}});
        window().requests = std::make_shared<WindowRequests>();
    }

    WindowState& window() { return m_painted->window; }

    /// The ids of the open tabs, in tab order.
    std::vector<std::uint64_t> open_ids()
    {
        std::vector<std::uint64_t> ids;
        for (std::size_t i = 0; i < window().docs.open_count; ++i)
            ids.push_back(window().docs.docs[i].id);
        return ids;
    }

    std::pair<float, float> point(Spot spot)
    {
        if (spot.kind == Spot::Kind::Control) {
            const Rect& strip = window().layout.window_buttons;
            return {strip.x + 30 * float(spot.index) + 14, strip.y + 14};
        }
        if (spot.kind == Spot::Kind::Text)
            return {700, 400};
        // The painter records each tab (b1 0) and its close button (b1 1) by document id.
        const std::uint64_t id = 10 + spot.index;
        const std::uint8_t close = spot.kind == Spot::Kind::TabClose ? 1 : 0;
        for (const HitEntry& entry : window().frame.hits.targets) {
            if (entry.target.tag == UiTag::PaneTab && entry.target.w1 == id &&
                entry.target.b1 == close)
                return {entry.rect.x + entry.rect.width / 2, entry.rect.y + entry.rect.height / 2};
        }
        ADD_FAILURE() << "no tab " << spot.index;
        return {0, 0};
    }

    /// Presses at one place and releases at another, as a user moving between the two does.
    void press_release(PointerButton button, Spot press, Spot release)
    {
        const auto [px, py] = point(press);
        pointer_dispatch(window(), px, py);
        pointer_press_dispatch(window(), button, px, py);
        const auto [rx, ry] = point(release);
        pointer_dispatch(window(), rx, ry);
        pointer_release(window(), button);
    }

    vorn::render::FontSystemRef m_fonts;
    std::unique_ptr<testing::PointerWindow> m_painted;
};

// What a press and its release do together: a close completes only over the element it began
// on, and only for the buttons that close.
TEST_F(PointerRelease, PressReleasePairs)
{
    using Kind = WindowRequest::Kind;
    struct Case {
        const char* name;
        PointerButton button;
        Spot press;
        Spot release;
        std::vector<std::uint64_t> open;
        std::optional<std::uint64_t> active;
        std::optional<Kind> request;
    };
    const std::vector<Case> cases{
        {"click on a tab activates it", PointerButton::Left, tab(1), tab(1), {10, 11, 12}, 11, {}},
        {"a tab activates on the press", PointerButton::Left, tab(2), text(), {10, 11, 12}, 12, {}},
        {"close button closes", PointerButton::Left, tab_close(1), tab_close(1), {10, 12}, 10, {}},
        {"released over the tab body", PointerButton::Left, tab_close(1), tab(1), {10, 12}, 10, {}},
        {"moved to another tab", PointerButton::Left, tab_close(1), tab(2), {10, 11, 12}, 10, {}},
        {"moved off the tabs", PointerButton::Left, tab_close(0), text(), {10, 11, 12}, 10, {}},
        {"middle click closes", PointerButton::Middle, tab(2), tab(2), {10, 11}, 10, {}},
        {"middle click moved away", PointerButton::Middle, tab(2), tab(0), {10, 11, 12}, 10, {}},
        {"right click closes nothing",
         PointerButton::Right,
         tab_close(1),
         tab_close(1),
         {10, 11, 12},
         10,
         {}},
        {"minimise", PointerButton::Left, control(0), control(0), {10, 11, 12}, 10, Kind::Minimise},
        {"maximise",
         PointerButton::Left,
         control(1),
         control(1),
         {10, 11, 12},
         10,
         Kind::ToggleMaximised},
        {"close", PointerButton::Left, control(2), control(2), {10, 11, 12}, 10, Kind::CloseWindow},
        {"close released over maximise",
         PointerButton::Left,
         control(2),
         control(1),
         {10, 11, 12},
         10,
         {}},
        {"control released over the text",
         PointerButton::Left,
         control(0),
         text(),
         {10, 11, 12},
         10,
         {}},
        {"middle on a control",
         PointerButton::Middle,
         control(2),
         control(2),
         {10, 11, 12},
         10,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        press_release(c.button, c.press, c.release);
        EXPECT_EQ(open_ids(), c.open);
        ASSERT_TRUE(window().docs.active);
        EXPECT_EQ(window().docs.docs[*window().docs.active].id, c.active);
        std::optional<Kind> pushed;
        for (const WindowRequest& request : *window().requests) {
            EXPECT_EQ(request.window, window().number);
            pushed = request.kind;
        }
        EXPECT_EQ(pushed, c.request);
        EXPECT_EQ(window().requests->size(), c.request ? 1u : 0u);
    }
}

// Each record completes once: a second release, or a release after the focus went, does
// nothing.
TEST_F(PointerRelease, RecordsCompleteOnce)
{
    const auto [x, y] = point(tab_close(1));
    pointer_dispatch(window(), x, y);
    pointer_press_dispatch(window(), PointerButton::Middle, x, y);
    pointer_release(window(), PointerButton::Right);
    pointer_release(window(), PointerButton::Middle);
    EXPECT_EQ(open_ids(), (std::vector<std::uint64_t>{10, 12}));

    m_painted->paint();
    const auto [cx, cy] = point(tab_close(2));
    pointer_dispatch(window(), cx, cy);
    pointer_press_dispatch(window(), PointerButton::Left, cx, cy);
    pointer_cancel_all(window());
    pointer_release(window(), PointerButton::Left);
    EXPECT_EQ(open_ids(), (std::vector<std::uint64_t>{10, 12}));
}

// A tab with unsaved changes asks before it closes: Cancel keeps it, Don't Save closes it.
TEST_F(PointerRelease, ModifiedTabAsksBeforeClosing)
{
    // Saved at another point of its history than the current one: modified.
    editor::Document& two = window().docs.docs[1];
    two.history.saved_seq = core::history_current_seq(two.history) + 1;
    for (const std::size_t answer : {std::size_t(2), std::size_t(1)}) {
        SCOPED_TRACE(answer);
        press_release(PointerButton::Left, tab_close(1), tab_close(1));
        ASSERT_TRUE(window().modal);
        EXPECT_EQ(open_ids(), (std::vector<std::uint64_t>{10, 11, 12}));
        dialog_press_button(window(), answer);
        EXPECT_FALSE(window().modal);
    }
    EXPECT_EQ(open_ids(), (std::vector<std::uint64_t>{10, 12}));
}

// Save writes the tab's file and then closes it; a tab whose save is refused (read-only) stays
// open.
TEST_F(PointerRelease, SaveAnswerClosesTheTabOnceWritten)
{
    quorv::testing::TempDir dir;
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable);
        SetUp();
        // A file not written yet: nothing on disk to be in conflict with.
        const std::filesystem::path file = dir.path() / (writable ? "new.txt" : "kept.txt");
        editor::Document& two = window().docs.docs[1];
        editor::doc_set_path(two, file.string());
        two.read_only = !writable;
        two.history.saved_seq = core::history_current_seq(two.history) + 1;
        press_release(PointerButton::Left, tab_close(1), tab_close(1));
        ASSERT_TRUE(window().modal);
        dialog_press_button(window(), 0);
        EXPECT_EQ(open_ids().size(), writable ? 2u : 3u);
        std::ostringstream written;
        written << std::ifstream(file).rdbuf();
        EXPECT_EQ(written.str(), writable ? "two\n" : "");
        EXPECT_TRUE(window().save_state.close_when_saved.empty());
    }
}

// Closing the last tab of a split pane closes the pane; its neighbour becomes current.
TEST_F(PointerRelease, LastTabOfASplitClosesThePane)
{
    window().docs.active = 1;
    ASSERT_TRUE(editor::pane_split_with_document(window().docs, 0, false, 11, 1).first);
    ASSERT_EQ(window().docs.current_pane, 2u);
    refresh_window_state(window());
    m_painted->paint();
    ASSERT_EQ(open_ids(), (std::vector<std::uint64_t>{11}));
    // The new pane's tab: the same document as the second tab of the first pane.
    const auto hit = std::find_if(window().frame.hits.targets.begin(),
                                  window().frame.hits.targets.end(), [](const HitEntry& entry) {
                                      return entry.target.tag == UiTag::PaneTab &&
                                             entry.target.w2 == 2 && entry.target.b1 == 0;
                                  });
    ASSERT_NE(hit, window().frame.hits.targets.end());
    const float x = hit->rect.x + hit->rect.width / 2;
    const float y = hit->rect.y + hit->rect.height / 2;
    pointer_dispatch(window(), x, y);
    pointer_press_dispatch(window(), PointerButton::Middle, x, y);
    pointer_release(window(), PointerButton::Middle);
    EXPECT_EQ(window().docs.current_pane, 1u);
    EXPECT_TRUE(window().docs.pane_tabs.empty());
    EXPECT_EQ(window().docs.pane_layout.kind, editor::PaneNode::Kind::Leaf);
    EXPECT_EQ(open_ids(), (std::vector<std::uint64_t>{10, 11, 12}));
}

// A double click on a tab closes it only when the configuration asks for that.
TEST_F(PointerRelease, DoubleClickClosesWhenConfigured)
{
    for (const bool closes : {false, true}) {
        SCOPED_TRACE(closes);
        SetUp();
        auto config = std::make_shared<config::Config>();
        config->editor_close_tab_on_double_click = closes;
        window().config = config;
        press_release(PointerButton::Left, tab(1), tab(1));
        press_release(PointerButton::Left, tab(1), tab(1));
        EXPECT_EQ(open_ids().size(), closes ? 2u : 3u);
    }
}

} // namespace
} // namespace quorv::app
