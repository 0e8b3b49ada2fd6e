/*
 * Exercises the snapshot store in real temporary folders: locating, naming, writing, pruning,
 * listing and reading back versions. Some tests save through `history_write_snapshot`, which
 * stamps by the wall clock. The pruning tests instead build files with `put` at stamps counted
 * back from the fixed `k_now` and pass that same moment to `history_prune_and_list`, so the age
 * limit can be tested to the nanosecond. Tests that look up a location or write a snapshot hold a
 * `HistoryEnv`, because the environment variable is shared by the whole process.
 */
#include "quorv-editor/local_history/local_history.h"

#include "quorv-backend/io_error.h"
#include "quorv-core/testing/temp_dir.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t k_now = 1'800'000'000'000'000'000ULL;

/// Unsets QUORV_DISABLE_LOCAL_HISTORY for the test and restores it after.
class HistoryEnv {
public:
    HistoryEnv()
    {
        // The value is copied before `unsetenv`, which may invalidate the pointer from `getenv`.
        // `m_saved` stays empty for an unset variable, so the destructor can tell that from one
        // set to "" and restore either state.
        if (const char* value = std::getenv("QUORV_DISABLE_LOCAL_HISTORY"))
            m_saved = value;
        ::unsetenv("QUORV_DISABLE_LOCAL_HISTORY");
    }
    ~HistoryEnv()
    {
        if (m_saved)
            ::setenv("QUORV_DISABLE_LOCAL_HISTORY", m_saved->c_str(), 1);
        else
            ::unsetenv("QUORV_DISABLE_LOCAL_HISTORY");
    }
    // A copy would restore the environment a second time, at the end of its own lifetime.
    HistoryEnv(const HistoryEnv&) = delete;
    HistoryEnv& operator=(const HistoryEnv&) = delete;

private:
    std::optional<std::string> m_saved;
};

std::string key_of(char c)
{
    return std::string(64, c);
}

/// A snapshot file made by hand, `size` bytes (sparse beyond its text).
fs::path put(const fs::path& folder, const std::string& key, std::uint64_t stamp,
             std::string_view text, std::uint64_t size = 0)
{
    fs::create_directories(folder);
    // The digest in the name covers `text` alone. Once `size` extends the file, its content no
    // longer matches, so such files suit pruning but not `history_read_snapshot`.
    const fs::path path =
        folder / history_snapshot_name(key, HistoryStamp::from_nanos(stamp), text);
    std::ofstream(path) << text;
    if (size > text.size())
        fs::resize_file(path, size);
    return path;
}

// Pads to at least four digits: 10 gives "000a". Behind a 60-character prefix this completes a
// 64-digit key.
std::string fmt_hex4(std::size_t value)
{
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "%04zx", value);
    return text.data();
}

std::size_t txt_count(const fs::path& folder)
{
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().extension() == ".txt";
    return count;
}

// Gives a digest computed independently of the store's own hashing, or an empty string when none
// could be read.
std::string run_sha256sum(const fs::path& file)
{
    const std::string command = "sha256sum '" + file.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::array<char, 65> digest{};
    const std::size_t got = std::fread(digest.data(), 1, 64, pipe);
    ::pclose(pipe);
    // `popen` succeeds even without the tool, since the shell itself starts; the short read is
    // what reveals it.
    return got == 64 ? std::string(digest.data(), 64) : std::string();
}

