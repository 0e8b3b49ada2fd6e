/*
 * Checks the file helpers against real files in a temporary folder, and the conversion between
 * paths and file URIs for local and remote paths.
 */
#include "quorv-editor/load/file_helpers.h"

#include "quorv-backend/target.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/lsp/file_uri.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

TEST(FileHelpers, RemoveFileAndEmptyFolder)
{
    quorv::testing::TempDir dir;
    std::filesystem::path lone = dir.write("a/only.txt", "x");
    ASSERT_TRUE(remove_file_and_empty_dir(lone).ok());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a"));
    // The file never existed here, yet its empty folder must still go: a missing file does not end
    // the removal early.
    std::filesystem::create_directory(dir.path() / "b");
    EXPECT_TRUE(remove_file_and_empty_dir(dir.path() / "b/gone.txt").ok());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "b"));
    dir.write("c/keep.txt", "x");
    std::filesystem::path other = dir.write("c/other.txt", "x");
    EXPECT_TRUE(remove_file_and_empty_dir(other).ok());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "c/keep.txt"));
}

TEST(FileHelpers, LargeLocalFiles)
{
    quorv::testing::TempDir dir;
    std::filesystem::path exact = dir.write("exact", "");
    // Resizing sets the length without writing 16 MiB of content. The limit itself still counts as
    // small; one byte more is large.
    std::filesystem::resize_file(exact, 16 * 1024 * 1024);
    std::filesystem::path more = dir.write("more", "");
    std::filesystem::resize_file(more, 16 * 1024 * 1024 + 1);
    EXPECT_FALSE(path_is_large_local_file(exact));
    EXPECT_TRUE(path_is_large_local_file(more));
    EXPECT_FALSE(path_is_large_local_file(dir.path() / "missing"));
    EXPECT_FALSE(path_is_large_local_file(backend::remote_path_build("host", "/big")));
}

TEST(FileUri, Conversions)
{
    EXPECT_EQ(path_to_file_uri("/home/u/a b.txt"), "file:///home/u/a%20b.txt");
    EXPECT_EQ(path_to_file_uri("/tmp/a#b"), "file:///tmp/a%23b");
    EXPECT_EQ(path_to_file_uri("relative/x"), std::nullopt);
    // A drive letter in a remote path comes out in upper case, with the slash before it kept.
    EXPECT_EQ(path_to_file_uri(backend::remote_path_build("host", "/c:/src/x.txt")),
              "file:///C:/src/x.txt");

    std::filesystem::path remote_root = backend::remote_path_build("host", "/w");
    std::filesystem::path host_x = backend::remote_path_build("host", "/x");
    // The root decides what kind of path results: a remote root gives a path on its host, a local
    // root a plain one.
    EXPECT_EQ(file_uri_to_path(remote_root, "file://localhost/x"), host_x);
    EXPECT_EQ(file_uri_to_path(remote_root, "file:///x"), host_x);
    // Refused in turn: a host in the wrong case, another host, a query, a cut-off percent escape
    // and an encoded NUL.
    for (std::string_view bad :
         {"file://LOCALHOST/x", "file://host/x", "file:///x?y", "file:///a%2", "file:///a%00"})
        EXPECT_EQ(file_uri_to_path(remote_root, bad), std::nullopt) << bad;
    EXPECT_EQ(file_uri_to_path("/w", "file:///a%20b"), std::filesystem::path("/a b"));
    EXPECT_EQ(remote_host_path(host_x), std::filesystem::path("/x"));
    EXPECT_EQ(remote_host_path("/local/y"), std::filesystem::path("/local/y"));
}

} // namespace
} // namespace quorv::editor
