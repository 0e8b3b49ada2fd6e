/*
 * Checks partial repaints by comparing pixels. Each test paints a small document offscreen into a
 * buffer kept between frames, sends an event, paints what the window then asks for into that same
 * buffer, and compares it with a fresh buffer painted whole from the same state. A changed row
 * left out of the damage keeps its old pixels and shows up as a difference. Whether the redraw was
 * narrowed is checked separately, because a whole repaint would pass the pixel comparison too.
 */
#include "quorv-app/input/line_damage.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/input/key_input.h"
#include "quorv-app/input/timers.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-app/shell/frame_host.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/panes/document_set.h"
#include "vorn-render/testing/text_canvas.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using vorn::render::testing::PixelBuffer;

constexpr float k_damage_width = 1000;
constexpr float k_damage_height = 700;

constexpr std::string_view k_text = "#include <vector>\n"
                                    "\n"
                                    "int count_values(const std::vector<int>& values)\n"
                                    "{\n"
                                    "    int total = 0;\n"
                                    "    for (int value : values)\n"
                                    "        total += value;\n"
                                    "    return total;\n"
                                    "}\n"
                                    "\n"
                                    "int other = 1;\n"
                                    "int plain\n";

/// A window showing a C++ document in its editor, painted offscreen.
class TypingWindow {
public:
    explicit TypingWindow(std::string_view text = k_text)
        : fonts(vorn::render::testing::dejavu_font_system())
        , renderer(vorn::render::frame_renderer_new(vorn::render::OffscreenRing{}, fonts.get(),
                                                    window.theme->frame, 1))
    {
        window.clock = &clock;
        LayoutInputs& in = window.layout_inputs;
        in.width = k_damage_width;
        in.height = k_damage_height;
        in.scale = 1;
        window.layout = compute_window_layout(in);
        editor::Document doc = editor::doc_new(1, core::Rope(text));
        editor::doc_set_language(doc, editor::language_for_file_name("count.cpp"));
        window.docs.active = editor::docs_insert_open(window.docs, std::move(doc));
        // A line edit is narrowed only while the editor has the keyboard, so both the focus area
        // and the window's focus are set by hand.
        window.focus = FocusArea::Editor;
        window.input.has_focus = true;
    }

    editor::Document& doc() { return window.docs.docs[*window.docs.active]; }

    void place_caret(std::uint64_t line, std::uint64_t column)
    {
        const CharIndex at =
            core::doc_line_col_to_char(doc().text, LineIndex(line), CharIndex(column));
        doc().selection = core::SelRange::caret(at);
    }

    /// Paints what the window asks for into `shown`, as the window's frames do.
    void frame()
    {
        frame_render_into(window, renderer, shown.target());
        window.redraw = false;
    }

    /// The whole frame of the current state, painted afresh.
    PixelBuffer whole()
    {
        PixelBuffer out(std::uint32_t(k_damage_width), std::uint32_t(k_damage_height), 0xFF123456U);
        // Asks for the whole window whatever the last event left pending; the flag is cleared
        // again below so the next event starts with nothing waiting.
        window.redraw = true;
        frame_render_into(window, renderer, out.target());
        window.redraw = false;
        return out;
    }

    // An event that asks for no repaint leaves redraw false as well, so the damage must also be
    // non-empty to count as narrowed.
    bool narrowed() const { return !window.redraw && !window.frame.damage.rects.empty(); }

    // Members are built in this order: the initializer of renderer reads window.theme and fonts,
    // so both must stay above it. The clock outlives the window that points to it.
    testing::TestClock clock;
    WindowState window;
    vorn::render::FontSystemRef fonts;
    vorn::render::FrameRenderer renderer;
    PixelBuffer shown{std::uint32_t(k_damage_width), std::uint32_t(k_damage_height), 0xFF123456U};
};

std::uint64_t differing_pixels(const PixelBuffer& a, const PixelBuffer& b)
{
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        count += a.pixels[i] != b.pixels[i] ? 1 : 0;
    return count;
}

