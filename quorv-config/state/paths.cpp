/*
 * Compares and rewrites paths by walking their components, without touching the file system.
 * Comparison, ordering, the containment test and the rebase share one walker, so they agree on
 * which spellings are the same path. A rebase walks both paths until the old folder is used up and
 * appends what the walker still yields.
 */
#include "quorv-config/state/paths.h"

#include "quorv-core/text/utf8.h"

#include <algorithm>

namespace quorv::config {
namespace {

/// Walks a path's components. A leading separator is a component of its own ("/"), so an
/// absolute and a relative path never compare equal; a leading "." stays, inner ones go.
class Components {
public:
    // Keeps a view, and the components returned are views too, so the path's text must outlive
    // them.
    explicit Components(std::string_view path)
        : m_path(path)
    {
    }

    /// The next component, or none at the end.
    std::optional<std::string_view> next()
    {
        if (m_at == 0 && !m_path.empty() && m_path.front() == '/') {
            m_at = 1;
            return std::string_view("/");
        }
        for (;;) {
            while (m_at < m_path.size() && m_path[m_at] == '/')
                ++m_at;
            if (m_at >= m_path.size())
                return std::nullopt;
            const std::size_t end = std::min(m_path.find('/', m_at), m_path.size());
            const std::string_view part = m_path.substr(m_at, end - m_at);
            // Offset 0 is reached here just for a relative path. So "./a" yields "." and "a",
            // while "a/./b" yields "a" and "b".
            const bool first = m_at == 0;
            m_at = end;
            if (part == "." && !first)
                continue;
            return part;
        }
    }

private:
    std::string_view m_path;
    std::size_t m_at = 0;
};

} // namespace

bool state_paths_equal(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    Components left(a);
    Components right(b);
    for (;;) {
        const std::optional<std::string_view> x = left.next();
        const std::optional<std::string_view> y = right.next();
        // If one path ends first it is a prefix of the other; they are equal when both end
        // together.
        if (!x || !y)
            return !x && !y;
        if (*x != *y)
            return false;
    }
}

bool PathLess::operator()(std::string_view a, std::string_view b) const
{
    Components left(a);
    Components right(b);
    for (;;) {
        const std::optional<std::string_view> x = left.next();
        const std::optional<std::string_view> y = right.next();
        // This test must come before the one for x: when both paths end they are equal, and a
        // strict order has to answer false.
        if (!y)
            return false;
        if (!x)
            return true;
        // Whole components are compared, so "/a/b" sorts before "/a-b", although comparing bytes
        // would reverse them.
        if (*x != *y)
            return *x < *y;
    }
}

bool state_path_under(std::string_view path, std::string_view folder)
{
    Components inner(path);
    Components outer(folder);
    for (;;) {
        const std::optional<std::string_view> y = outer.next();
        // An empty folder has no components, so this is true for every path.
        if (!y)
            return true;
        const std::optional<std::string_view> x = inner.next();
        if (!x || *x != *y)
            return false;
    }
}

std::optional<std::string> state_path_rebase(std::string_view path, std::string_view old_folder,
                                             std::string_view new_folder)
{
    Components inner(path);
    Components outer(old_folder);
    while (const std::optional<std::string_view> y = outer.next()) {
        const std::optional<std::string_view> x = inner.next();
        if (!x || *x != *y)
            return std::nullopt;
    }
    std::string moved(new_folder);
    std::string rest;
    // Joins what is left with single separators: "/a/x//y" moved from "/a" to "/b" becomes
    // "/b/x/y".
    while (const std::optional<std::string_view> part = inner.next()) {
        if (!rest.empty())
            rest += '/';
        rest += *part;
    }
    if (rest.empty())
        return moved;
    // A new folder that ends in a separator, such as "/", gets no second one.
    if (moved.empty() || moved.back() != '/')
        moved += '/';
    return moved + rest;
}

std::string state_path_text(std::string_view path)
{
    if (core::utf8_is_valid(path))
        return std::string(path);
    std::string text;
    core::utf8_decode_lossy(path, text);
    return text;
}

} // namespace quorv::config
