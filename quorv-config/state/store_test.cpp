/*
 * Tests the state store through real files in a temporary folder, down to modes, pipes and links.
 * Helpers build updates that append one folder to the recent list, so the order and number of
 * applied steps can be read off that list, while Seen collects what the completions were given.
 * The last part starts this same test program twice as child processes that update one file at the
 * same time, and then checks the totals.
 */
#include "quorv-config/state/store.h"

#include "quorv-config/state/document.h"
#include "quorv-core/testing/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Passed on to the child processes, with the test's own variables put in front.
extern char** environ;

namespace quorv::config {
namespace {

std::string read_text(const std::filesystem::path& path)
{
    // A missing file reads as an empty string, so a comparison with expected text fails rather
    // than throws.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text(const std::filesystem::path& path, std::string_view text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

unsigned mode_of(const std::filesystem::path& path)
{
    // lstat looks at the entry itself, so a link would show its own mode and not its target's. The
    // mask drops the file type and keeps the permission bits.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

/// What the completions of one run saw.
struct Seen {
    // Both lists grow together: the same index in each belongs to the same completion call.
    std::vector<StateRecord> records;
    std::vector<bool> written;
};

// The step owns its copy of the folder, but seen is a plain pointer and must outlive the run.
// Without it the completion stays empty, which also exercises the check that skips empty steps.
StateUpdateRequest append_recent(const std::filesystem::path& path, std::string folder,
                                 Seen* seen = nullptr, StateRecord snapshot = {})
{
    StateUpdateRequest update;
    update.path = path;
    update.snapshot = std::move(snapshot);
    update.apply = [folder](StateRecord& record) {
        record.recent.push_back(folder);
    };
    if (seen != nullptr) {
        update.completion = [seen](const StateRecord& record, const Result<void>& outcome) {
            seen->records.push_back(record);
            seen->written.push_back(outcome.ok());
        };
    }
    return update;
}

// Built by moving one by one: a request may hold a flush acknowledgement, which cannot be copied,
// so the vector cannot be filled from an initializer list.
std::vector<StateRequest> batch_of(std::vector<StateUpdateRequest> updates)
{
    std::vector<StateRequest> batch;
    for (StateUpdateRequest& update : updates)
        batch.emplace_back(std::move(update));
    return batch;
}

void run(std::vector<StateRequest> batch)
{
    // Under the default LockFailure::Report nothing is handed back, even when the lock fails.
    EXPECT_TRUE(state_apply_updates(std::move(batch)).empty());
}

class StateStore : public ::testing::Test {
protected:
    quorv::testing::TempDir m_dir;
    // Neither folder below the temporary one exists at the start, so the first update has to make
    // both. Declared after m_dir because its initial value uses it.
    std::filesystem::path m_state = m_dir.path() / "state" / "quorv" / "state.json";

    StateRecord on_disk() { return state_read_or_default(m_state); }
};

TEST_F(StateStore, MissingFileGetsTheDefaultRecordPlusTheChangeInPrivateFiles)
{
    Seen seen;
    run(batch_of({append_recent(m_state, "/a", &seen)}));
    EXPECT_EQ(on_disk().recent, (std::vector<std::string>{"/a"}));
    EXPECT_EQ(seen.written, (std::vector<bool>{true}));
    EXPECT_EQ(mode_of(m_state.parent_path()), 0700U);
    // This mode comes from the empty file that state_write_file creates before the atomic write.
    EXPECT_EQ(mode_of(m_state), 0600U);
    EXPECT_EQ(mode_of(state_lock_path(m_state)), 0600U);
    EXPECT_EQ(state_lock_path(m_state).filename(), "state.lock");

    // A blank file counts as missing.
    write_text(m_state, " \n\t ");
    run(batch_of({append_recent(m_state, "/b")}));
    // The earlier "/a" is gone, which shows that the blank file was taken as a fresh start.
    EXPECT_EQ(on_disk().recent, (std::vector<std::string>{"/b"}));
}

TEST_F(StateStore, DamagedFileIsMovedAsideAndReplacedByTheSnapshotPlusTheChange)
{
    StateRecord snapshot;
    snapshot.recent = {"/kept"};
    const std::filesystem::path damaged = state_damaged_path(m_state);
    // One text for each check: broken syntax, a top level that is not an object, and a byte that
    // is not valid UTF-8.
    for (const char* text : {"{not json", "[1, 2]", "{\"recent\": [\"\xff\"]}"}) {
        SCOPED_TRACE(text);
        write_text(m_state, text);
        run(batch_of({append_recent(m_state, "/new", nullptr, snapshot)}));
        EXPECT_EQ(read_text(damaged), text);
        // "/kept" exists only in the snapshot, so its presence proves that the record did not
        // start from the default.
        EXPECT_EQ(on_disk().recent, (std::vector<std::string>{"/kept", "/new"}));
    }
    EXPECT_EQ(damaged.filename(), "state.damaged");

    // A named pipe in the file's place is moved aside too, without waiting for a writer.
    std::filesystem::remove(m_state);
    ASSERT_EQ(::mkfifo(m_state.c_str(), 0600), 0);
    run(batch_of({append_recent(m_state, "/new", nullptr, snapshot)}));
    // The pipe has also replaced the damaged file that the loop above left under this name.
    EXPECT_TRUE(std::filesystem::is_fifo(damaged));
    EXPECT_EQ(on_disk().recent, (std::vector<std::string>{"/kept", "/new"}));
}

TEST_F(StateStore, UnreadableFileIsLeftAloneAndTheCompletionGetsTheError)
{
    // A folder at the path cannot be read as a file whichever user runs the test, whereas root
    // could still read a file without permission bits.
    std::filesystem::create_directories(m_state);
    StateRecord snapshot;
    snapshot.recent = {"/mine"};
    Seen seen;
    run(batch_of({append_recent(m_state, "/new", &seen, snapshot)}));
    EXPECT_TRUE(std::filesystem::is_directory(m_state));
    EXPECT_EQ(seen.written, (std::vector<bool>{false}));
    // The completion sees the snapshot plus the change although nothing was written.
    EXPECT_EQ(seen.records[0].recent, (std::vector<std::string>{"/mine", "/new"}));
}

TEST_F(StateStore, UpdatesOfOneFileShareOneReadAndWrite)
{
    write_text(m_state, R"({"recent": ["/old"], "laterVersionKey": [true]})");
    Seen seen;
    auto signal = std::make_shared<detail::FlushSignal>();
    // The second path is spelled with an extra "." but names the same file, so both updates must
    // fall into one group.
    std::vector<StateRequest> batch =
        batch_of({append_recent(m_state, "/a", &seen),
                  append_recent(m_state.parent_path() / "." / "state.json", "/b", &seen)});
    // Starts as true so that the check below also fails if the completion never runs.
    bool flushed_before_completion = true;
    // Wraps the second completion to note the flush state at that moment; inner keeps a copy of
    // the original, so seen is still filled.
    std::get<StateUpdateRequest>(batch[1]).completion =
        [&, inner = std::get<StateUpdateRequest>(batch[1]).completion](
            const StateRecord& record, const Result<void>& outcome) {
            flushed_before_completion = signal->done;
            inner(record, outcome);
        };
    batch.emplace_back(StateFlushRequest{FlushAck(signal)});
    run(std::move(batch));

    ASSERT_EQ(seen.records.size(), 2U);
    EXPECT_EQ(seen.records[0], seen.records[1]);
    // Both completions see "/b" as well: they run after all steps of the group, not after their
    // own.
    EXPECT_EQ(seen.records[0].recent, (std::vector<std::string>{"/old", "/a", "/b"}));
    EXPECT_FALSE(flushed_before_completion);
    EXPECT_TRUE(signal->done);
    // What this program does not know survives the update.
    EXPECT_NE(read_text(m_state).find("\"laterVersionKey\": [\n    true\n  ]"), std::string::npos)
        << read_text(m_state);
}

TEST_F(StateStore, ReadRequestsCallTheReceiverOnlyWithARecord)
{
    int calls = 0;
    std::vector<StateRequest> batch;
    batch.emplace_back(StateReadRequest{m_state, [&](StateRecord) {
                                            ++calls;
                                        }});
    run(std::move(batch));
    // The file does not exist yet, so there is no record to deliver and the receiver is dropped.
    EXPECT_EQ(calls, 0);

    write_text(m_state, R"({"recent": ["/r"]})");
    StateRecord received;
    // The vector was moved from, so it is cleared to a known state before it is used again.
    batch.clear();
    batch.emplace_back(StateReadRequest{m_state, [&](StateRecord record) {
                                            ++calls;
                                            received = std::move(record);
                                        }});
    run(std::move(batch));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received.recent, (std::vector<std::string>{"/r"}));
}

TEST_F(StateStore, NeverWritesWithoutTheLock)
{
    // A lock file that is a link is refused, so the lock cannot be taken.
    std::filesystem::create_directories(m_state.parent_path());
    // Opening with O_NOFOLLOW fails on the link itself; its target does not need to exist.
    std::filesystem::create_symlink(m_dir.path() / "elsewhere", state_lock_path(m_state));
    Seen seen;
    run(batch_of({append_recent(m_state, "/reported", &seen)}));
    EXPECT_EQ(seen.written, (std::vector<bool>{false}));
    EXPECT_FALSE(std::filesystem::exists(m_state));

    std::vector<StateRequest> batch = batch_of({append_recent(m_state, "/a", &seen)});
    auto signal = std::make_shared<detail::FlushSignal>();
    batch.emplace_back(StateFlushRequest{FlushAck(signal)});
    batch.emplace_back(append_recent(m_state, "/b", &seen));
    std::vector<StateRequest> kept = state_apply_updates(std::move(batch), LockFailure::Keep);
    // The update of "/a" fails to get the lock and is kept; the flush follows because something is
    // kept, and "/b" because its path is. That makes three.
    ASSERT_EQ(kept.size(), 3U);
    EXPECT_FALSE(std::filesystem::exists(m_state));
    EXPECT_FALSE(signal->done);
    // The single entry comes from the reported run above; the kept updates have not called their
    // completions.
    EXPECT_EQ(seen.written.size(), 1U);

    // Once the lock can be taken, the kept requests run in their order.
    std::filesystem::remove(state_lock_path(m_state));
    EXPECT_TRUE(state_apply_updates(std::move(kept), LockFailure::Keep).empty());
    EXPECT_TRUE(signal->done);
    // The flush between them splits the two updates into separate groups, so "/b" is added to what
    // "/a" has already written.
    EXPECT_EQ(on_disk().recent, (std::vector<std::string>{"/a", "/b"}));
}

constexpr int updates_per_process = 1000;

/// A folder in memory when the system has one: the test is about the lock, and two thousand
/// disk flushes would make it slow.
class MemoryDir {
public:
    MemoryDir()
    {
        // mkdtemp writes the chosen name over the X characters in place, hence the writable
        // string.
        std::string pattern = "/dev/shm/quorv-test-XXXXXX";
        if (std::filesystem::is_directory("/dev/shm") && ::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~MemoryDir()
    {
        std::error_code ignored;
        // Empty when no folder was made, in which case there is nothing to remove.
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    MemoryDir(const MemoryDir&) = delete;
    MemoryDir& operator=(const MemoryDir&) = delete;

    /// Empty when there is no memory file system.
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

TEST_F(StateStore, TwoProcessesLoseNoUpdate)
{
    MemoryDir memory;
    // Without a memory file system the test keeps the fixture's path and runs on disk.
    if (!memory.path().empty())
        m_state = memory.path() / "quorv" / "state.json";
    std::vector<pid_t> children;
    for (const char* tag : {"one", "two"}) {
        const std::string path_env = "QUORV_STATE_TEST_PATH=" + m_state.string();
        const std::string tag_env = std::string("QUORV_STATE_TEST_TAG=") + tag;
        // Placed ahead of the inherited entries so that a lookup finds these values first, should
        // the names already be set.
        std::vector<std::string> env_texts = {path_env, tag_env};
        for (char** entry = environ; *entry != nullptr; ++entry)
            env_texts.emplace_back(*entry);
        std::vector<char*> envp;
        // The pointers are taken only once env_texts is complete, because growing the vector can
        // move the strings they point into.
        for (std::string& text : env_texts)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        // In the child this link still refers to the running test program, so no path to it has to
        // be known.
        std::string exe = "/proc/self/exe";
        std::string filter = "--gtest_filter=StateStoreChild.DISABLED_AppendsUpdates";
        // The child test carries the DISABLED_ prefix so that a normal run skips it; this flag
        // lets the filter select it.
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        children.push_back(pid);
    }
    // Waiting starts only after both children are running, so that their updates can overlap. A
    // failed assertion in a child shows up here as a non-zero exit status.
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Each update counts one up under a member this program does not know: a lost update
    // shows as a smaller count.
    const StateRecord record = on_disk();
    for (const char* tag : {"one", "two"}) {
        SCOPED_TRACE(tag);
        auto count = record.unknown.find(std::string("count-") + tag);
        ASSERT_NE(count, record.unknown.end());
        EXPECT_EQ(count->second, JsonValue(updates_per_process));
    }
}

// Run by the test above in two processes at once: each update takes the lock on its own.
TEST(StateStoreChild, DISABLED_AppendsUpdates)
{
    const char* path = std::getenv("QUORV_STATE_TEST_PATH");
    const char* tag = std::getenv("QUORV_STATE_TEST_TAG");
    ASSERT_TRUE(path != nullptr && tag != nullptr);
    // Each pass is a call of its own with one update, so the lock is taken and released a thousand
    // times; one large batch would form a single group and take it once.
    for (int i = 0; i < updates_per_process; ++i) {
        StateUpdateRequest update;
        update.path = path;
        update.apply = [key = std::string("count-") + tag](StateRecord& record) {
            JsonValue& count = record.unknown[key];
            // The first pass finds no number and stores 1, the next reads 1 and stores 2, and so
            // on up to 1000. An update based on an outdated read would repeat a value and leave
            // the total short.
            count = JsonValue(count.find_number() != nullptr ? *count.find_number() + 1 : 1.0);
        };
        update.completion = [](const StateRecord&, const Result<void>& outcome) {
            ASSERT_TRUE(outcome.ok());
        };
        std::vector<StateRequest> batch;
        batch.emplace_back(std::move(update));
        ASSERT_TRUE(state_apply_updates(std::move(batch)).empty());
    }
}

} // namespace
} // namespace quorv::config
