#pragma once

#include <SDL.h>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

// Window-system events made up by a test and put into SDL's own queue, as if the X server had
// sent them, so that they reach the window through the real event loop.
namespace quorv::testing {

/// Adds the event to SDL's queue as the window system would; unlike `SDL_PushEvent` this
/// keeps the event's own time stamp.
inline void inject(SDL_Event event)
{
    ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_ADDEVENT, 0, 0), 1) << SDL_GetError();
}

/// A key press or release of `symbol` at `at` milliseconds with the `mod` bits held.
inline SDL_Event key_event(std::uint32_t window, SDL_Keycode symbol, bool down, std::uint32_t at,
                           std::uint16_t mod = KMOD_NONE)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.timestamp = at;
    event.key.windowID = window;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = symbol;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(symbol);
    event.key.keysym.mod = mod;
    return event;
}

/// Typed text, as the window system sends it after its key press.
inline SDL_Event text_event(std::uint32_t window, const char* text, std::uint32_t at = 0)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.timestamp = at;
    event.text.windowID = window;
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    return event;
}

} // namespace quorv::testing
