#include "quorv-app/app/appearance.h"

#include <cstdlib>
#include <string_view>

namespace quorv::app {

ResolvedTheme resolve_theme_mode(ThemeMode mode, const char* quorv_theme)
{
    if (mode == ThemeMode::Dark)
        return ResolvedTheme::Dark;
    if (mode != ThemeMode::Auto)
        return ResolvedTheme::Light;
    if (quorv_theme == nullptr)
        return ResolvedTheme::Undecided;
    const std::string_view value(quorv_theme);
    if (value == "light")
        return ResolvedTheme::Light;
    if (value == "dark")
        return ResolvedTheme::Dark;
    return ResolvedTheme::Undecided;
}

ResolvedTheme resolve_theme_mode(ThemeMode mode)
{
    return resolve_theme_mode(mode, std::getenv("QUORV_THEME"));
}

void DesktopColorScheme::store(Answer answer)
{
    {
        std::lock_guard guard(m_lock);
        m_answer = answer;
    }
    m_answered.notify_all();
}

bool DesktopColorScheme::prefers_dark(std::chrono::milliseconds wait)
{
    std::unique_lock guard(m_lock);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    if (!m_answered.wait_until(guard, deadline, [&] { return m_answer != Answer::None; }))
        m_answer = Answer::Unavailable;
    return m_answer != Answer::Light;
}

} // namespace quorv::app
