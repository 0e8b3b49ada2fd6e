/*
 * Exercises the path helpers and the load, save, export and import calls against real files. The
 * fixture gives each file test its own temporary directory with config.json one level down in
 * "cfg", and the tests put text there, call the function and then compare the bytes, permission
 * bits and backup left on disk. Steps inside a test build on each other: a later save or import
 * works on the file and backup that the earlier one left, so they cannot be reordered freely.
 */
#include "quorv-config/config/config_files.h"

#include "quorv-backend/io_error.h"
#include "quorv-core/testing/temp_dir.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace quorv::config {
namespace {

// Binary mode keeps the comparison byte for byte. A missing file and an empty one both give "", so
// tests that care about absence ask exists() instead.
std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The mask drops the file type bits, so a regular file gives a plain value such as 0600. EXPECT is
// used because ASSERT needs a void function; after a failed stat the zeroed struct yields 0.
unsigned mode_of(const std::filesystem::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST(ProductDirs, FollowXdgOnlyForAbsolutePaths)
{
    using Path = std::filesystem::path;
    EXPECT_EQ(product_dir_from("/x/cfg", "/home/me", {".config"}), Path("/x/cfg/quorv"));
    EXPECT_EQ(product_dir_from("", "/home/me", {".config"}), Path("/home/me/.config/quorv"));
    EXPECT_EQ(product_dir_from("rel", "/home/me", {".cache"}), Path("/home/me/.cache/quorv"));
    EXPECT_EQ(product_dir_from(nullptr, "/home/me", {".local", "state"}),
              Path("/home/me/.local/state/quorv"));
    EXPECT_EQ(product_dir_from(nullptr, nullptr, {".config"}), std::nullopt);
    // A relative XDG value and an empty HOME together leave no base, so the result is none and not
    // ".config/quorv" below the working directory.
    EXPECT_EQ(product_dir_from("rel", "", {".config"}), std::nullopt);

    EXPECT_EQ(terminals_dir("/a/b/state.json"), Path("/a/b/terminals"));
    EXPECT_EQ(terminals_dir(""), std::nullopt);
    EXPECT_EQ(terminals_dir("/"), std::nullopt);
    EXPECT_EQ(project_config_path("/p"), Path("/p/.quorv/config.json"));
    EXPECT_EQ(config_backup_path("/c/config.json"), Path("/c/config.json.bak"));
}

class ConfigFiles : public ::testing::Test {
protected:
    // "cfg" does not exist at first, so the first save also has to create the parent folder.
    std::filesystem::path config_path() const { return m_dir.path() / "cfg" / "config.json"; }
    quorv::testing::TempDir m_dir;
};

TEST_F(ConfigFiles, LoadReportsMissingAndUnreadableFiles)
{
    EXPECT_EQ(config_load(std::nullopt, {}).config, Config{});
    ConfigReadResult missing = config_load(config_path(), {});
    EXPECT_TRUE(missing.messages.empty());
    // A folder at the file's own path exists but cannot be read as a file, which separates the
    // unreadable case from the missing one.
    std::filesystem::create_directories(config_path());
    ConfigReadResult folder = config_load(config_path(), {});
    ASSERT_EQ(folder.messages.size(), 1U);
    EXPECT_EQ(folder.messages[0].id(), "config-read-failed");

    // A named pipe is reported, not waited on.
    std::filesystem::remove(config_path());
    // Nothing ever opens the writing end, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo(config_path().c_str(), 0600), 0);
    ConfigReadResult pipe = config_load(config_path(), {});
    ASSERT_EQ(pipe.messages.size(), 1U);
    EXPECT_EQ(pipe.messages[0].id(), "config-read-failed");
}

TEST_F(ConfigFiles, SaveCreatesAPrivateFileAndKeepsAnExistingMode)
{
    Config current;
    current.ai_api_key = "secret";
    ASSERT_TRUE(config_save(config_path(), current, Config{}, {}).ok());
    EXPECT_EQ(mode_of(config_path()), 0600U);
    EXPECT_FALSE(std::filesystem::exists(config_backup_path(config_path())));

    // 0640 differs from the 0600 given to new files, so the check below can tell a kept mode from
    // a fresh one.
    ASSERT_EQ(::chmod(config_path().c_str(), 0640), 0);
    const Config baseline = current;
    current.ai_model = "m";
    Result<ConfigReadResult> saved = config_save(config_path(), current, baseline, {});
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved.value().config, current);
    EXPECT_EQ(mode_of(config_path()), 0640U);
}

TEST_F(ConfigFiles, SaveBacksUpTextItCannotKeepAsItWas)
{
    const std::string broken = "{ \"editor\": ";
    m_dir.write("cfg/config.json", broken);
    Config current;
    current.editor_minimap = true;
    ASSERT_TRUE(config_save(config_path(), current, Config{}, {}).ok());
    EXPECT_EQ(slurp(config_backup_path(config_path())), broken);
    EXPECT_EQ(mode_of(config_backup_path(config_path())), 0600U);
    // Nothing of the broken text can be merged, so the new file holds just the one setting that
    // differs from the empty baseline.
    EXPECT_EQ(slurp(config_path()), "{\n  \"editor\": {\n    \"minimap\": true\n  }\n}\n");

    const std::string commented = "{\n  // why\n  \"theme\": \"dark\"\n}\n";
    m_dir.write("cfg/config.json", commented);
    // The baseline comes from the same text, so the theme is the single difference and the merge
    // leaves the comment in place. The backup is written all the same, replacing the one with the
    // broken text.
    const Config baseline = config_read_file(commented, {}).config;
    current = baseline;
    current.theme = ThemeMode::Light;
    ASSERT_TRUE(config_save(config_path(), current, baseline, {}).ok());
    EXPECT_EQ(slurp(config_backup_path(config_path())), commented);
    EXPECT_EQ(slurp(config_path()), "{\n  // why\n  \"theme\": \"light\"\n}\n");
}

TEST_F(ConfigFiles, ExportCopiesTheFileOrAnEmptyObject)
{
    const std::filesystem::path destination = m_dir.path() / "out" / "exported.json";
    ASSERT_TRUE(config_export(config_path(), destination).ok());
    EXPECT_EQ(slurp(destination), "{}\n");
    EXPECT_EQ(mode_of(destination), 0600U);

    // The comment would be lost if the export parsed and rewrote the file, so finding it in the
    // copy shows that the text goes over as it is.
    m_dir.write("cfg/config.json", "{/* mine */}");
    ASSERT_TRUE(config_export(config_path(), destination).ok());
    EXPECT_EQ(slurp(destination), "{/* mine */}");

    // The byte 0xFF cannot occur in UTF-8.
    m_dir.write("cfg/config.json", "{\"a\": \"\xFF\"}");
    Result<void> not_text = config_export(config_path(), destination);
    ASSERT_FALSE(not_text.ok());
    EXPECT_EQ(backend::io_error_kind(not_text.failure()), backend::IoErrorKind::InvalidData);
}

TEST_F(ConfigFiles, ImportValidatesAndBacksUpTheOldFile)
{
    // Valid JSON with the wrong root: the refusal comes before the backup, so neither file
    // changes.
    const std::filesystem::path array = m_dir.write("in/array.json", "[1]");
    m_dir.write("cfg/config.json", "{\"theme\": \"dark\"}");
    Result<ConfigImportResult> refused = config_import(array, config_path(), {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(backend::io_error_kind(refused.failure()), backend::IoErrorKind::InvalidData);
    EXPECT_EQ(slurp(config_path()), "{\"theme\": \"dark\"}");
    EXPECT_FALSE(std::filesystem::exists(config_backup_path(config_path())));

    const std::filesystem::path first =
        m_dir.write("in/first.json", "// a\n{\"theme\": \"light\"}");
    Result<ConfigImportResult> imported = config_import(first, config_path(), {});
    ASSERT_TRUE(imported.ok());
    EXPECT_EQ(imported.value().backup, config_backup_path(config_path()));
    EXPECT_EQ(imported.value().read.config.theme, ThemeMode::Light);
    EXPECT_EQ(slurp(config_backup_path(config_path())), "{\"theme\": \"dark\"}");

    // The backup now holds the first import, comment included, so an import stores the source text
    // unchanged and keeps one generation of backup.
    const std::filesystem::path second = m_dir.write("in/second.json", "{}");
    ASSERT_TRUE(config_import(second, config_path(), {}).ok());
    EXPECT_EQ(slurp(config_backup_path(config_path())), "// a\n{\"theme\": \"light\"}");

    m_dir.write("cfg/config.json", "\n\n  \n");
    // The backup of the earlier import must go first, or the exists() check below would find it.
    std::filesystem::remove(config_backup_path(config_path()));
    Result<ConfigImportResult> over_blank = config_import(second, config_path(), {});
    ASSERT_TRUE(over_blank.ok());
    EXPECT_EQ(over_blank.value().backup, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(config_backup_path(config_path())));
}

} // namespace
} // namespace quorv::config
