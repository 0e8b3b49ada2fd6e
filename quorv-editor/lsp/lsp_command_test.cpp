/*
 * Tests the way from a configured command line, or just a language, to a program that can be
 * started. It goes from splitting words through searching PATH folders to local and remote
 * resolution, then checks the lookup script and its parser. Most cases build small programs in a
 * temporary folder and pass an override PATH, so the user's login shell is not run and installed
 * servers do not matter. The remote lookup test runs against a real server connection started for
 * it.
 */
#include "quorv-editor/lsp/lsp_command.h"

#include "quorv-backend/testing/server_child.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/lsp/lsp_command_lookup.h"
#include "quorv-editor/lsp/lsp_command_words.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using backend::IoErrorKind;

// The mode is set with chmod after writing, so the umask does not affect it. Passing 0644 gives a
// file that exists but must not be taken as a program.
std::filesystem::path write_program(const quorv::testing::TempDir& dir, std::string_view relative,
                                    mode_t mode = 0755)
{
    std::filesystem::path path = dir.write(relative, "#!/bin/sh\n");
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
}

// The index is built in this call, so a program written later is not in it until something
// rebuilds it.
std::shared_ptr<ShellEnvironment> env_with_path(std::string path)
{
    return shell_env_new(EnvVars{{"PATH", std::move(path)}});
}

std::string id_of(const Failure& failure)
{
    return failure.id();
}

// The order matters: python has two primary rows, of which the first installed one wins, and a
// third that is used only when configured. Tests compare pointers to these rows, so the table must
// stay one object.
const std::vector<LspServerEntry> table = {
    {"first-ls", {"--stdio"}, {"python"}, true},
    {"second-ls", {}, {"python"}, true},
    {"extra-ls", {"server"}, {"python"}, false},
    {"c-ls", {}, {"c", "cpp"}, true},
};

