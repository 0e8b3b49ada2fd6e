#include "quorv-app/pointer/mouse_target.h"

#include "quorv-app/testing/pointer_window.h"
#include "quorv-core/testing/temp_dir.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <sstream>

#include <gtest/gtest.h>

// Counts the allocations of the calling thread while switched on, to show that a hit test
// allocates nothing. Every form of `new` of the test program takes its memory from malloc (or
// aligned_alloc) and every `delete` gives it back with free, so the pairs always match.
namespace {

thread_local bool t_counting = false;
thread_local std::size_t t_allocations = 0;

void* counted_alloc(std::size_t size, std::size_t align)
{
    if (t_counting)
        ++t_allocations;
    size = size == 0 ? 1 : size;
    void* memory = align <= alignof(std::max_align_t)
                       ? std::malloc(size)
                       : std::aligned_alloc(align, (size + align - 1) / align * align);
    if (memory == nullptr)
        std::abort();
    return memory;
}

} // namespace

void* operator new(std::size_t size)
{
    return counted_alloc(size, 0);
}
void* operator new[](std::size_t size)
{
    return counted_alloc(size, 0);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return counted_alloc(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return counted_alloc(size, 0);
}
void* operator new(std::size_t size, std::align_val_t align)
{
    return counted_alloc(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return counted_alloc(size, static_cast<std::size_t>(align));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return counted_alloc(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return counted_alloc(size, static_cast<std::size_t>(align));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace quorv::app {
namespace {

std::string lines(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "line " + std::to_string(i) + " of the fixture text\n";
    return text;
}

/// One letter per kind in the grid dump; the legend under the grid lists them.
char letter_of(const MouseTarget& target)
{
    switch (target.kind) {
    case MouseKind::Recorded:
        return 'r';
    case MouseKind::Blocked:
        return '#';
    case MouseKind::NoticeBody:
        return 'n';
    case MouseKind::NoticeClose:
    case MouseKind::NoticeAction:
        return 'N';
    case MouseKind::Scrollbar:
        return 's';
    case MouseKind::SidebarResize:
        return '|';
    case MouseKind::SidebarToggle:
        return 'o';
    case MouseKind::TabStripTab:
        return target.b1 != 0 ? 'X' : 't';
    case MouseKind::BreadcrumbItem:
        return 'b';
    case MouseKind::StatusItem:
        return 'i';
    case MouseKind::TitleBar:
        return '=';
    case MouseKind::WindowButton:
        return static_cast<char>('0' + target.b1);
    case MouseKind::ResizeEdge:
        return '+';
    case MouseKind::FileTreeRow:
        return 'f';
    case MouseKind::Gutter:
        return 'g';
    case MouseKind::EditorArea:
        return 'e';
    case MouseKind::Minimap:
        return 'm';
    case MouseKind::Background:
        return '.';
    default:
        return '?';
    }
}

/// The hit test at the centre of every 16-px cell, one row of letters per row of cells, and
/// every kind met with its letter.
std::string grid_dump(const WindowState& window)
{
    std::ostringstream out;
    std::map<char, std::string> legend;
    for (float y = 8; y < window.layout_inputs.height; y += 16) {
        for (float x = 8; x < window.layout_inputs.width; x += 16) {
            const MouseTarget target = mouse_target_hit_test(window, x, y);
            const char letter = letter_of(target);
            std::string name(mouse_kind_name(target.kind));
            if (target.kind == MouseKind::Recorded)
                name += " tag " + std::to_string(static_cast<int>(target.ui.tag));
            legend.emplace(letter, name);
            out << letter;
        }
        out << '\n';
    }
    out << '\n';
    for (const auto& [letter, name] : legend)
        out << letter << ' ' << name << '\n';
    return out.str();
}

class MouseTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_fonts = vorn::render::testing::dejavu_font_system();
        if (!m_fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
    }

    vorn::render::FontSystemRef m_fonts;
};

// The whole window's stacking order at a glance: a reviewed dump of the hit test over a 16-px
// grid (QUORV_UPDATE_GOLDEN=1 rewrites it).
TEST_F(MouseTargetTest, GridMatchesTheReviewedDump)
{
    testing::PointerWindow painted(m_fonts, {{"alpha.txt", lines(200)}, {"beta.txt", "b\n"}});
    // The status bar's items change with every feature that reports there: left out, the dump
    // stays about the window's own stacking.
    auto config = std::make_shared<config::Config>(*painted.window.config);
    config->editor_status_bar = false;
    painted.window.config = std::move(config);
    refresh_window_state(painted.window);
    painted.paint();
    const std::string dump = grid_dump(painted.window);
    const std::filesystem::path path =
        quorv::testing::testdata_path("quorv-app", "golden/hit_test_grid.txt");
    if (const char* update = std::getenv("QUORV_UPDATE_GOLDEN");
        update != nullptr && std::string(update) == "1")
        std::ofstream(path) << dump;
    std::ifstream in(path);
    std::ostringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(dump, golden.str()) << "the hit test changed; review and update " << path;
}

TEST_F(MouseTargetTest, HitTestAllocatesNothing)
{
    testing::PointerWindow painted(m_fonts, {{"alpha.txt", lines(200)}, {"beta.txt", "b\n"}});
    t_allocations = 0;
    t_counting = true;
    for (float y = 0; y < 700; y += 7)
        for (float x = 0; x < 1200; x += 7)
            (void)mouse_target_hit_test(painted.window, x, y);
    t_counting = false;
    EXPECT_EQ(t_allocations, 0u);
}

// The resize border is 4 px wide with corners first; a maximised window has none, nor one
// with the window system's decorations.
TEST_F(MouseTargetTest, ResizeBorderOnlyAroundAnOwnFrame)
{
    testing::PointerWindow painted(m_fonts, {{"a.txt", "a\n"}});
    WindowState& window = painted.window;
    const float w = 1200;
    const struct {
        float x;
        float y;
        ResizeDirection direction;
    } cases[] = {{w - 4, 10, ResizeDirection::East},       {w - 4, 2, ResizeDirection::NorthEast},
                 {2, 2, ResizeDirection::NorthWest},       {600, 1, ResizeDirection::North},
                 {600, 699, ResizeDirection::South},       {1, 699, ResizeDirection::SouthWest},
                 {w - 1, 696, ResizeDirection::SouthEast}, {3.9F, 300, ResizeDirection::West}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        const MouseTarget target = mouse_target_hit_test(window, c.x, c.y);
        ASSERT_EQ(target.kind, MouseKind::ResizeEdge);
        EXPECT_EQ(target.b1, static_cast<std::uint8_t>(c.direction));
    }
    EXPECT_NE(mouse_target_hit_test(window, w - 4.5F, 300).kind, MouseKind::ResizeEdge);
    window.frame.window_maximised = true;
    EXPECT_NE(mouse_target_hit_test(window, w - 4, 10).kind, MouseKind::ResizeEdge);
    window.frame.window_maximised = false;
    window.layout_inputs.own_decorations = false;
    EXPECT_NE(mouse_target_hit_test(window, 2, 2).kind, MouseKind::ResizeEdge);
}

// The text's scrollbar strip is 12 px wide: on the thumb the grab is the distance from its
// start, beside it half the thumb; a text that fits has no strip.
TEST_F(MouseTargetTest, ScrollbarStripGrabsTheThumb)
{
    testing::PointerWindow painted(m_fonts, {{"long.txt", lines(400)}, {"short.txt", "s\n"}});
    WindowState& window = painted.window;
    ASSERT_EQ(window.frame.editor_panes.size(), 1u);
    const EditorPaneRecord& record = window.frame.editor_panes[0];
    const std::optional<EditorThumb> thumb = editor_thumb_of(window, record);
    ASSERT_TRUE(thumb && thumb->shown);
    const float right = record.area.right();
    const MouseTarget on = mouse_target_hit_test(window, right - 11.9F, thumb->start + 5);
    ASSERT_EQ(on.kind, MouseKind::Scrollbar);
    EXPECT_EQ(on.grab, 5);
    const MouseTarget below = mouse_target_hit_test(window, right - 3, thumb->start + 300);
    ASSERT_EQ(below.kind, MouseKind::Scrollbar);
    EXPECT_EQ(below.grab, thumb->length / 2);
    EXPECT_NE(mouse_target_hit_test(window, right - 12.1F, thumb->start + 5).kind,
              MouseKind::Scrollbar);

    window.docs.active = 1;
    refresh_window_state(window);
    painted.paint();
    EXPECT_EQ(mouse_target_hit_test(window, right - 3, 400).kind, MouseKind::EditorArea);
}

// Free space of the top band moves the window; a tab in it is a tab; a modal dialog blocks
// everything.
TEST_F(MouseTargetTest, TopBandAndModalState)
{
    testing::PointerWindow painted(m_fonts, {{"a.txt", "a\n"}});
    WindowState& window = painted.window;
    EXPECT_EQ(mouse_target_hit_test(window, 900, 20).kind, MouseKind::TitleBar);
    const std::optional<Rect> tab =
        frame_hits_rect_of(window.frame.hits, ui_target_words(UiTag::PaneTab, 10));
    ASSERT_TRUE(tab);
    const MouseTarget on_tab = mouse_target_hit_test(window, tab->x + 4, tab->y + 4);
    EXPECT_EQ(on_tab.kind, MouseKind::TabStripTab);
    EXPECT_EQ(on_tab.w1, 10u);
    window.frame.modal_open = true;
    EXPECT_EQ(mouse_target_hit_test(window, 900, 20).kind, MouseKind::Blocked);
    EXPECT_EQ(mouse_target_hit_test(window, 2, 2).kind, MouseKind::Blocked);
}

} // namespace
} // namespace quorv::app
