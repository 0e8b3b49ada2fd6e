/*
 * Compares what an X server really shows with the same scene painted offscreen, and checks the age
 * that WindowSurface reports. The fixture opens a real SDL window and skips the test when a
 * display or the command-line tools are missing. A screenshot of the whole root window is decoded
 * into opaque pixels, and the window's area in it is compared with the offscreen frame. Because
 * mapping and resizing happen asynchronously, the tests pump events and retry a bounded number of
 * times.
 */
#include "vorn-render/present/window_surface.h"

#include "vorn-render/draw/frame.h"
#include "vorn-render/testing/sample_scene.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

/// Output of a shell command, or nothing when it fails.
std::optional<std::string> run(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string out;
    char chunk[65536];
    std::size_t got = 0;
    // Appending by byte count keeps zero bytes, which binary screenshot data contains.
    while ((got = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        out.append(chunk, got);
    // pclose returns the command's exit status, so output from a failing command is dropped.
    if (pclose(pipe) != 0)
        return std::nullopt;
    return out;
}

struct Screenshot {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    /// 0xFFRRGGBB per pixel.
    std::vector<std::uint32_t> pixels;
};

// Reads the 32-bit header field with the given index, four bytes per field: field 4 starts at byte
// 16. The caller must ensure the data reaches that far.
std::uint32_t big_endian(const std::string& data, std::size_t field)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + field * 4;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

/// The root window as the X server shows it, read from `xwd` (24-bit true colour).
std::optional<Screenshot> screenshot_root()
{
    auto data = run("xwd -root -silent 2>/dev/null");
    // The highest field read below is 19, which ends at byte 80, so 100 bytes cover the reads.
    if (!data || data->size() < 100)
        return std::nullopt;
    std::uint32_t header_size = big_endian(*data, 0);
    std::uint32_t byte_order = big_endian(*data, 7);
    std::uint32_t bits_per_pixel = big_endian(*data, 11);
    std::uint32_t bytes_per_line = big_endian(*data, 12);
    std::uint32_t red_mask = big_endian(*data, 14);
    std::uint32_t green_mask = big_endian(*data, 15);
    std::uint32_t blue_mask = big_endian(*data, 16);
    std::uint32_t colours = big_endian(*data, 19);
    Screenshot shot;
    shot.width = big_endian(*data, 4);
    shot.height = big_endian(*data, 5);
    // The colour table, 12 bytes per entry, sits between the header and the pixels.
    std::size_t offset = std::size_t(header_size) + std::size_t(colours) * 12;
    // Depending on the visual, pixels are stored in 3 or 4 bytes; rows are `bytes_per_line`.
    std::uint32_t bytes_per_pixel = bits_per_pixel / 8;
    // Everything the decoding loop relies on is checked here: the pixel size, rows long enough for
    // the width, the channel masks and enough data for all the rows.
    if ((bytes_per_pixel != 3 && bytes_per_pixel != 4) ||
        bytes_per_line < shot.width * bytes_per_pixel || red_mask != 0xFF0000u ||
        green_mask != 0xFF00u || blue_mask != 0xFFu ||
        data->size() < offset + std::size_t(bytes_per_line) * shot.height)
        return std::nullopt;
    shot.pixels.resize(std::size_t(shot.width) * shot.height);
    for (std::uint32_t y = 0; y < shot.height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(data->data()) + offset +
                          std::size_t(y) * bytes_per_line;
        for (std::uint32_t x = 0; x < shot.width; ++x) {
            const unsigned char* p = row + x * bytes_per_pixel;
            std::uint32_t value = 0;
            for (std::uint32_t i = 0; i < bytes_per_pixel; ++i) {
                // Picks bytes from most to least significant. With byte order 0 the bytes 30 20 10
                // are read backwards and give 0x102030.
                std::uint32_t byte = byte_order == 0 ? p[bytes_per_pixel - 1 - i] : p[i];
                value = value << 8 | byte;
            }
            // Masking drops the padding byte of 4-byte pixels, and alpha is set so that values
            // compare equal to the offscreen frame.
            shot.pixels[std::size_t(y) * shot.width + x] = 0xFF000000u | (value & 0xFFFFFFu);
        }
    }
    return shot;
}

/// Sets the same one-frame inputs on any renderer.
void prepare(FrameRenderer& renderer, std::uint32_t width, std::uint32_t height)
{
    renderer.panel_rects = testing::sample_panels(std::int32_t(width), std::int32_t(height));
}

// Paints one frame into a ring with a single buffer, so the result is in buffer 0.
std::vector<std::uint32_t> offscreen_frame(testing::SampleScene& scene, std::uint32_t width,
                                           std::uint32_t height, const Colour& background)
{
    FrameRenderer renderer =
        frame_renderer_new(offscreen_ring_new(1, width, height), nullptr, background, 1);
    prepare(renderer, width, height);
    render_and_present(scene, renderer);
    std::vector<std::uint32_t> pixels =
        std::get<OffscreenRing>(renderer.presenter).buffers[0].pixels;
    // A screenshot carries no alpha, so both sides are made opaque before comparing.
    for (std::uint32_t& pixel : pixels)
        pixel |= 0xFF000000u;
    return pixels;
}

class WindowSurfaceTest : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but TearDown still runs and must cope with a
    // null window.
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        if (!run("command -v xwd >/dev/null && command -v xdotool >/dev/null"))
            GTEST_SKIP() << "xwd or xdotool missing";
        // Without a session bus the window system's helpers try to start one, which leaks;
        // these tests need no bus.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 0);
        // The driver hint has to be set before SDL_Init, which chooses the driver.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            GTEST_SKIP() << SDL_GetError();
        // The process id keeps the title unique, so the search by title cannot find the window of
        // another run.
        m_title = "vorn-surface-test-" + std::to_string(getpid());
        // Far from where other windows of a parallel test run open.
        m_window = SDL_CreateWindow(m_title.c_str(), 1500, 760, 320, 240,
                                    SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        pump_events();
    }

    void TearDown() override
    {
        if (m_window != nullptr)
            SDL_DestroyWindow(m_window);
        SDL_Quit();
    }

    // Waits up to `timeout_ms` for a first event, then drains the queue without waiting. The size
    // flag is set here and not cleared, so it records that a change was seen at some time.
    void pump_events(std::uint32_t timeout_ms = 0)
    {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, int(timeout_ms)) == 0)
            return;
        do {
            if (event.type == SDL_WINDOWEVENT &&
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                m_size_changed = true;
            }
        } while (SDL_PollEvent(&event) != 0);
    }

    /// Presents frames until the screen shows `expected` in the window's place, or gives up
    /// after a bounded number of tries (the window may take a moment to be mapped).
    void expect_screen_shows(FrameRenderer& renderer, testing::SampleScene& scene,
                             const std::vector<std::uint32_t>& expected, std::uint32_t width,
                             std::uint32_t height)
    {
        std::size_t mismatches = 0;
        for (int attempt = 0; attempt < 40; ++attempt) {
            // Inputs count for one frame, so they are set again for every attempt.
            prepare(renderer, width, height);
            render_and_present(scene, renderer);
            int x = 0;
            int y = 0;
            SDL_GetWindowPosition(m_window, &x, &y);
            auto shot = screenshot_root();
            ASSERT_TRUE(shot) << "cannot read the screen with xwd";
            // The window must lie wholly on the screen, or the index below would run into the next
            // row or past the end.
            ASSERT_LE(std::uint32_t(x) + width, shot->width);
            ASSERT_LE(std::uint32_t(y) + height, shot->height);
            mismatches = 0;
            for (std::uint32_t row = 0; row < height; ++row) {
                for (std::uint32_t column = 0; column < width; ++column) {
                    std::uint32_t seen =
                        shot->pixels[std::size_t(y + int(row)) * shot->width + x + column];
                    // Adds 1 for a differing pixel; the match must be exact, with no tolerance.
                    mismatches += seen != expected[std::size_t(row) * width + column];
                }
            }
            if (mismatches == 0)
                return;
            // Gives the window system up to 50 ms to map or redraw the window before the next
            // attempt.
            pump_events(50);
        }
        FAIL() << mismatches << " pixels differ from the offscreen frame";
    }

    SDL_Window* m_window = nullptr;
    std::string m_title;
    bool m_size_changed = false;
};

