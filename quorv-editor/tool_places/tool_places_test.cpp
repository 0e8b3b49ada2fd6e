/*
 * Checks the stored answers, the executables index and the lookups for this machine, WSL and
 * remote hosts. The process tests put small shell scripts in a temporary folder in place of the
 * WSL launcher and the login shell. Those scripts append a line to a "calls" file on each run, so
 * the tests can count how often a process was started as well as compare the answers. The index is
 * also compared with a real shell on the programs of /usr/bin.
 */
#include "quorv-backend/testing/helpers.h"
#include "quorv-backend/testing/server_child.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/lsp/lsp_command_lookup.h"
#include "quorv-editor/lsp/lsp_command_shell.h"
#include "quorv-editor/tool_places/remote_env.h"
#include "quorv-editor/tool_places/tool_lookup.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

namespace fs = std::filesystem;
using quorv::testing::TempDir;

// Writes a shell script under the temporary folder and gives its owner all rights, since without
// the execute bit neither the index nor a process start would accept it. The name may contain
// folders, as in "bin/wsl.exe".
fs::path script(TempDir& dir, const std::string& name, const std::string& body)
{
    fs::path path = dir.write(name, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// A file that does not exist counts as 0 lines, so a script that was never run needs no special
// case.
std::size_t lines_in(const fs::path& file)
{
    std::ifstream in(file);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);)
        ++count;
    return count;
}

using backend::testing::ScopedEnv;

TEST(ToolPlaces, PlacesShareEntriesByTheirOwnRule)
{
    ToolPlaces places;
    ToolPlace wsl{ToolPlace::Kind::Wsl, "Ubuntu"};
    ToolPlace remote{ToolPlace::Kind::Remote, "me@Host"};
    tool_place_store(places, wsl, "prettier", {ToolPlaceResult::Kind::Pending, {}});
    // The other spelling meets the same entry, so Found replaces Pending and only the remote store
    // below adds a second entry.
    tool_place_store(places, {ToolPlace::Kind::Wsl, "ubuntu"}, "prettier",
                     {ToolPlaceResult::Kind::Found, "/usr/bin/prettier"});
    tool_place_store(places, remote, "prettier", {ToolPlaceResult::Kind::Missing, {}});
    ASSERT_EQ(places.entries.size(), 2u);
    EXPECT_EQ(places.entries[0].result.path, "/usr/bin/prettier");
    EXPECT_EQ(tool_place_find(places, {ToolPlace::Kind::Remote, "me@host"}, "prettier"),
              std::nullopt);
    EXPECT_EQ(tool_place_find(places, remote, "prettier"), 1u);
    EXPECT_EQ(tool_place_find(places, {ToolPlace::Kind::Local, "x"}, "prettier"), std::nullopt);

    ToolAvailability availability(shell_env_new(EnvVars{{"PATH", "/nonexistent"}}));
    availability.with_places([&](ToolPlaces& stored) { stored = places; });
    EXPECT_EQ(tool_installed(availability, wsl, "prettier"), ToolStatus::Installed);
    EXPECT_EQ(tool_installed(availability, remote, "prettier"), ToolStatus::Missing);
    // Nobody has stored an answer for this tool, which must not be taken for a missing program.
    EXPECT_EQ(tool_installed(availability, remote, "ruff"), ToolStatus::Undecided);
}

TEST(ToolPlaces, TheIndexAnswersForThisMachine)
{
    // An environment without variables has no index yet, so even "sh" stays undecided.
    ToolAvailability waiting(std::make_shared<ShellEnvironment>(std::nullopt));
    EXPECT_EQ(tool_installed(waiting, {}, "sh"), ToolStatus::Undecided);

    TempDir dir;
    // This file has the right name and its folder comes first in PATH, but it must be passed over
    // for the executable one in the second folder.
    dir.write("first/fmt", "not executable");
    script(dir, "second/fmt", "");
    script(dir, "unlisted/hidden", "");
    std::string first = (dir.path() / "first").string();
    std::string second = (dir.path() / "second").string();
    auto env = shell_env_new(EnvVars{{"PATH", first + ":" + second}});
    EXPECT_EQ(which_in_path_index(*env, "fmt").path, second + "/fmt");
    EXPECT_EQ(which_in_path_index(*env, "hidden").kind, IndexLookup::Kind::NotFound);
    // A folder that could not be listed is always looked at.
    PathIndex index = *env->path_index();
    // No name list stands for a folder that could not be listed. The index is shared as const, so
    // the test changes a copy and sets that as the new index.
    index.push_back(PathIndexEntry{(dir.path() / "unlisted").string(), std::nullopt});
    env->set_path_index(std::make_shared<const PathIndex>(std::move(index)));
    EXPECT_EQ(which_in_path_index(*env, "hidden").kind, IndexLookup::Kind::Found);
    ToolAvailability availability(env);
    EXPECT_EQ(tool_installed(availability, {}, "fmt"), ToolStatus::Installed);
    EXPECT_EQ(tool_installed(availability, {}, "absent"), ToolStatus::Missing);
}