TEST(LocalHistory, SnapshotNamesCarryPathAndContentDigestsInPrivateFiles)
{
    HistoryEnv env;
    quorv::testing::TempDir dir;
    const fs::path file = dir.write("work/notes.md", "saved text\n");
    const auto location = history_location(dir.path() / "state" / "backups", file);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->folder, dir.path() / "state" / "history");
    ASSERT_TRUE(history_write_snapshot(*location, "saved text\n").ok());

    const fs::path snapshot = fs::directory_iterator(location->folder)->path();
    const std::string name = snapshot.filename().string();
    // 64 key digits, a dash, 20 stamp digits, a dash, 64 digest digits and ".txt" make 154. The
    // offsets 65 and 86 below come from the same layout.
    ASSERT_EQ(name.size(), 154u);
    struct stat info {};
    ASSERT_EQ(::stat(location->folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(snapshot.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The key hashes the bytes of the canonical path, so these go into a file of their own for the
    // tool to hash.
    const fs::path path_bytes = dir.write("path-bytes", fs::canonical(file).native());
    const std::string path_digest = run_sha256sum(path_bytes);
    const std::string content_digest = run_sha256sum(snapshot);
    if (path_digest.empty() || content_digest.empty())
        GTEST_SKIP() << "sha256sum is not installed";
    EXPECT_EQ(name.substr(0, 64), path_digest);
    // Present-day nanosecond stamps have 19 digits, so padding to 20 puts a zero first.
    EXPECT_EQ(name.substr(65, 1), "0");
    EXPECT_EQ(name.substr(86, 64), content_digest);
    EXPECT_EQ(history_read_snapshot(snapshot).value(), "saved text\n");
}

TEST(LocalHistory, NoLocationWhenDisabledRemoteOrInsideTheStore)
{
    HistoryEnv env;
    quorv::testing::TempDir dir;
    const fs::path backups = dir.path() / "state" / "backups";
    const fs::path file = dir.write("a.txt", "a");
    EXPECT_FALSE(history_location(std::nullopt, file));
    EXPECT_FALSE(history_location(backups, dir.write("state/history/x.txt", "x")));
    ::setenv("QUORV_DISABLE_LOCAL_HISTORY", "", 1);
    // Being set is what counts: an empty value disables history too.
    EXPECT_FALSE(history_location(backups, file));
    ::unsetenv("QUORV_DISABLE_LOCAL_HISTORY");
    EXPECT_TRUE(history_location(backups, file));
}

TEST(LocalHistory, StampsIncreaseAndEqualNeighboursMerge)
{
    HistoryEnv env;
    quorv::testing::TempDir dir;
    const HistoryLocation location{dir.path() / "history", key_of('a')};
    for (std::string_view text : {"same", "same", "A", "B", "A"})
        ASSERT_TRUE(history_write_snapshot(location, text).ok());
    // Writing does not merge repeats; all five files exist until the pruning pass below.
    EXPECT_EQ(txt_count(location.folder), 5u);

    const auto versions = history_prune_and_list(location).value();
    ASSERT_EQ(versions.size(), 4u);
    for (std::size_t i = 1; i < versions.size(); ++i)
        EXPECT_GT(versions[i - 1].stamp, versions[i].stamp);
    std::vector<std::string> texts;
    for (const HistoryVersion& version : versions)
        texts.push_back(history_read_snapshot(version.path).value());
    // Only adjacent repeats merge. "B" stands between the two "A" versions, so both stay, while
    // one of the two "same" files goes.
    EXPECT_EQ(texts, (std::vector<std::string>{"A", "B", "A", "same"}));
}

TEST(LocalHistory, PruningLimits)
{
    struct Case {
        const char* name;
        std::size_t keys;
        std::size_t per_key;
        // Zero leaves each file at the length of its short text.
        std::uint64_t size;
        std::size_t kept;
    };
    // Per key 31 versions keep 30; 137 keys of 30 keep 4,096 in all; 65 files of 2 MiB keep 64
    // (128 MiB).
    const std::array<Case, 3> cases{{
        {"per file", 1, 31, 0, 30},
        {"count", 137, 30, 0, 4096},
        {"bytes", 65, 1, history_text_max, 64},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quorv::testing::TempDir dir;
        const fs::path folder = dir.path() / "history";
        // Stamps start one millisecond before `k_now` and fall by one per file, so the age limit
        // never applies and the last file made is the oldest.
        std::uint64_t stamp = k_now - 1'000'000;
        fs::path oldest;
        for (std::size_t k = 0; k < c.keys; ++k) {
            const std::string key = std::string(60, 'b') + fmt_hex4(k);
            // The version number as text gives neighbours different digests; equal ones would be
            // merged and spoil the counts.
            for (std::size_t v = 0; v < c.per_key; ++v)
                oldest = put(folder, key, stamp--, std::to_string(v), c.size);
        }
        // No file carries this key, so the limits must be enforced on the whole folder and not
        // just on the listed file's versions.
        const auto listed = history_prune_and_list({folder, key_of('0')}, k_now);
        ASSERT_TRUE(listed.ok());
        EXPECT_EQ(txt_count(folder), c.kept);
        EXPECT_FALSE(fs::exists(oldest));
    }
}

TEST(LocalHistory, PruningAgeSizeAndForeignFiles)
{
    quorv::testing::TempDir dir;
    const fs::path folder = dir.path() / "history";
    const std::string key = key_of('c');
    // The limit is inclusive: exactly 30 days old stays, one nanosecond more goes.
    const fs::path at_limit = put(folder, key, k_now - history_age_max_nanos, "edge");
    const fs::path too_old = put(folder, key, k_now - history_age_max_nanos - 1, "old");
    const fs::path too_big = put(folder, key, k_now - 5, "big", history_text_max + 1);
    // Names that miss the pattern: a 63-digit key, a stamp with a sign but no digits, and two
    // unrelated files.
    const std::vector<fs::path> foreign{
        dir.write("history/" + std::string(63, 'c') + "-1-" + std::string(64, 'd') + ".txt", ""),
        dir.write("history/" + key + "-+-" + std::string(64, 'd') + ".txt", ""),
        dir.write("history/.tmpAbc123", ""), dir.write("history/notes.md", "")};
    // The link has a well-formed name with stamp 1, far past the age limit. Its survival shows
    // that links are passed over, not judged by name.
    fs::create_symlink(at_limit, folder / (key + "-1-" + std::string(64, 'e') + ".txt"));

    const auto versions = history_prune_and_list({folder, key}, k_now).value();
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].path, at_limit);
    EXPECT_FALSE(fs::exists(too_old));
    EXPECT_FALSE(fs::exists(too_big));
    for (const fs::path& path : foreign)
        EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::is_symlink(folder / (key + "-1-" + std::string(64, 'e') + ".txt")));
}