TEST_F(WindowSurfaceTest, ScreenShowsTheOffscreenFrameAndFollowsResizes)
{
    const Colour background{0.12f, 0.13f, 0.16f, 1};
    testing::SampleScene scene(5);
    FrameRenderer renderer =
        frame_renderer_new(window_presenter_new(m_window, 320, 240), nullptr, background, 1);
    expect_screen_shows(renderer, scene, offscreen_frame(scene, 320, 240, background), 320, 240);

    // The anchors make the title match in full, and head keeps one id should several windows
    // match.
    auto id = run("xdotool search --name '^" + m_title + "$' | head -n1");
    ASSERT_TRUE(id && !id->empty());
    // Strips the trailing newline, which would otherwise split the next shell command in two.
    id->erase(id->find_last_not_of("\n") + 1);
    // Resizing from outside the program makes the change arrive through the window system, as it
    // does when a user drags the edge.
    ASSERT_TRUE(run("xdotool windowsize " + *id + " 360 270"));
    // Waits at most about five seconds, 100 rounds of up to 50 ms, and stops once the event has
    // arrived.
    for (int i = 0; i < 100 && !m_size_changed; ++i)
        pump_events(50);
    ASSERT_TRUE(m_size_changed);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(m_window, &width, &height);
    ASSERT_EQ(width, 360);
    ASSERT_EQ(height, 270);
    // The renderer does not learn the new size from the event in this test, so it is told before
    // the next frame.
    frame_renderer_resize(renderer, std::uint32_t(width), std::uint32_t(height), 1);
    expect_screen_shows(renderer, scene, offscreen_frame(scene, 360, 270, background), 360, 270);
}

TEST_F(WindowSurfaceTest, FreshSurfaceHasNoAgeAndPresentedOneHasAgeOne)
{
    auto surface = WindowSurface::create(m_window);
    ASSERT_TRUE(surface.ok());
    auto first = surface->buffer();
    ASSERT_TRUE(first.ok()) << first.failure().debug_string();
    EXPECT_EQ(first->age, 0u);
    EXPECT_EQ(first->pixels.size(), std::size_t(first->width) * first->height);
    // The fields are width, height, x and y, so this is a 10 x 10 rectangle at the window's
    // origin. Presenting just that part is enough for age 1.
    PresentRect rect{10, 10, 0, 0};
    ASSERT_TRUE(surface->present(std::span(&rect, 1)).ok());
    EXPECT_EQ(surface->buffer()->age, 1u);
    // The window already has this size, which shows that the resize call alone resets the age.
    ASSERT_TRUE(surface->resize(320, 240).ok());
    EXPECT_EQ(surface->buffer()->age, 0u);
}

} // namespace
} // namespace vorn::render