// Asks a real shell and the index for the same names under the same PATH and expects equal paths.
// The expected values come from the shell, so the test does not depend on which programs the
// machine has.
TEST(ToolPlaces, TheIndexAgreesWithTheShell)
{
    std::string path = "/usr/local/bin:/usr/bin:/bin:/usr/sbin";
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be read ends the loop without a failure here; the count at the end of
    // the test catches it.
    for (fs::directory_iterator it("/usr/bin", error), end;
         !error && it != end && names.size() < 200; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.find_first_of(" '\"\\") == std::string::npos)
            names.push_back(name);
    }
    for (std::string absent : {"no-such-tool-a", "NO-SUCH-TOOL-B", "LS"})
        names.push_back(absent);
    LocalRun shell;
    shell.program = "/bin/sh";
    // The "sh" after the script becomes its $0, so the names start at $1 and none is swallowed.
    shell.args = {"-c", std::string(program_lookup_script), "sh"};
    shell.args.insert(shell.args.end(), names.begin(), names.end());
    shell.env = EnvVars{{"PATH", path}};
    backend::IoResult<std::string> answered = local_run_collect(shell);
    ASSERT_TRUE(answered.ok());
    std::optional<FoundPrograms> expected = program_lookup_parse(*answered, names.size());
    ASSERT_TRUE(expected);
    auto env = shell_env_new(EnvVars{{"PATH", path}});
    int compared = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::optional<std::string>& want = (*expected)[i];
        // Built-in commands answer with their bare name.
        if (want && !want->starts_with('/'))
            continue;
        IndexLookup got = which_in_path_index(*env, names[i]);
        EXPECT_EQ(got.kind == IndexLookup::Kind::Found ? std::optional(got.path) : std::nullopt,
                  want)
            << names[i];
        ++compared;
    }
    // Guards against a test that passes because nearly every name was skipped. With at most 203
    // names asked, more than 150 must really have been compared.
    EXPECT_GT(compared, 150);
}

TEST(ToolLookup, WslDistributionsUseTheirLoginPathAndWindowsProgramsDoNotCount)
{
    TempDir dir;
    fs::path calls = dir.path() / "calls";
    // A stand-in for the WSL launcher: the capture prints the distribution's variables, the
    // lookup answers per name.
    script(dir, "bin/wsl.exe",
           "printf '%s\\n' \"$*\" >> '" + calls.string() +
               "'\n"
               "case \"$*\" in\n"
               "*__QUORV_ENVIRONMENT__*) printf 'hello__QUORV_ENVIRONMENT__PATH=/wsl/bin\\0X=1\\0"
               "__QUORV_ENVIRONMENT__' ;;\n"
               "*broken*) printf 'quorv-found:/usr/bin/a\\n' ;;\n"
               "*) printf 'greeting\\nquorv-found:/mnt/c/npm/prettier\\n"
               "quorv-found:  /usr/bin/shfmt \\nquorv-found:\\n' ;;\n"
               "esac\n");
    // The script's folder leads the PATH of this process, while the availability below gets an
    // environment that does not name it.
    ScopedEnv path("PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin");
    ToolAvailability availability(shell_env_new(EnvVars{{"PATH", "/usr/bin"}}));
    std::vector<std::string> names = {"prettier", "shfmt", "ruff"};
    ToolPlace place{ToolPlace::Kind::Wsl, "Debian-Lookup"};
    std::optional<ToolLookup> found = tool_lookup_at_place(availability, place, names);
    ASSERT_TRUE(found);
    // The three answers in order: the /mnt path is a Windows program and counts as none, the
    // padded path is trimmed to "/usr/bin/shfmt", and the empty answer is none.
    EXPECT_EQ(*found, (ToolLookup{std::nullopt, "/usr/bin/shfmt", std::nullopt}));
    EXPECT_EQ(tool_installed(availability, {ToolPlace::Kind::Wsl, "debian-lookup"}, "shfmt"),
              ToolStatus::Installed);
    EXPECT_EQ(tool_installed(availability, place, "prettier"), ToolStatus::Missing);
    ASSERT_TRUE(tool_lookup_at_place(availability, place, names));
    // Two lookups make three calls: one capture and one lookup the first time, then only a lookup
    // the second time.
    EXPECT_EQ(lines_in(calls), 3u) << "the distribution's PATH is captured once";
    std::ifstream in(calls);
    std::string capture, lookup;
    std::getline(in, capture);
    std::getline(in, lookup);
    // The lookup must run under the PATH the capture printed, not under the one of this process.
    EXPECT_NE(lookup.find("env PATH=/wsl/bin sh -c"), std::string::npos) << lookup;

    ToolPlace broken{ToolPlace::Kind::Wsl, "broken"};
    // One answer line for three names fails the lookup as a whole. Nothing may be stored then, or
    // "prettier" would be reported as missing because of a broken run.
    EXPECT_FALSE(tool_lookup_at_place(availability, broken, names));
    EXPECT_EQ(tool_installed(availability, broken, "prettier"), ToolStatus::Undecided);
}

