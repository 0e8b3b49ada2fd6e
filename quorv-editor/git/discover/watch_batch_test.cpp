/*
 * Checks how watcher events turn into batches for the window, first with hand-made events and then
 * with real ones. The synthetic tests call add and take on a WatchBatch directly and read the
 * returned flag as the wake-up signal. The last test runs git commands in a sandbox repository
 * while TreeWatch holds inotify watches on it: the kernel queues the events, drain_into feeds them
 * to a fresh batch, and take shows what was kept. The watch must exist before a command runs,
 * since inotify reports nothing that happened earlier.
 */
#include "quorv-editor/git/discover/watch_batch.h"

#include "quorv-editor/testing/git_sandbox.h"

#include <map>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using testing::GitSandbox;

TEST(GitStatePath, OnlyChangesOfTheRepositoryState)
{
    struct Case {
        const char* path;
        bool state;
    };
    // The file name alone does not decide: src/HEAD has no .git above it, and logs/HEAD lies
    // inside .git but is a reflog. The last row holds a byte that is not valid UTF-8.
    const Case cases[] = {
        {"/r/.git", true},
        {"/r/.git/HEAD", true},
        {"/r/.git/HEAD.lock", false},
        {"/r/.git/index", true},
        {"/r/.git/index.lock", false},
        {"/r/.git/refs/heads/main", true},
        {"/r/.git/refs/heads/main.lock", false},
        {"/r/.git/packed-refs", true},
        {"/r/.git/worktrees/wt1/HEAD", true},
        {"/r/.git/worktrees/wt1/logs/HEAD", false},
        {"/r/.git/objects/ab/cdef", false},
        {"/r/.git/logs/HEAD", false},
        {"/r/src/HEAD", false},
        {"/r/.git/modules/lib/index", false},
        {"/r/.git/refs/\xff", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(git_state_path(c.path), c.state) << c.path;
}

TEST(WatchBatchAdd, OneWakeUpPerBatchAndAFullRescanPastTheLimit)
{
    WatchBatch batch;
    const std::filesystem::path root = "/w";
    // Object files, the default excluded folders and Ignored events leave the batch unnotified, so
    // a.txt below is the first change that wakes the window.
    EXPECT_FALSE(batch.add(root, {WatchEvent::Kind::Changed, "/w/.git/objects/ab/cd"}));
    EXPECT_FALSE(batch.add(root, {WatchEvent::Kind::Changed, "/w/node_modules/x/y.js"}));
    EXPECT_FALSE(batch.add(root, {WatchEvent::Kind::Ignored, {}}));
    EXPECT_TRUE(batch.add(root, {WatchEvent::Kind::Changed, "/w/a.txt"}));
    int wakes = 0;
    // With a.txt this makes 4201 distinct paths, past the limit of 4096. No call returns true,
    // because the batch was already notified and has not been taken.
    for (int k = 0; k < 4200; ++k)
        wakes += batch.add(root, {WatchEvent::Kind::Changed, "/w/f" + std::to_string(k)}) ? 1 : 0;
    EXPECT_EQ(wakes, 0);
    WatchBatchContent taken = batch.take();
    EXPECT_TRUE(taken.full_rescan);
    EXPECT_TRUE(taken.changed_paths.empty());

    batch.set_ignored_prefix(std::filesystem::path("/w/build"));
    EXPECT_FALSE(batch.add(root, {WatchEvent::Kind::Changed, "/w/build/out.o"}));
    // Returns true again because the take above started a new batch; the dropped build/out.o did
    // not use up its wake-up.
    EXPECT_TRUE(batch.add(root, {WatchEvent::Kind::Changed, "/w/.git"}));
    taken = batch.take();
    EXPECT_TRUE(taken.git_changed);
    EXPECT_TRUE(taken.git_folder_changed);
    EXPECT_TRUE(batch.add(root, {WatchEvent::Kind::Failed, {}}));
    EXPECT_TRUE(batch.take().watch_failed);
}

TEST(WatchBatchAdd, The4097thPathTriggersAFullRescan)
{
    WatchBatch batch;
    // The paths f0 to f4095 fill the batch exactly, which must still keep them all; the second
    // loop uses <= to add one more.
    for (std::size_t k = 0; k < watch_batch_path_limit; ++k)
        (void)batch.add("/w", {WatchEvent::Kind::Changed, "/w/f" + std::to_string(k)});
    WatchBatchContent full = batch.take();
    EXPECT_EQ(full.changed_paths.size(), 4096u);
    EXPECT_FALSE(full.full_rescan);
    for (std::size_t k = 0; k <= watch_batch_path_limit; ++k)
        (void)batch.add("/w", {WatchEvent::Kind::Changed, "/w/f" + std::to_string(k)});
    EXPECT_TRUE(batch.take().full_rescan);
}

// Watches a folder tree with inotify and feeds every change to a batch, as the workspace
// watcher does.
class TreeWatch {
public:
    explicit TreeWatch(const std::filesystem::path& root)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        add(root);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            // is_directory follows links, so the link check keeps linked folders out. Each real
            // folder needs its own watch, as inotify does not descend into subfolders.
            if (entry.is_directory() && !entry.is_symlink())
                add(entry.path());
        }
    }
    ~TreeWatch() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    TreeWatch(const TreeWatch&) = delete;
    TreeWatch& operator=(const TreeWatch&) = delete;

    void drain_into(WatchBatch& batch, const std::filesystem::path& root)
    {
        // The records are read in place through a cast pointer, so the buffer needs their
        // alignment.
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            pollfd ready{m_fd, POLLIN, 0};
            // 200 ms without an event counts as the end of the command's changes; a poll error
            // ends the drain too.
            if (::poll(&ready, 1, 200) <= 0)
                return;
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                return;
            for (ssize_t pos = 0; pos < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + pos);
                std::filesystem::path path = m_dirs[event->wd];
                if (event->len > 0)
                    path /= event->name;
                // A folder created or moved in has no watch under this path yet, so it is added
                // before later events from inside it are looked up.
                if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)))
                    add(path);
                (void)batch.add(root, {WatchEvent::Kind::Changed, path});
                // Records vary in length: len counts the name together with its padding zeros, so
                // the name's own length would miss the next record.
                pos += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    void add(const std::filesystem::path& dir)
    {
        const int wd = ::inotify_add_watch(m_fd, dir.c_str(),
                                           IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM |
                                               IN_MOVED_TO | IN_CLOSE_WRITE);
        // inotify returns the same descriptor for a folder it already watches, so adding a renamed
        // folder again replaces its old path here.
        if (wd >= 0)
            m_dirs[wd] = dir;
    }

    int m_fd;
    std::map<int, std::filesystem::path> m_dirs;
};

