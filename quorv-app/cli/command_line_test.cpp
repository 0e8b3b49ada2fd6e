/*
 * Checks the command line parser through its public functions, mostly with tables that pair
 * arguments with the failure id or target they must give. Most cases depend on text alone; the
 * position test also writes two files to a temporary folder, because an existing name changes how
 * a suffix is read. The usage text is compared with the localised messages themselves, so
 * rewording a message does not break the test.
 */
#include "quorv-app/cli/command_line.h"

#include "quorv-backend/target.h"
#include "quorv-i18n/localization.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// Takes a vector so that cases can be written as braced lists. The parser sees it through a span,
// which stays valid because `args` lives until the call returns.
Result<CommandLine> parse(std::vector<std::string> args)
{
    return parse_command_line(args);
}

TEST(CommandLine, UsageErrorsNameTheMistake)
{
    struct Case {
        std::vector<std::string> args;
        const char* id;
    };
    const Case cases[] = {
        {{"-x"}, "cmd-cli-unknown-option"},
        {{"--Help"}, "cmd-cli-unknown-option"},
        {{"-x", "--help"}, "cmd-cli-unknown-option"},
        {{"a", "--wsl"}, "cmd-cli-wsl-needs-name"},
        {{"--diff", "a"}, "cmd-cli-diff-needs-files"},
        {{"--merge", "a", "b", "c"}, "cmd-cli-merge-needs-files"},
        {{"--add"}, "cmd-cli-add-needs-folder"},
        {{"--add", "--wait", "dir"}, "cmd-cli-add-conflicting-option"},
        {{"--add", "-", "dir"}, "cmd-cli-add-conflicting-option"},
        {{"--wait"}, "cmd-cli-wait-needs-file"},
        {{"QUORV://FILE/tmp/a"}, "cmd-cli-bad-link"},
        {{"quorv://file"}, "cmd-cli-bad-link"},
        {{"quorv://file/tmp/a%2"}, "cmd-cli-bad-link"},
        {{"quorv://file/tmp/a%zz"}, "cmd-cli-bad-link"},
        {{"quorv://file//server/share"}, "cmd-cli-bad-link"},
        {{"quorv://file/tmp/%FF"}, "cmd-cli-bad-link"},
        {{"quorv://file/tmp/a.txt%00%00merge%00/tmp/b"}, "cmd-cli-bad-link"},
        {{"quorv://file/tmp/a%0Ab"}, "cmd-cli-bad-link"},
        {{"quorv://file/tmp/a%7F"}, "cmd-cli-bad-link"},
        {{"ssh://host/tmp/a%00b"}, "cmd-cli-bad-ssh"},
        {{"ssh://host"}, "cmd-cli-bad-ssh"},
        {{"ssh://ho st/x"}, "cmd-cli-bad-ssh"},
        {{"ssh://a/x", "ssh://b/y"}, "cmd-cli-ssh-mixed"},
        {{"ssh://a/x", "/tmp/y"}, "cmd-cli-ssh-mixed"},
        {{"/tmp/y", "ssh://a/x"}, "cmd-cli-ssh-mixed"},
        {{"ssh://a/x", "--diff", "l", "r"}, "cmd-cli-ssh-mixed"},
        {{"ssh://a/x", "-"}, "cmd-cli-ssh-one-off"},
        {{"ssh://a/x", "ssh://a/y"}, "cmd-cli-ssh-folders"},
    };
    for (const Case& c : cases) {
        // Names the failing row by its first and last argument, as the loop shares one set of
        // checks.
        SCOPED_TRACE(c.args.front() + " ... " + c.args.back());
        const Result<CommandLine> line = parse(c.args);
        ASSERT_FALSE(line.ok());
        EXPECT_EQ(line.failure().id(), c.id);
    }
}

TEST(CommandLine, HelpAndVersionStopTheScan)
{
    // "-x" would be an unknown option and "--wait" alone would lack a file, so success shows that
    // neither the later arguments nor the final checks were reached.
    const Result<CommandLine> help = parse({"--help", "-x"});
    ASSERT_TRUE(help.ok());
    EXPECT_TRUE(help.value().help);
    const Result<CommandLine> version = parse({"-v", "--wait"});
    ASSERT_TRUE(version.ok());
    EXPECT_TRUE(version.value().version);
}

