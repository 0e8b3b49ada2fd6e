/*
 * Decides between light and dark and picks a matching theme. A fixed mode wins, then the
 * QUORV_THEME value; an Undecided result leaves the choice to the desktop, whose answer
 * DesktopColorScheme passes between threads under its mutex. theme_pick maps an appearance and a
 * configured name to an entry of a registry.
 */
#include "quorv-app/app/appearance.h"

#include "quorv-core/assert.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace quorv::app {

ResolvedTheme resolve_theme_mode(ThemeMode mode, const char* quorv_theme)
{
    if (mode == ThemeMode::Dark)
        return ResolvedTheme::Dark;
    // With Dark handled above, whatever is not Auto counts as Light, so the variable is not
    // consulted for a fixed mode.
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

std::shared_ptr<const ThemeRegistry> builtin_theme_registry()
{
    static const std::shared_ptr<const ThemeRegistry> registry = [] {
        auto made = std::make_shared<ThemeRegistry>();
        // One entry per list satisfies theme_pick, which asserts that the list it reads is not
        // empty.
        made->light.push_back({"quorv-day", default_theme(false)});
        made->dark.push_back({"quorv-night", default_theme(true)});
        return std::shared_ptr<const ThemeRegistry>(std::move(made));
    }();
    return registry;
}

bool theme_registry_equal(const ThemeRegistry& a, const ThemeRegistry& b)
{
    const auto lists_equal = [](const std::vector<ThemeEntry>& x,
                                const std::vector<ThemeEntry>& y) {
        // The four-iterator form returns false for different lengths instead of reading past the
        // shorter list.
        return std::equal(
            x.begin(), x.end(), y.begin(), y.end(), [](const ThemeEntry& p, const ThemeEntry& q) {
                // Identical pointers, two nulls included, count as equal without comparing
                // contents; a single null makes the entries differ.
                return p.name == q.name &&
                       (p.theme == q.theme || (p.theme && q.theme && theme_eq(*p.theme, *q.theme)));
            });
    };
    return lists_equal(a.light, b.light) && lists_equal(a.dark, b.dark);
}

std::shared_ptr<const Theme> theme_pick(const ThemeRegistry& registry, bool dark,
                                        const std::optional<std::string>& configured)
{
    const std::vector<ThemeEntry>& list = dark ? registry.dark : registry.light;
    QUORV_ASSERT(!list.empty(), "a theme list is never empty");
    if (configured) {
        for (const ThemeEntry& entry : list) {
            if (entry.name == *configured)
                return entry.theme;
        }
    }
    return list.front().theme;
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
    // A fixed deadline keeps spurious wake-ups from lengthening the wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // False means the answer is still None with the lock held, so Unavailable cannot overwrite a
    // real answer.
    if (!m_answered.wait_until(guard, deadline, [&] { return m_answer != Answer::None; }))
        m_answer = Answer::Unavailable;
    return m_answer != Answer::Light;
}

} // namespace quorv::app
