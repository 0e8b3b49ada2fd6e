/*
 * Collects file system events into one batch that a consumer takes in a single step. add() sorts
 * an event into git changes, changed paths or a full rescan, and returns true when the consumer
 * needs waking. take() hands the batch over and starts a new one, after which the next relevant
 * event wakes again. A mutex guards the content and the exclusion, so adding and taking may happen
 * on different threads.
 */
#include "quorv-editor/git/discover/watch_batch.h"

#include "quorv-backend/target.h"
#include "quorv-editor/git/path_parts.h"

#include <array>
#include <vector>

namespace quorv::editor {

namespace {

bool valid_utf8(const std::string& text)
{
    return backend::lossy_utf8(text) == text;
}

} // namespace

bool watch_default_exclusion(std::string_view name, bool is_last)
{
    static constexpr std::array<std::string_view, 4> folders = {".git", ".hg", ".svn",
                                                                "node_modules"};
    // The folder's own entry is still reported, so its creation or removal is noticed:
    // "node_modules" passes, while "node_modules/x" is excluded.
    if (is_last)
        return false;
    for (std::string_view folder : folders) {
        if (name == folder)
            return true;
    }
    return false;
}

bool git_state_path(const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> parts;
    for (const std::filesystem::path& part : path) {
        if (!part.empty())
            parts.push_back(part);
    }
    if (!parts.empty() && parts.back() == ".git")
        return true;
    std::size_t git = parts.size();
    // Searches from the end, so the innermost ".git" decides when a path contains several.
    for (std::size_t k = parts.size(); k-- > 0;) {
        if (parts[k] == ".git") {
            git = k;
            break;
        }
    }
    if (git == parts.size())
        return false;
    std::vector<std::string> rest;
    for (std::size_t k = git + 1; k < parts.size(); ++k) {
        std::string text = parts[k].string();
        if (!valid_utf8(text))
            return false;
        rest.push_back(std::move(text));
    }
    if (rest.empty())
        return false;
    const std::string& first = rest[0];
    // These files count directly in the git folder; "index.lock" does not match, nor does
    // "logs/HEAD".
    if (first == "HEAD" || first == "index" || first == "packed-refs")
        return rest.size() == 1;
    // Git writes a ref through a short-lived ".lock" file, so "refs/heads/main" counts and
    // "refs/heads/main.lock" does not.
    if (first == "refs")
        return !rest.back().ends_with(".lock");
    // Three parts are needed, as in "worktrees/feature/HEAD".
    if (first == "worktrees")
        return rest.size() == 3 && (rest[2] == "HEAD" || rest[2] == "index");
    return false;
}

bool watch_path_excluded(const std::filesystem::path& root, const std::filesystem::path& path,
                         const WatchExclusion& exclusion)
{
    // A path outside the root is never excluded, nor is anything while no exclusion is set.
    std::optional<std::vector<std::filesystem::path>> rest = path_components_below(root, path);
    if (!rest || !exclusion)
        return false;
    for (std::size_t k = 0; k < rest->size(); ++k) {
        if (exclusion((*rest)[k].string(), k + 1 == rest->size()))
            return true;
    }
    return false;
}

bool WatchBatch::add(const std::filesystem::path& root, const WatchEvent& event)
{
    std::lock_guard lock(m_mutex);
    WatchBatchContent& c = m_content;
    switch (event.kind) {
    case WatchEvent::Kind::Ignored:
        break;
    case WatchEvent::Kind::Rescan:
        c.full_rescan = true;
        break;
    case WatchEvent::Kind::Failed:
        c.watch_failed = true;
        break;
    case WatchEvent::Kind::Changed:
        // Tested before the exclusions, because the default one would drop everything inside
        // ".git". It also applies while a full rescan is pending, which otherwise makes single
        // paths pointless to record.
        if (git_state_path(event.path)) {
            c.git_changed = true;
            if (event.path.filename() == ".git")
                c.git_folder_changed = true;
        } else if ((c.ignored_prefix && path_components_below(*c.ignored_prefix, event.path)) ||
                   c.full_rescan || watch_path_excluded(root, event.path, m_exclusion)) {
        } else {
            c.changed_paths.insert(event.path);
            // Beyond the limit a full rescan replaces the list, and later paths are dropped until
            // the batch is taken.
            if (c.changed_paths.size() > watch_batch_path_limit) {
                c.changed_paths.clear();
                c.full_rescan = true;
            }
        }
        break;
    }
    // One wake per batch: further events join the waiting content silently until take() starts a
    // new one.
    const bool wake = !c.notified && (c.full_rescan || c.git_changed || c.watch_failed ||
                                      !c.changed_paths.empty());
    if (wake)
        c.notified = true;
    return wake;
}

WatchBatchContent WatchBatch::take()
{
    std::lock_guard lock(m_mutex);
    WatchBatchContent taken = std::move(m_content);
    m_content = WatchBatchContent{};
    // The prefix is a setting rather than an event, so it has to survive the reset.
    m_content.ignored_prefix = taken.ignored_prefix;
    return taken;
}

void WatchBatch::set_ignored_prefix(std::optional<std::filesystem::path> prefix)
{
    std::lock_guard lock(m_mutex);
    // Affects later events; paths already collected stay in the batch.
    m_content.ignored_prefix = std::move(prefix);
}

void WatchBatch::set_exclusion(WatchExclusion exclusion)
{
    std::lock_guard lock(m_mutex);
    // add() calls the exclusion while holding the lock, so it must not call back into this batch.
    m_exclusion = std::move(exclusion);
}

bool watch_batch_add(WatchBatch& batch, const std::filesystem::path& root, const WatchEvent& event)
{
    return batch.add(root, event);
}

} // namespace quorv::editor
