/*
 * Tests how run configurations are read from a project's run.json, detected from a folder and
 * created from a template. The tests put real files in temporary folders, and where they compare
 * the full message list they pin the order of the problems as well as their kinds. The last test
 * closes the loop by giving text made by the writer back to the reader.
 */
#include "quorv-config/run/run_config.h"

#include "quorv-core/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace quorv::config {
namespace {

// The index counts from one and includes rejected entries: the blank name in second place is
// invalid(2), and the bare 7 at the end is invalid(14).
Failure invalid(std::int64_t index)
{
    return Failure::message("config-run-invalid-entry", {{"index", index}});
}

Failure unsupported(std::string_view key)
{
    return Failure::message("config-run-unsupported-key", {{"key", std::string(key)}});
}

RunJsonRead read_text(std::string_view text)
{
    // A fresh folder for each call keeps one case's run.json from reaching the next.
    const testing::TempDir dir;
    dir.write(".quorv/run.json", text);
    return run_json_read(dir.path());
}

TEST(RunJson, ReadsEntriesAndReportsEachProblem)
{
    // The comment line and the trailing commas are part of the test: strict JSON forbids both, and
    // the reader has to accept them.
    const RunJsonRead read = read_text(R"({
        // the first entry is complete
        "configurations": [
            {"name": " build ", "command": "make", "args": ["-j", "4"], "cwd": "src",
             "env": {"B": "2", "A": "1"}, "stdin": true},
            {"name": "   ", "command": "x"},
            {"name": "no command"},
            {"name": "args", "command": "x", "args": ["a", 1]},
            {"name": "env=", "command": "x", "env": {"A=B": "1"}},
            {"name": "env empty", "command": "x", "env": {"": "1"}},
            {"name": "env number", "command": "x", "env": {"A": 1}},
            {"name": "nul", "command": "x", "cwd": "a\u0000b"},
            {"name": "nul\u0000name", "command": "x"},
            {"name": "dev", "command": "a", "zzz": 1, "args": 3},
            {"name": "dev", "command": "b"},
            {"name": "dev", "command": "c"},
            {"name": " dev", "command": "d"},
            7,
        ],
        "version": 2,
    })");
    ASSERT_EQ(read.configurations.size(), 3u);
    // The name keeps its outer spaces, the environment comes back ordered by name although B was
    // written first, and the unsupported "stdin" costs a message but not the entry.
    EXPECT_EQ(read.configurations[0],
              (RunConfiguration{" build ", "make", {"-j", "4"}, {{"A", "1"}, {"B", "2"}}, "src"}));
    // The first "dev" is rejected for its args and so does not claim the name. Command b takes it,
    // and c becomes the duplicate.
    EXPECT_EQ(read.configurations[1], (RunConfiguration{"dev", "b", {}, {}, std::nullopt}));
    // Names are compared untrimmed, so " dev" does not clash with "dev".
    EXPECT_EQ(read.configurations[2].name, " dev");
    const Failure duplicate = Failure::message("config-run-duplicate-name", {{"name", "dev"}});
    // A rejected entry gives one message only: the unsupported "zzz" in the tenth entry is not
    // listed beside invalid(10).
    EXPECT_EQ(read.messages,
              (ConfigMessages{unsupported("stdin"), invalid(2), invalid(3), invalid(4), invalid(5),
                              invalid(6), invalid(7), invalid(8), invalid(9), invalid(10),
                              duplicate, invalid(14), unsupported("version")}));
}

TEST(RunJson, BrokenFilesGiveOneMessage)
{
    const Failure bad = Failure::message("config-run-invalid-json");
    EXPECT_EQ(read_text("not json").messages, ConfigMessages{bad});
    EXPECT_EQ(read_text("[]").messages, ConfigMessages{bad});
    // The wrong type of "configurations" adds its message to the one for the unsupported key
    // instead of replacing it.
    EXPECT_EQ(read_text(R"({"a": 1, "configurations": {}})").messages,
              (ConfigMessages{unsupported("a"), bad}));
    const RunJsonRead empty = read_text(R"({"configurations": []})");
    EXPECT_TRUE(empty.configurations.empty());
    EXPECT_TRUE(empty.messages.empty());

    const testing::TempDir dir;
    // A directory in the file's place exists but cannot be read as a file, which must give a
    // different message from bad JSON.
    std::filesystem::create_directories(project_run_json_path(dir.path()));
    const RunJsonRead folder = run_json_read(dir.path());
    ASSERT_EQ(folder.messages.size(), 1u);
    EXPECT_EQ(folder.messages[0].id(), "config-run-read-failed");
    EXPECT_NE(folder.messages[0].find_arg("error"), nullptr);
}

TEST(RunJson, FileStandsInsteadOfDetection)
{
    const testing::TempDir dir;
    dir.write("CMakeLists.txt", "project(x)\n");
    const FolderRunConfigs detected = run_configs_for_folder(dir.path());
    EXPECT_TRUE(detected.detected);
    ASSERT_EQ(detected.configurations.size(), 2u);
    EXPECT_EQ(detected.configurations[1],
              (RunConfiguration{"build", "cmake --build build", {}, {}, std::nullopt}));

    // The presence of the file turns detection off, not its validity: CMakeLists.txt is still
    // there, yet no configuration comes back.
    dir.write(".quorv/run.json", "broken");
    const FolderRunConfigs broken = run_configs_for_folder(dir.path());
    EXPECT_FALSE(broken.detected);
    EXPECT_TRUE(broken.configurations.empty());
    EXPECT_EQ(broken.messages.size(), 1u);

    // A remote folder gives an empty result without even a read failure.
    const FolderRunConfigs remote =
        run_configs_for_folder("/dev/null/quorv-remote:devbox/home/u/p");
    EXPECT_FALSE(remote.detected);
    EXPECT_TRUE(remote.configurations.empty());
    EXPECT_TRUE(remote.messages.empty());
}

TEST(RunJson, CreatedFileReadsBackWithoutMessage)
{
    const testing::TempDir dir;
    Result<bool> created = run_json_create(dir.path(), "Each entry requires name and command.");
    ASSERT_TRUE(created.ok());
    EXPECT_TRUE(created.value());
    const RunJsonRead example = run_json_read(dir.path());
    EXPECT_TRUE(example.messages.empty());
    EXPECT_EQ(example.configurations,
              (std::vector<RunConfiguration>{
                  {"example", "echo \"Hello from Quorv\"", {}, {}, std::string(".")}}));
    // An existing file is an ok result holding false, not a failure.
    EXPECT_FALSE(run_json_create(dir.path(), "note").value());

    const DetectedCommand commands[] = {{"dev", "npm run dev"}, {"q\"uote", "a\\b"}};
    // The line break in the note has to become a space, because a // comment ends at the break and
    // "lines" would then stand in the JSON as stray text.
    const std::string text = run_json_template(commands, "two\nlines");
    EXPECT_TRUE(text.starts_with("{\n  // two lines\n  \"configurations\": [\n")) << text;
    const testing::TempDir other;
    other.write(".quorv/run.json", text);
    const RunJsonRead read = run_json_read(other.path());
    EXPECT_TRUE(read.messages.empty());
    ASSERT_EQ(read.configurations.size(), 2u);
    EXPECT_EQ(read.configurations[1].name, "q\"uote");
    EXPECT_EQ(read.configurations[1].command, "a\\b");
}

} // namespace
} // namespace quorv::config