TEST(CommandWords, QuotingRules)
{
    struct Case {
        std::string_view line;
        std::vector<std::string> words;
    };
    // Inside double quotes a backslash escapes only a quote or another backslash here, so \n stays
    // two characters; elsewhere it is an ordinary character. The tilde is replaced only at the
    // start of a word and before a slash. A no-break space separates words like a plain one.
    const Case cases[] = {
        {"  a\tb  c ", {"a", "b", "c"}},
        {"a'b c'd", {"ab cd"}},
        {"'' x", {"", "x"}},
        {R"("a \"q\" \\ \n")", {R"(a "q" \ \n)"}},
        {R"(back\slash 'lit\eral')", {R"(back\slash)", R"(lit\eral)"}},
        {"~/bin/x ~y a~/b", {"/home/u/bin/x", "~y", "a~/b"}},
        {"a\u00A0b", {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Result<std::vector<std::string>> words =
            command_words_split(c.line, std::string("/home/u"));
        ASSERT_TRUE(words.ok());
        EXPECT_EQ(*words, c.words);
    }
    // Without a home folder the tilde is left in place and is not an error.
    EXPECT_EQ(*command_words_split("~/x", std::nullopt), std::vector<std::string>{"~/x"});
    EXPECT_EQ(command_words_split("'open", std::nullopt).failure().id(),
              "format-command-unclosed-single-quote");
    EXPECT_EQ(command_words_split(R"("open\)", std::nullopt).failure().id(),
              "format-command-unclosed-double-quote");
}

TEST(LspCommand, ParseRefusals)
{
    Result<LspCommand> unclosed = lsp_parse_command("'unclosed");
    ASSERT_FALSE(unclosed.ok());
    EXPECT_EQ(unclosed.failure().kind<IoErrorKind>(), IoErrorKind::InvalidInput);
    EXPECT_EQ(id_of(unclosed.failure()), "lsp-command-invalid");
    // The splitter's own message must travel inside the refusal, so that the user can be told
    // which quote is open.
    ASSERT_EQ(unclosed.failure().args().size(), 1u);
    EXPECT_EQ(unclosed.failure().args()[0].name, "error");
    ASSERT_NE(unclosed.failure().args()[0].value.find_message(), nullptr);
    EXPECT_EQ(unclosed.failure().args()[0].value.find_message()->id(),
              "format-command-unclosed-single-quote");
    // In the last case there are words, but the first one, the program, is empty; this must be
    // reported as empty and not as relative.
    for (std::string_view empty : {"", "   ", "'' --stdio"})
        EXPECT_EQ(id_of(lsp_parse_command(empty).failure()), "lsp-command-empty") << empty;
    // Both contain a slash without starting with one. A bare name is different: it is looked up in
    // PATH.
    for (std::string_view relative : {"./server", "bin/server --stdio"})
        EXPECT_EQ(id_of(lsp_parse_command(relative).failure()), "lsp-command-relative") << relative;
    EXPECT_EQ(*lsp_parse_command("/opt/server --stdio  -v"),
              (LspCommand{"/opt/server", {"--stdio", "-v"}}));
}

TEST(LspCommand, FindExecutableSearchesAbsoluteDirectoriesOnly)
{
    quorv::testing::TempDir dir;
    // From inside the folder, a search of relative entries would find "relative/tool".
    std::filesystem::path old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    write_program(dir, "relative/tool");
    write_program(dir, "early/both", 0644);
    std::filesystem::path late = write_program(dir, "late/both");
    std::filesystem::create_directory(dir.path() / "late/folder");
    std::string abs = dir.path().string();
    // The relative and the empty entry come first, so a search that used them would find
    // "relative/tool" from the current folder.
    auto env = env_with_path("relative::" + abs + "/early:" + abs + "/late");
    EXPECT_FALSE(find_executable_in_path(*env, "tool").has_value());
    // The file in "early" comes first in PATH but has no execute bit, so the search must go on to
    // "late".
    EXPECT_EQ(find_executable_in_path(*env, "both"), late.string());
    // A folder usually has execute bits as well, so testing the mode alone would accept it.
    EXPECT_FALSE(find_executable_in_path(*env, "folder").has_value());
    EXPECT_FALSE(find_executable_in_path(*shell_env_new(EnvVars{}), "both").has_value());

    // A program installed after the index was built is found, and the index learns it.
    std::filesystem::path added = write_program(dir, "late/added");
    EXPECT_EQ(find_executable_in_path(*env, "added"), added.string());
    // The environment still holds this index and nothing below replaces it, so the reference stays
    // valid after the temporary pointer is gone.
    const PathIndex& index = *env->path_index();
    // Only "early" and "late" are indexed, which makes "late" number 1. The upper-case name finds
    // the entry because hashes are taken from lower-cased names.
    ASSERT_EQ(index.size(), 2u);
    ASSERT_TRUE(index[1].names.has_value());
    EXPECT_TRUE(
        std::binary_search(index[1].names->begin(), index[1].names->end(), name_hash("ADDED")));
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(old_cwd);
}

TEST(LspCommand, LocalResolution)
{
    quorv::testing::TempDir dir;
    std::filesystem::path second = write_program(dir, "bin/second-ls");
    write_program(dir, "bin/extra-ls");
    std::filesystem::path c_server = write_program(dir, "bin/c-ls");
    std::filesystem::path absolute = write_program(dir, "opt/server");
    auto env = env_with_path((dir.path() / "bin").string());

    // Without a configured command: the first installed primary server.
    Result<LspLocalCommand> python = lsp_resolve_local_command(*env, "python", {}, table);
    ASSERT_TRUE(python.ok());
    EXPECT_EQ(python->command, (LspCommand{second.string(), {}}));
    EXPECT_EQ(python->builtin, &table[1]);
    // "cpp" is the second language of its row, so the whole list must be searched.
    EXPECT_EQ(lsp_resolve_local_command(*env, "cpp", {}, table)->command.program,
              c_server.string());
    EXPECT_EQ(id_of(lsp_resolve_local_command(*env, "go", {}, table).failure()), "lsp-missing");

    // A configured command: a non-primary server by name, with its table row.
    Result<LspLocalCommand> extra =
        lsp_resolve_local_command(*env, "python", std::string(" extra-ls server "), table);
    ASSERT_TRUE(extra.ok());
    EXPECT_EQ(extra->builtin, &table[2]);
    EXPECT_EQ(extra->command.arguments, std::vector<std::string>{"server"});
    EXPECT_EQ(
        lsp_resolve_local_command(*env, "python", absolute.string() + " --stdio", table)->command,
        (LspCommand{absolute.string(), {"--stdio"}}));
    // A configured command that is not installed must fail, although "second-ls" could serve
    // python. The failure carries the configured text for the message.
    for (std::string configured : {std::string("first-ls"), dir.path().string() + "/nope"}) {
        Result<LspLocalCommand> missing =
            lsp_resolve_local_command(*env, "python", configured, table);
        ASSERT_FALSE(missing.ok());
        EXPECT_EQ(missing.failure().kind<IoErrorKind>(), IoErrorKind::NotFound);
        EXPECT_EQ(id_of(missing.failure()), "lsp-command-not-found");
        EXPECT_EQ(*missing.failure().find_arg("command")->find_string(), configured);
    }
}

TEST(LspCommand, ServerCommandByWorkspace)
{
    quorv::testing::TempDir dir;
    std::filesystem::path second = write_program(dir, "bin/second-ls");
    auto env = env_with_path((dir.path() / "bin").string());
    EXPECT_EQ(lsp_resolve_server_command(*env, "python", dir.path().string(), {}, table)->program,
              second.string());
    // A root that is neither an absolute local path nor a remote one gives no machine to search.
    for (std::string root : {"", "relative/root"})
        EXPECT_EQ(id_of(lsp_resolve_server_command(*env, "python", root, {}, table).failure()),
                  "lsp-unavailable");

    // A remote workspace takes an absolute configured program without asking the host.
    std::string remote = backend::remote_path_build("user@host", "/work").string();
    EXPECT_EQ(*lsp_resolve_server_command(*env, "python", remote,
                                          std::string("/opt/server --stdio"), table),
              (LspCommand{"/opt/server", {"--stdio"}}));
    // Names must be looked up on the host; a lookup that cannot run finds nothing.
    EXPECT_EQ(id_of(lsp_resolve_server_command(*env, "python", remote, {}, table).failure()),
              "lsp-missing");
    EXPECT_EQ(id_of(lsp_resolve_server_command(*env, "python", remote, std::string("srv"), table)
                        .failure()),
              "lsp-command-not-found");
}

// The host's login shell finds programs by name; names are passed as the script's parameters,
// so a name that looks like shell code stays a name.
TEST(ProgramLookup, RemoteHostFindsPrograms)
{
    auto server = backend::testing::ServerConnection::start("lookuphost");
    ASSERT_TRUE(server.ok()) << server.failure().debug_string();
    quorv::testing::TempDir dir;
    std::filesystem::path marker = dir.path() / "ran";
    // The third name would create the marker file if a shell read it as code, either by closing a
    // single quote or through command substitution. As a parameter it is just a program that does
    // not exist.
    std::vector<std::string> names = {"sh", "no-such-program-here",
                                      "x'; touch '" + marker.string() + "'; '$(touch " +
                                          marker.string() + ")"};
    backend::IoResult<FoundPrograms> found = remote_find_programs((*server)->target(), names);
    ASSERT_TRUE(found.ok()) << found.failure().debug_string();
    ASSERT_EQ(found->size(), 3u);
    ASSERT_TRUE((*found)[0].has_value());
    EXPECT_TRUE((*found)[0]->ends_with("/sh"));
    EXPECT_FALSE((*found)[1].has_value());
    EXPECT_FALSE((*found)[2].has_value());
    // The missing answer alone would not prove that nothing ran; the absent file does.
    EXPECT_FALSE(std::filesystem::exists(marker));

    const std::vector<LspServerEntry> shells = {{"no-such-program-here", {}, {"shell"}, true},
                                                {"sh", {"-s"}, {"shell"}, true}};
    // The local environment is empty, so the program can only come from the host. The first row is
    // not found there, and the second supplies both the path and the "-s" argument.
    auto env = shell_env_new(EnvVars{});
    std::string root = (*server)->remote("/").string();
    Result<LspCommand> resolved = lsp_resolve_server_command(*env, "shell", root, {}, shells);
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(resolved->program, *(*found)[0]);
    EXPECT_EQ(resolved->arguments, std::vector<std::string>{"-s"});
}

TEST(ProgramLookup, QuotingAndAnswers)
{
    EXPECT_EQ(shell_single_quote("it's"), R"('it'\''s')");
    std::vector<std::string> names = {"a b", "x'; rm -rf ~; '"};
    EXPECT_EQ(program_lookup_command_line(names).substr(0, 7), "sh -c '");
    // Each quote in the name becomes '\'' and the whole is wrapped once more, so the text between
    // stays one word for the shell.
    EXPECT_NE(program_lookup_command_line(names).find(R"( 'x'\''; rm -rf ~; '\''')"),
              std::string::npos);
    std::optional<FoundPrograms> found =
        program_lookup_parse("welcome\nquorv-found:/usr/bin/a \nquorv-found:\n", 2);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, (FoundPrograms{"/usr/bin/a", std::nullopt}));
    // One answer for two names does not tell which name it belongs to, so the whole output is
    // refused.
    EXPECT_FALSE(program_lookup_parse("quorv-found:/usr/bin/a\n", 2).has_value());
}

} // namespace
} // namespace quorv::editor