// The text is passed apart from the key, so one event can insert several characters; backspace and
// enter leave it empty.
KeyInput pressed(std::int32_t key, std::string text = {})
{
    KeyInput input;
    input.key = key;
    input.pressed = true;
    input.text = std::move(text);
    return input;
}

TEST(LineDamage, RepaintedRowsMatchTheWholeFrame)
{
    if (!TypingWindow().fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    struct Case {
        const char* name;
        std::uint64_t line;
        std::uint64_t column;
        KeyInput key;
        bool narrowed;
        bool pair_guides = false;
        std::string_view text = k_text;
    };
    // Six opening signs are one short of a marker; the typed one makes seven.
    constexpr std::string_view k_unfinished_conflict =
        "<<<<<< HEAD\nours\n=======\ntheirs\n>>>>>>> topic\n";
    constexpr std::string_view k_conflict = "<<<<<<< HEAD\nours\n=======\ntheirs\n>>>>>>> topic\n";
    const Case cases[] = {
        {"letter at a line's end", 11, 9, pressed('x', "x"), true},
        {"letter before brackets paired in the line", 2, 4, pressed('x', "x"), true},
        {"the same with pair guides shown", 2, 4, pressed('x', "x"), false, true},
        {"letter starting an indented line, other guides kept", 4, 0, pressed('x', "x"), true},
        {"the same with pair guides shown", 4, 0, pressed('x', "x"), false, true},
        {"space in the indentation, the active guide moves", 4, 0, pressed(' ', " "), false},
        {"letter starting a line with a blank line below", 0, 0, pressed(' ', " "), false},
        {"a conflict block's opening marker completed", 0, 0, pressed('<', "<"), false, false,
         k_unfinished_conflict},
        {"a letter inside a conflict's side", 1, 4, pressed('s', "s"), true, false, k_conflict},
        {"a conflict's separator broken", 2, 7, pressed('=', "="), false, false, k_conflict},
        {"backspace at a line's end", 10, 14, pressed(key::backspace), true},
        {"bracket", 11, 9, pressed('(', "("), false},
        {"comment opening", 10, 14, pressed('/', "/*"), false},
        {"word shown twice", 10, 14, pressed(' ', " total"), false},
        {"new line", 11, 9, pressed(key::enter), false},
        {"letter after a bracket paired on another line", 3, 1, pressed('x', "x"), false},
        {"letter before a bracket paired on another line", 8, 0, pressed('x', "x"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypingWindow w(c.text);
        if (c.pair_guides) {
            auto config = std::make_shared<config::Config>();
            config->editor_bracket_pair_guides = config::BracketGuideMode::On;
            w.window.config = config;
        }
        w.place_caret(c.line, c.column);
        w.frame();
        w.frame();
        ASSERT_FALSE(w.window.redraw);
        window_key(w.window, c.key, 0);
        EXPECT_EQ(w.narrowed(), c.narrowed);
        w.frame();
        const PixelBuffer whole = w.whole();
        EXPECT_EQ(differing_pixels(w.shown, whole), 0U);
        // The next keystroke narrows from the repainted frame as well.
        window_key(w.window, pressed('y', "y"), 0);
        w.frame();
        EXPECT_EQ(differing_pixels(w.shown, w.whole()), 0U);
    }
}

TEST(LineDamage, CaretBlinkRepaintsOnlyTheCaret)
{
    TypingWindow w;
    if (!w.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    w.place_caret(4, 8);
    // Starts the blink at this instant: no time has elapsed, so the caret is on when the frames
    // below paint it. One period later the count of periods is 1, which is odd, and the caret
    // turns off.
    w.window.input.blink_start = w.clock.now();
    (void)caret_blink_step(w.window, w.clock.now(), true);
    w.frame();
    w.frame();
    w.clock.advance(caret_blink_period);
    (void)caret_blink_step(w.window, w.clock.now(), true);
    EXPECT_FALSE(w.window.input.caret_on);
    EXPECT_TRUE(w.narrowed());
    w.frame();
    EXPECT_EQ(differing_pixels(w.shown, w.whole()), 0U);
}

} // namespace
} // namespace quorv::app