TEST(ToolLookup, ThisMachineRemembersWhatItDidNotFind)
{
    ToolAvailability availability(shell_env_new(EnvVars{{"PATH", "/usr/bin:/bin"}}));
    std::vector<std::string> names = {"sh", "no-such-tool-here"};
    std::optional<ToolLookup> found =
        tool_lookup_at_place(availability, ToolPlace{}, std::span<const std::string>(names));
    ASSERT_TRUE(found);
    ASSERT_TRUE((*found)[0]);
    EXPECT_FALSE((*found)[1]);
    // Only the name that was not found is remembered. Local answers stay out of the stored places,
    // because the index answers for this machine.
    EXPECT_EQ(availability.with_local_missing([](auto& missing) { return missing.size(); }), 1u);
    EXPECT_TRUE(
        availability.with_places([](ToolPlaces& places) { return places.entries.empty(); }));
}

TEST(RemoteEnv, TheLoginPathIsReadAfterABannerAndAskedOncePerHost)
{
    EXPECT_EQ(remote_login_path_parse("banner without end\nquorv-path:/a:/b\n"), "/a:/b");
    // The first marker line decides: it is empty, so there is no answer and "/late" is not used.
    EXPECT_EQ(remote_login_path_parse("\r\nquorv-path:\nquorv-path:/late\n"), std::nullopt);
    EXPECT_EQ(remote_login_path_parse("short\n"), std::nullopt);

    TempDir dir;
    fs::path calls = dir.path() / "calls";
    // Notes the call, prints a banner without a line break and then becomes the real shell with
    // the same arguments, so the marker has to be found behind foreign text.
    fs::path shell =
        script(dir, "shell",
               "echo x >> '" + calls.string() + "'\nprintf 'welcome'\nexec /bin/sh \"$@\"\n");
    // Both variables are set before the server is started, since a child process inherits the
    // environment as it is at that moment.
    ScopedEnv shell_var("SHELL", shell.string());
    ScopedEnv home_var("HOME", dir.path().string());
    dir.write(".profile", "PATH=/login/bin:$PATH\nexport PATH\n");
    auto server = backend::testing::ServerConnection::start("loginpathhost");
    ASSERT_TRUE(server.ok()) << server.failure().debug_string();
    fs::path somewhere = (*server)->remote(dir.path());
    std::optional<std::string> path = remote_login_path(somewhere);
    ASSERT_TRUE(path);
    // Only the front is compared: the profile puts its folder before whatever PATH the machine
    // had.
    EXPECT_TRUE(path->starts_with("/login/bin:")) << *path;
    EXPECT_EQ(remote_login_path(somewhere), path);
    // One line in the file shows that the second question was answered without starting the shell
    // again.
    EXPECT_EQ(lines_in(calls), 1u);
    EXPECT_EQ(remote_home_dir(somewhere), (*server)->remote(dir.path()));

    std::vector<std::string> names = {"sh", "no-such-tool-here"};
    // The local environment is empty, so a path for "sh" can only come from the host.
    ToolAvailability availability(shell_env_new(EnvVars{}));
    ToolPlace place{ToolPlace::Kind::Remote, (*server)->target().text()};
    std::optional<ToolLookup> found = tool_lookup_at_place(availability, place, names);
    ASSERT_TRUE(found);
    EXPECT_TRUE((*found)[0] && (*found)[0]->ends_with("/sh"));
    EXPECT_FALSE((*found)[1]);
    EXPECT_EQ(tool_installed(availability, place, "no-such-tool-here"), ToolStatus::Missing);
    EXPECT_EQ(remote_home_dir(dir.path()), std::nullopt) << "a local path";
}

// A home folder that is not absolute cannot name a place on the host, so the answer must be none
// rather than the relative text.
TEST(RemoteEnv, ARelativeHomeIsNoAnswer)
{
    TempDir dir;
    ScopedEnv home_var("HOME", "relative/home");
    auto server = backend::testing::ServerConnection::start("relativehomehost");
    ASSERT_TRUE(server.ok()) << server.failure().debug_string();
    fs::path somewhere = (*server)->remote(dir.path());
    EXPECT_EQ(remote_home_dir(somewhere), std::nullopt);
}

} // namespace
} // namespace quorv::editor