TEST(LocalHistory, MissingFolderListsEmptyAndEditedSnapshotFailsToRead)
{
    quorv::testing::TempDir dir;
    EXPECT_TRUE(history_prune_and_list({dir.path() / "none", key_of('a')}, k_now).value().empty());
    const fs::path snapshot = put(dir.path() / "history", key_of('a'), k_now, "original");
    // Opening for output truncates, so the file holds just "edited" under the digest of
    // "original".
    std::ofstream(snapshot) << "edited";
    const Result<std::string> read = history_read_snapshot(snapshot);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(backend::io_error_kind(read.failure()), backend::IoErrorKind::InvalidData);
}

TEST(LocalHistory, StampParsing)
{
    EXPECT_EQ(HistoryStamp::parse("+0007")->digits, "7");
    // This is 2^128 - 1, the largest stamp that fits; the next line adds one and must be refused.
    EXPECT_EQ(HistoryStamp::parse("340282366920938463463374607431768211455")->digits.size(), 39u);
    EXPECT_FALSE(HistoryStamp::parse("340282366920938463463374607431768211456"));
    EXPECT_FALSE(HistoryStamp::parse("+"));
    EXPECT_FALSE(HistoryStamp::parse("1a"));
    // Order is by value: comparing plain text would put "99" after "100".
    EXPECT_LT(*HistoryStamp::parse("99"), *HistoryStamp::parse("100"));
}

} // namespace
} // namespace quorv::editor