TEST(CommandLine, OptionsEndAndTakeWhateverFollows)
{
    // "--wait" is an operand of "--diff" here, so the wait flag must stay off. The four merge
    // operands end with the result "r", which comes back as the first target; after "--", both
    // "-x" and "-" are plain names.
    const Result<CommandLine> line =
        parse({"--diff", "--wait", "b", "--merge", "c", "i", "base", "r", "--", "-x", "-"});
    ASSERT_TRUE(line.ok());
    const CommandLine& value = line.value();
    ASSERT_EQ(value.diffs.size(), 1U);
    EXPECT_EQ(value.diffs[0].left, "--wait");
    EXPECT_FALSE(value.wait);
    ASSERT_EQ(value.merges.size(), 1U);
    EXPECT_EQ(value.merges[0].base, "base");
    const std::vector<OpenTarget> targets{{"r", {}}, {"-x", {}}, {"-", {}}};
    EXPECT_EQ(value.targets, targets);
    EXPECT_FALSE(value.read_stdin);

    // Standard input counts as something to wait for, and the last "--wsl" wins.
    const Result<CommandLine> wait_stdin = parse({"--wait", "-", "--wsl", "a", "--wsl", "b"});
    ASSERT_TRUE(wait_stdin.ok());
    EXPECT_TRUE(wait_stdin.value().read_stdin);
    EXPECT_EQ(wait_stdin.value().wsl_distribution, "b");
}

TEST(CommandLine, TargetsCarryTheirPositions)
{
    // The process id in the folder name keeps test runs at the same time apart.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorv-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string existing = (dir / "b.txt:7").string();
    std::ofstream(existing) << "x";
    const std::string file = (dir / "f.c").string();
    std::ofstream(file) << "x";
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::string arg;
        OpenTarget want;
    };
    const Case cases[] = {
        {"a.txt:10:4", {"a.txt", GotoPosition{10, 4, {}, {}}}},
        {"a.txt:10", {"a.txt", GotoPosition{10, {}, {}, {}}}},
        {"a.txt", {"a.txt", {}}},
        {"a:b:c", {"a:b:c", {}}},
        {"C:\\w\\a.rs:7", {"C:\\w\\a.rs", GotoPosition{7, {}, {}, {}}}},
        {"Foo.cs(12,3)", {"Foo.cs", GotoPosition{12, 3, {}, {}}}},
        {"README.md#L10-L20", {"README.md", GotoPosition{10, {}, 20, {}}}},
        {existing, {existing, {}}},
        // An existing file with a position out of range opens, the position clamped.
        {file + ":0:5", {file, GotoPosition{1, 5, {}, {}}}},
        {file + ":99999999999999999999", {file, GotoPosition{most, {}, {}, {}}}},
        {file + ":3:0-0", {file, GotoPosition{3, 1, 1, {}}}},
        {file + ":0:", {file, {}}},
        {"QUORV://file/tmp/a%20b", {"/tmp/a b", {}}},
        {"quorv://file/tmp/a?q=1#L3C2", {"/tmp/a", GotoPosition{3, 2, {}, {}}}},
        {"quorv://file/tmp/a:5#L3", {"/tmp/a", GotoPosition{5, {}, {}, {}}}},
        {"ssh://u@[fe80::1%25eth0]:22/srv/x:4",
         {backend::remote_path_build("u@[fe80::1%eth0]:22", "/srv/x").string(),
          GotoPosition{4, {}, {}, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        const Result<CommandLine> line = parse({c.arg});
        ASSERT_TRUE(line.ok()) << line.failure().id();
        ASSERT_EQ(line.value().targets.size(), 1U);
        EXPECT_EQ(line.value().targets[0], c.want);
    }
    std::filesystem::remove_all(dir);
}

TEST(CommandLine, RemoteFolderWithFilesInsideIsOneRoot)
{
    // "a.txt" lies inside the folder and "b.txt" has a position, so "/srv" is the only root left.
    EXPECT_TRUE(parse({"ssh://h/srv", "ssh://h/srv/a.txt", "ssh://h/srv/b.txt:3"}).ok());
}

TEST(CommandLine, UsageTextFollowsOnlyFormErrors)
{
    (void)i18n::set_ui_language(i18n::UiLanguage::English);
    const std::string usage = i18n::format_localized_message_current("cmd-cli-usage");
    // Guards the checks below: a lookup that merely gave back the id would make them meaningless.
    ASSERT_NE(usage, "cmd-cli-usage");
    const std::string unknown =
        usage_error_text(Failure::message("cmd-cli-unknown-option", {{"flag", "-x"}}));
    EXPECT_EQ(unknown,
              i18n::format_localized_message_current("cmd-cli-unknown-option", {{"flag", "-x"}}) +
                  "\n\n" + usage + "\n");
    // Mixing local and remote targets is a mistake of meaning, not of form, so the usage text must
    // not appear.
    EXPECT_EQ(usage_error_text(Failure::message("cmd-cli-ssh-mixed")).find(usage),
              std::string::npos);
}

} // namespace
} // namespace quorv::app
