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

PlainTheme plain_theme(bool dark)
{
    if (dark)
        return {true, {0.118f, 0.122f, 0.137f, 1}, {0.812f, 0.827f, 0.851f, 1}};
    return {false, {0.988f, 0.988f, 0.984f, 1}, {0.149f, 0.161f, 0.188f, 1}};
}

} // namespace quorv::app
