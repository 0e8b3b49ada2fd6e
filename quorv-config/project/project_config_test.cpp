/*
 * Checks the project config reader against files in temporary folders: which sections are
 * accepted, which messages come back and in what order, and when there is no result at all. Cases
 * that depend on file content alone go through read_text; the others prepare the folder
 * themselves.
 */
#include "quorv-config/project/project_config.h"

#include "quorv-core/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace quorv::config {
namespace {

std::optional<ConfigReadResult> read_text(std::string_view text)
{
    const testing::TempDir dir;
    dir.write(".quorv/config.json", text);
    return project_config_read(dir.path(), {});
}

TEST(ProjectConfig, ReadsOnlyFormatAndFiles)
{
    const std::optional<ConfigReadResult> read = read_text(
        "// project\n{\"format\": {\"onSave\": true}, \"files\": {\"exclude\": [\"out\"]}}");
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->messages.empty());
    Config expected;
    expected.format_on_save = true;
    expected.files_exclude = std::vector<std::string>{"out"};
    EXPECT_EQ(read->config, expected);

    const std::optional<ConfigReadResult> mixed = read_text(
        R"({"lsp": {}, "format": {"onSav": 1}, "editor": {}, "Format": 2, "files": {"exclude": ["x"]}})");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->config.files_exclude, std::vector<std::string>{"x"});
    std::vector<std::string> ids;
    std::vector<std::string> keys;
    for (const Failure& message : mixed->messages) {
        ids.push_back(message.id());
        keys.push_back(*message.find_arg("key")->find_string());
    }
    // Messages follow the byte order of the root keys, not their order in the text: the F of
    // Format (70) sorts before the e of editor (101). The files section is accepted and adds none.
    EXPECT_EQ(ids, (std::vector<std::string>{"config-project-unsupported-key",
                                             "config-project-unsupported-key", "config-unknown-key",
                                             "config-project-unsupported-key"}));
    EXPECT_EQ(keys, (std::vector<std::string>{"Format", "editor", "format.onSav", "lsp"}));

    const std::optional<ConfigReadResult> not_object = read_text(R"({"editor": {}, "format": 1})");
    ASSERT_TRUE(not_object);
    // The editor key sorts before format, so its message is at index 0 and the type error at index
    // 1.
    ASSERT_EQ(not_object->messages.size(), 2u);
    EXPECT_EQ(not_object->messages[1].id(), "config-not-object");
}

TEST(ProjectConfig, MissingRemoteAndBrokenFiles)
{
    const testing::TempDir dir;
    EXPECT_FALSE(project_config_read(dir.path(), {}));
    EXPECT_FALSE(project_config_read("/dev/null/quorv-remote:devbox/srv", {}));
    // An empty file, two valid documents whose root is no object and a document cut short all
    // share one message.
    for (std::string_view text : {"", "[]", "1", "{"}) {
        SCOPED_TRACE(text);
        const std::optional<ConfigReadResult> read = read_text(text);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->config, Config{});
        EXPECT_EQ(read->messages, ConfigMessages{Failure::message("config-project-invalid-json")});
    }
    const std::optional<ConfigReadResult> empty = read_text("{}");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->messages.empty());

    // A directory in place of the file exists but cannot be read as one, so it is reported instead
    // of counting as missing. The first check above needs dir without it.
    std::filesystem::create_directories(dir.path() / ".quorv/config.json");
    const std::optional<ConfigReadResult> folder = project_config_read(dir.path(), {});
    ASSERT_TRUE(folder);
    ASSERT_EQ(folder->messages.size(), 1u);
    EXPECT_EQ(folder->messages[0].id(), "config-project-read-failed");
}

} // namespace
} // namespace quorv::config
