/*
 * Tests the environment capture and the index of PATH folders: the parser on hand-made output, the
 * index on a temporary folder, and the capture with a fake shell script in place of the user's.
 * The capture tests pass their own variable lists, so the result does not depend on how the test
 * program was started.
 */
#include "quorv-editor/lsp/lsp_command_shell.h"

#include "quorv-core/testing/temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// A separate copy of the marker text, so changing it in the code alone makes the parser tests
// fail.
std::string marker = "__QUORV_ENVIRONMENT__";

std::optional<std::string> value_of(const EnvVars& vars, std::string_view name)
{
    for (const auto& [key, value] : vars) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

TEST(ShellEnvironment, ParseKeepsVariablesBetweenMarkers)
{
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs, where a plain literal would end at the first one. Of
    // the ten records only PATH, MULTI and BAD survive; "noequals" has no '=' and "=empty" has no
    // name.
    std::string body = "PATH=/bin\0MULTI=a\nb\0_=x\0PWD=/\0OLDPWD=/\0SHLVL=2\0"
                       "QUORV_RESOLVING_ENVIRONMENT=1\0=empty\0noequals\0BAD=\xFF\0"s;
    std::optional<EnvVars> parsed = shell_env_parse("hello from rc\n" + marker + body + marker);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, (EnvVars{{"PATH", "/bin"}, {"MULTI", "a\nb"}, {"BAD", "\xEF\xBF\xBD"}}));
    EXPECT_FALSE(shell_env_parse(marker + "HOME=/h\0"s + marker).has_value()) << "no PATH";
    EXPECT_FALSE(shell_env_parse(marker + "PATH=/bin").has_value()) << "one marker";
    EXPECT_FALSE(shell_env_parse(marker).has_value());
}

TEST(ShellEnvironment, IndexSkipsRelativeAndRepeatedDirectories)
{
    quorv::testing::TempDir dir;
    dir.write("bin/Tool", "");
    std::string bin = (dir.path() / "bin").string();
    // The five entries are the folder, a relative one, the folder again with a slash, an empty one
    // and a missing one; only the first and the last are indexed.
    PathIndex index =
        path_index_build(bin + ":relative:" + bin + "/::" + (dir.path() / "missing").string());
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].dir, bin);
    EXPECT_EQ(index[0].names, std::vector<std::uint64_t>{name_hash("tool")});
    EXPECT_EQ(index[1].names, std::vector<std::uint64_t>{}) << "a missing folder holds nothing";
    EXPECT_NE(name_hash("tool"), name_hash("tools"));

    auto env = shell_env_new(EnvVars{{"PATH", bin}});
    std::shared_ptr<const PathIndex> before = env->path_index();
    path_index_refresh(*env);
    // Compares the pointers, not the contents: a refresh without changes must not publish a new
    // object.
    EXPECT_EQ(env->path_index(), before) << "an unchanged index stays the same shared one";
    dir.write("bin/other", "");
    path_index_refresh(*env);
    EXPECT_NE(env->path_index(), before);
}

TEST(ShellEnvironment, CaptureFromTheLoginShell)
{
    quorv::testing::TempDir dir;
    // Started from a terminal: the editor's own variables, no shell.
    EnvVars own = {{"TERM", ""}, {"PATH", "/x"}};
    // TERM is empty here on purpose, since being set is what counts.
    EXPECT_EQ(shell_env_capture(own), own);

    // A shell whose start-up prints a greeting; it exports what the capture script prints.
    std::filesystem::path shell = dir.write("fake-shell", "#!/bin/sh\n"
                                                          "echo welcome\n"
                                                          "PATH=/from/shell:/usr/bin:/bin\n"
                                                          "export PATH\n"
                                                          "unset HOME\n"
                                                          "shift 3\n"
                                                          "exec /bin/sh -c \"$1\"\n");
    ASSERT_EQ(::chmod(shell.c_str(), 0755), 0);
    EnvVars captured = shell_env_capture({{"SHELL", shell.string()}, {"HOME", "/h"}});
    EXPECT_EQ(value_of(captured, "PATH"), "/from/shell:/usr/bin:/bin");
    EXPECT_FALSE(value_of(captured, "HOME").has_value());
    EXPECT_FALSE(value_of(captured, "QUORV_RESOLVING_ENVIRONMENT").has_value());

    // A shell that cannot start: the editor's variables, with the usual tool folders added to
    // PATH once when they exist.
    EnvVars fallback = shell_env_capture(
        {{"SHELL", (dir.path() / "none").string()}, {"PATH", "/usr/bin::/usr/bin"}, {"A", "1"}});
    // The empty and the repeated entry must come back unchanged. There is no HOME in the list, so
    // no folder below it is added.
    std::string expected = "/usr/bin::/usr/bin";
    struct stat status {};
    if (::stat("/usr/local/bin", &status) == 0 && S_ISDIR(status.st_mode))
        expected += ":/usr/local/bin";
    EXPECT_EQ(value_of(fallback, "PATH"), expected);
    EXPECT_EQ(value_of(fallback, "A"), "1");
}

} // namespace
} // namespace quorv::editor
