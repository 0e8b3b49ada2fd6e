#pragma once

#include "quorv-app/theme/theme.h"
#include "vorn-render/draw/pixel_target.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorv::app {

/// The configured theme mode: auto, dark or light. The configuration reader's "unset or
/// invalid" value reads as auto.
enum class ThemeMode : std::uint8_t {
    Auto = 0,
    Dark = 1,
    Light = 2,
};

enum class ResolvedTheme : std::uint8_t {
    Light = 0,
    Dark = 1,
    /// Follow the desktop.
    Undecided = 2,
};

/// A set mode decides alone; auto follows `quorv_theme` (the value of QUORV_THEME) when it is
/// exactly "light" or "dark", and is undecided otherwise.
ResolvedTheme resolve_theme_mode(ThemeMode mode, const char* quorv_theme);
/// The same with QUORV_THEME read from the environment now.
ResolvedTheme resolve_theme_mode(ThemeMode mode);

/// The desktop's colour scheme as its settings service reports it, filled by the thread that
/// listens to the service and read by the windows. Any thread.
class DesktopColorScheme {
public:
    enum class Answer : std::uint8_t {
        Light = 0,
        Dark = 1,
        /// Reading the service failed, or no answer came in time.
        Unavailable = 2,
        None = 255,
    };

    /// Stores an answer (or a later change) and wakes every waiter.
    void store(Answer answer);

    /// Waits at most `wait` for the first answer (a timeout stores `Unavailable`, so later calls
    /// return at once); true unless the desktop answered with a light scheme.
    bool prefers_dark(std::chrono::milliseconds wait);

private:
    std::mutex m_lock;
    std::condition_variable m_answered;
    Answer m_answer = Answer::None;
};

/// How long a window's creation waits for the desktop's first colour-scheme answer.
inline constexpr std::chrono::milliseconds desktop_scheme_wait{100};

/// One theme of the list the windows choose from.
struct ThemeEntry {
    std::string name;
    std::shared_ptr<const Theme> theme;
};

/// The loaded themes, by appearance. Each list holds at least one entry; shared read-only by
/// the windows that use it.
struct ThemeRegistry {
    std::vector<ThemeEntry> light;
    std::vector<ThemeEntry> dark;
};

/// The registry of the built-in themes, made once and shared.
std::shared_ptr<const ThemeRegistry> builtin_theme_registry();

/// Equal lists: same lengths, and entry by entry the same name and equal themes.
bool theme_registry_equal(const ThemeRegistry& a, const ThemeRegistry& b);

/// The theme named `configured` (compared exactly) in the list of the appearance, else that
/// list's first theme.
std::shared_ptr<const Theme> theme_pick(const ThemeRegistry& registry, bool dark,
                                        const std::optional<std::string>& configured);

/// The two colours the plain first-lines painter uses, taken from the window's theme.
struct PlainTheme {
    bool dark = true;
    vorn::render::Colour background;
    vorn::render::Colour text;
};

} // namespace quorv::app
