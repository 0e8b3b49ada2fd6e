/*
 * Runs the login shells installed on the machine against start-up files written to a temporary
 * home, and checks the environment that `shell_env_capture` returns. One test passes the captured
 * variables on to a real child through `local_run_collect`; the other makes the start-up file end
 * the shell early and checks the fallback.
 */
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/lsp/lsp_command_shell.h"

#include <algorithm>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

std::optional<std::string> value_of(const EnvVars& vars, std::string_view name)
{
    for (const auto& [key, value] : vars) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// `rc_file` is relative to the temporary home, at the place where that shell looks for its
// start-up file.
struct ShellCase {
    std::string shell;
    std::string rc_file;
    std::string rc;
};

// The greeting puts unrelated text on standard output, the line feed inside `QV_MULTI` defeats
// reading variables line by line, and `QV_DIR` records the folder the shell ran in.
constexpr std::string_view posix_rc = "echo 'welcome to this machine'\n"
                                      "QV_MULTI='line1\nline2'\n"
                                      "export QV_MULTI\n"
                                      "QV_DIR=$(pwd)\n"
                                      "export QV_DIR\n";

std::vector<ShellCase> installed_shells()
{
    std::vector<ShellCase> cases = {
        {"/usr/bin/bash", ".bash_profile", std::string(posix_rc)},
        {"/usr/bin/zsh", ".zshrc", std::string(posix_rc)},
        {"/usr/bin/dash", ".profile", std::string(posix_rc)},
        {"/usr/bin/fish", ".config/fish/config.fish",
         "echo 'welcome to this machine'\n"
         "set -gx QV_MULTI 'line1\nline2'\n"
         "set -gx QV_DIR (pwd)\n"},
    };
    // Shells that are not installed are dropped; with none left, the loops below run no case and
    // the tests pass.
    std::erase_if(cases, [](const ShellCase& c) { return ::access(c.shell.c_str(), X_OK) != 0; });
    return cases;
}

// Only these three variables are given, so `QV_MULTI` and `QV_DIR` can come from nowhere but the
// start-up file.
EnvVars editor_environment(const quorv::testing::TempDir& home, const std::string& shell)
{
    return {{"HOME", home.path().string()}, {"SHELL", shell}, {"PATH", "/usr/bin:/bin"}};
}

TEST(LoginShell, EachShellGivesItsVariablesIntactToChildren)
{
    for (const ShellCase& c : installed_shells()) {
        SCOPED_TRACE(c.shell);
        quorv::testing::TempDir home;
        home.write(c.rc_file, c.rc);
        EnvVars captured = shell_env_capture(editor_environment(home, c.shell));
        EXPECT_EQ(value_of(captured, "QV_MULTI"), "line1\nline2");
        EXPECT_EQ(value_of(captured, "QV_DIR"), home.path().string()) << "runs in the home folder";
        for (std::string_view dropped : {"_", "PWD", "SHLVL", "QUORV_RESOLVING_ENVIRONMENT"})
            EXPECT_FALSE(value_of(captured, dropped).has_value()) << dropped;

        LocalRun run;
        run.program = "env";
        // Ends each variable with a NUL instead of a line feed, which keeps a value of several
        // lines unambiguous.
        run.args = {"-0"};
        run.env = captured;
        backend::IoResult<std::string> child = local_run_collect(run);
        ASSERT_TRUE(child.ok());
        // The explicit length keeps the closing NUL, where a plain C string would stop: 9
        // characters for `QV_MULTI=`, 5 for each line, the line feed and the NUL make 21. Matching
        // the NUL proves that nothing follows `line2`.
        EXPECT_NE(child->find(std::string("QV_MULTI=line1\nline2\0", 21)), std::string::npos);
    }
}

TEST(LoginShell, ABrokenStartUpFileFallsBackWithOneLine)
{
    for (const ShellCase& c : installed_shells()) {
        SCOPED_TRACE(c.shell);
        quorv::testing::TempDir home;
        // `exec` replaces the shell with a program that fails at once, so the shell never gets
        // past its start-up file.
        home.write(c.rc_file, "echo 'welcome'\nexec /bin/false\n");
        ::testing::internal::CaptureStderr();
        EnvVars captured = shell_env_capture(editor_environment(home, c.shell));
        std::string lines = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        EXPECT_NE(lines.find("editor-login-env-failed"), std::string::npos) << lines;
        // Even after the failure the caller gets a usable environment, with the home folder it
        // passed in.
        EXPECT_EQ(value_of(captured, "HOME"), home.path().string());
        EXPECT_TRUE(value_of(captured, "PATH").has_value());
    }
}

} // namespace
} // namespace quorv::editor
