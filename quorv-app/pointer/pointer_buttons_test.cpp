#include "quorv-app/pointer/pointer_buttons.h"

#include "quorv-app/app/routing.h"
#include "quorv-app/clipboard/clipboard_service.h"
#include "quorv-app/commands/command_table.h"
#include "quorv-app/editor_commands/nav_history.h"
#include "quorv-app/pointer/pointer_input.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-app/testing/pointer_window.h"
#include "quorv-core/text/doc_text.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

/// A window system clipboard that answers at once, with a primary selection of its own.
class PrimaryClipboard final : public ClipboardService {
public:
    void read(ClipboardRequest request, ClipboardReply reply) override
    {
        const bool primary = request.selection == ClipboardSelection::Primary;
        reply(ClipboardReadResult{
            ClipboardReadStatus::Ok, ClipboardKind::Text, primary ? "picked" : "copied", {}});
    }
    bool write_text(ClipboardSelection /*selection*/, std::string /*text*/) override
    {
        return true;
    }
    bool holds_text(ClipboardSelection /*selection*/, std::string_view /*text*/) const override
    {
        return false;
    }
};

class PointerButtons : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::use_test_thread_as_event_loop();
        m_fonts = vorn::render::testing::dejavu_font_system();
        if (!m_fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
        m_painted = std::make_unique<testing::PointerWindow>(
            m_fonts,
            std::vector<std::pair<std::string, std::string>>{
                {"words.txt", "alpha beta gamma\nsecond line here\n"}, {"other.txt", "other\n"}});
        auto access = std::make_shared<ClipboardAccess>();
        access->service = std::make_shared<PrimaryClipboard>();
        window().editing.clipboard.access = access;
        window().sender.emplace(m_queue, window().number);
    }

    /// Runs what was posted to the window, as the event loop does.
    void deliver()
    {
        for (AppEvent& event : m_queue->take_all())
            apply_background_result(window(), std::move(event.message));
    }

    WindowState& window() { return m_painted->window; }
    editor::Document& doc() { return m_painted->doc(); }
    std::string text()
    {
        return core::text_slice_to_string(doc().text, CharIndex(0),
                                          core::text_len_chars(doc().text));
    }

    std::pair<float, float> at(std::uint64_t line, std::uint64_t column)
    {
        return m_painted->text_point(line, column);
    }

    void click(PointerButton button, std::pair<float, float> point)
    {
        pointer_dispatch(window(), point.first, point.second);
        pointer_press_dispatch(window(), button, point.first, point.second);
        pointer_release(window(), button);
    }

    vorn::render::FontSystemRef m_fonts;
    std::unique_ptr<testing::PointerWindow> m_painted;
    std::shared_ptr<AppEventQueue> m_queue =
        std::make_shared<AppEventQueue>(std::make_shared<testing::TestLoopWaker>());
};

// The right button moves the caret only when it lands outside the selection, then opens the
// text's menu at the pointer; a left press outside the menu closes it and does nothing else.
TEST_F(PointerButtons, RightClickOpensTheMenuAtThePointer)
{
    doc().selection = {CharIndex(0), CharIndex(5)};
    const auto inside = at(0, 2);
    click(PointerButton::Right, inside);
    ASSERT_TRUE(window().choice_menu);
    EXPECT_EQ(doc().selection.head, CharIndex(5));
    EXPECT_EQ(window().choice_menu->x, inside.first);
    EXPECT_EQ(window().choice_menu->y, inside.second);
    EXPECT_GE(window().choice_menu->rows.size(), 3u);

    m_painted->paint();
    click(PointerButton::Left, at(1, 3));
    EXPECT_FALSE(window().choice_menu);
    EXPECT_EQ(doc().selection.head, CharIndex(5));

    // A right press outside the open menu closes it and opens the menu of what it hit.
    click(PointerButton::Right, at(0, 12));
    m_painted->paint();
    click(PointerButton::Right, at(1, 3));
    ASSERT_TRUE(window().choice_menu);
    EXPECT_EQ(doc().selection.head, CharIndex(17 + 3));
    EXPECT_EQ(window().choice_menu->y, at(1, 3).second);
}

// A left press on a row of the menu runs its command on the selection it was opened over.
TEST_F(PointerButtons, MenuRowRunsItsCommand)
{
    doc().selection = {CharIndex(6), CharIndex(10)};
    click(PointerButton::Right, at(0, 8));
    ASSERT_TRUE(window().choice_menu);
    m_painted->paint();
    const MenuLevel& level = window().choice_menu->painted.levels.at(0);
    const std::string_view label = command_title(CommandId::Copy);
    const auto row = std::find_if(level.rows.begin(), level.rows.end(),
                                  [&](const MenuItem& item) { return item.label == label; });
    ASSERT_NE(row, level.rows.end());
    const Rect rect = level.row_rects.at(std::size_t(row - level.rows.begin()));
    click(PointerButton::Left, {rect.x + 20, rect.y + rect.height / 2});
    EXPECT_FALSE(window().choice_menu);
    EXPECT_EQ(window().editing.clipboard.own_text, "beta");
}

// The middle button pastes the primary selection, not the clipboard, where it is pressed.
TEST_F(PointerButtons, MiddleClickPastesThePrimarySelection)
{
    click(PointerButton::Middle, at(1, 6));
    deliver();
    EXPECT_EQ(text(), "alpha beta gamma\nsecondpicked line here\n");
}

// Back and forward step through the navigation history and never reach what lies under the
// pointer.
TEST_F(PointerButtons, BackAndForwardWalkTheHistory)
{
    nav_history_record(window());
    window().docs.active = 1;
    nav_history_record(window());
    const std::uint64_t first = window().docs.docs[0].id;
    const std::uint64_t second = window().docs.docs[1].id;
    click(PointerButton::Back, at(1, 3));
    EXPECT_EQ(doc().id, first);
    EXPECT_EQ(doc().selection.head, CharIndex(0));
    click(PointerButton::Forward, at(1, 3));
    EXPECT_EQ(doc().id, second);
}

} // namespace
} // namespace quorv::app
