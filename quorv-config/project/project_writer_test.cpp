/*
 * Runs the save against real files in temporary directories and compares the resulting text byte
 * for byte. The cases cover creating a file, recognising an unchanged list, replacing an existing
 * value, inserting a missing one and refusing unsuitable text. Links and folders are really
 * created, because the comparison of local folders resolves them on disk.
 */
#include "quorv-config/project/project_writer.h"

#include "quorv-backend/fs/local.h"
#include "quorv-backend/io_error.h"
#include "quorv-core/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace quorv::config {
namespace {

std::string read(const std::filesystem::path& path)
{
    return backend::local_read_file(path).value();
}

TEST(ProjectWriter, CreatesRelativeListAndSkipsUnchanged)
{
    const testing::TempDir dir;
    const std::filesystem::path p = dir.path() / "p";
    std::filesystem::create_directories(p / "sub");
    std::filesystem::create_directories(dir.path() / "q");
    // The first argument is the target, the second the link: "link" beside "p" leads to p/sub.
    std::filesystem::create_directory_symlink(p / "sub", dir.path() / "link");
    const std::filesystem::path file = p / "w.quorv-project";
    // One folder for each form of output: the project's own directory, one below it, one beside it
    // and a remote one.
    const std::vector<std::filesystem::path> folders = {p, p / "sub", dir.path() / "q",
                                                        "/dev/null/quorv-remote:devbox/home/u"};
    Result<bool> saved = project_folders_save(file, folders);
    ASSERT_TRUE(saved.ok()) << saved.failure().debug_string();
    EXPECT_TRUE(saved.value());
    EXPECT_EQ(read(file), "{\n    \"folders\": [\n"
                          "        { \"path\": \".\" },\n"
                          "        { \"path\": \"sub\" },\n"
                          "        { \"path\": \"../q\" },\n"
                          "        { \"host\": \"devbox\", \"path\": \"/home/u\" }\n"
                          "    ]\n}\n");
    EXPECT_FALSE(project_folders_save(file, folders).value());
    // The same folders in other spellings, using ".", a link and "..". The remote path is repeated
    // exactly, since remote folders are compared as written.
    const std::vector<std::filesystem::path> through_link = {
        p / ".", dir.path() / "link", p / ".." / "q", "/dev/null/quorv-remote:devbox/home/u"};
    EXPECT_FALSE(project_folders_save(file, through_link).value());
}

TEST(ProjectWriter, ReplacesOnlyTheFolderValueAndKeepsNames)
{
    const testing::TempDir dir;
    // The "]}" inside a string, the comment and the blank before the colon would each mislead a
    // plain text search for the member or its end.
    const std::string head = "// my project\n{\n  \"settings\": {\"a\": [1, \"]}\"]}, /* c */\n"
                             "  \"folders\" : ";
    // The comment and the comma on the next line follow the value, so they must stay outside the
    // replaced span. The trailing comma before "}" checks that lenient syntax is accepted.
    const std::string tail = " // after\n  , \"x\": 1,\n}\n";
    const std::filesystem::path file = dir.write(
        "w.quorv-project",
        head + "[{\"path\": \"a\", \"name\": \"Alpha\"}, /* ] */ {\"path\": \"b\"}]" + tail);
    std::filesystem::create_directories(dir.path() / "a");
    std::filesystem::create_directories(dir.path() / "b");
    std::filesystem::create_directories(dir.path() / "c");
    // Drops "b", adds "c" and moves "a" to second place, which shows that a name follows its
    // folder and not its position in the list.
    ASSERT_TRUE(project_folders_save(
                    file, std::vector<std::filesystem::path>{dir.path() / "c", dir.path() / "a"})
                    .value());
    EXPECT_EQ(read(file), head +
                              "[\n        { \"path\": \"c\" },\n"
                              "        { \"path\": \"a\", \"name\": \"Alpha\" }\n    ]" +
                              tail);
}

TEST(ProjectWriter, InsertsMissingMemberAndRefusesBrokenText)
{
    const testing::TempDir dir;
    const std::vector<std::filesystem::path> folders = {dir.path()};
    // The brace inside the comment comes first in the text, but the member has to go behind the
    // real one.
    const std::filesystem::path empty = dir.write("e.quorv-project", "/* { */ {}");
    ASSERT_TRUE(project_folders_save(empty, folders).value());
    EXPECT_EQ(read(empty), "/* { */ {\n    \"folders\": [\n        { \"path\": \".\" }\n    ]}");
    // Another member follows the brace here, so the inserted text must end with a comma.
    const std::filesystem::path other = dir.write("o.quorv-project", "{\"x\": 1}");
    ASSERT_TRUE(project_folders_save(other, folders).value());
    EXPECT_EQ(read(other), "{\n    \"folders\": [\n        { \"path\": \".\" }\n    ],\"x\": 1}");

    // The first text breaks off inside the array; the second is valid JSON whose root is an array
    // and so has no place for the member.
    for (std::string_view text : {"{\"folders\": [", "[1]"}) {
        const std::filesystem::path broken = dir.write("b.quorv-project", text);
        Result<bool> saved = project_folders_save(broken, folders);
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(backend::io_error_kind(saved.failure()), backend::IoErrorKind::InvalidData);
        // A refused save must leave the file as it was.
        EXPECT_EQ(read(broken), text);
    }
}

} // namespace
} // namespace quorv::config