TEST(WatchBatchAdd, RealGitCommandsCollapseIntoTheGitChangedMark)
{
    if (!GitSandbox::git_available())
        GTEST_SKIP() << "git is not installed";
    GitSandbox sandbox;
    const std::filesystem::path repo = sandbox.make_repo("repo");
    TreeWatch watch(repo);
    struct Step {
        const char* command;
        std::vector<std::string> changed;
    };
    // The steps run in order on one repository. Only work tree files are listed; changes inside
    // .git must show up as git_changed alone.
    const Step steps[] = {
        {"echo b > b.txt && git add b.txt && git commit -qm b", {"b.txt"}},
        {"git checkout -qb side", {}},
        {"echo changed > a.txt && git stash -q", {"a.txt"}},
        {"git gc -q --prune=now", {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        WatchBatch batch;
        auto [code, out] = sandbox.run(std::string("cd repo && ") + step.command);
        ASSERT_EQ(code, 0) << out;
        watch.drain_into(batch, repo);
        WatchBatchContent taken = batch.take();
        EXPECT_TRUE(taken.git_changed);
        EXPECT_FALSE(taken.full_rescan);
        std::vector<std::string> changed;
        for (const std::filesystem::path& path : taken.changed_paths)
            changed.push_back(path.lexically_relative(repo).string());
        // The set has no fixed order, so the names are sorted before the comparison.
        std::sort(changed.begin(), changed.end());
        EXPECT_EQ(changed, step.changed);
    }
}

} // namespace
} // namespace quorv::editor
