#include "quorv-backend/remote/ssh.h"

#include "quorv-backend/remote/connection.h"
#include "quorv-backend/remote/deploy/deploy.h"
#include "quorv-backend/testing/helpers.h"
#include "quorv-core/testing/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

using quorv::testing::TempDir;
namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// The text must parse, because the result is dereferenced without a check.
RemoteTarget target(std::string_view text)
{
    return *parse_remote_target(text);
}

using backend::testing::ScopedEnv;

// A HOME below /tmp whose ".ssh" folder path is exactly `length` bytes long.
fs::path home_of_length(std::size_t length)
{
    // The template is 14 bytes long, and the 1 and the 5 below stand for the slash and "/.ssh".
    // For a length of 41 that leaves 21 letters: 14 + 1 + 21 + 5 = 41.
    std::string base = "/tmp/qh-XXXXXX";
    EXPECT_TRUE(::mkdtemp(base.data()));
    std::string home = base + "/" + std::string(length - base.size() - 1 - 5, 'h');
    // The explicit mode below makes the folder private whatever the umask is, as ssh_control_path
    // demands.
    fs::create_directories(fs::path(home) / ".ssh");
    ::chmod((fs::path(home) / ".ssh").c_str(), 0700);
    return home;
}

TEST(SshCommandLine, OptionsInOrder)
{
    // With no flag set, the three fixed words remain, so every other word in this test comes from
    // a flag, the identity file or the port.
    SshOptionFlags none;
    EXPECT_EQ(ssh_command_args(target("host"), none).args,
              (Words{"-T", "-o", "RemoteCommand=none"}));
    EXPECT_EQ(ssh_command_args(target("host"), none).program, "ssh");

    // The key is the whole target text with user and port, so the lookup has to use the same
    // spelling.
    remote_identity_file_set("me@host:2222", "/keys/id");
    SshOptionFlags some{.batch_mode = true, .keep_alive = true, .connect_timeout = true};
    EXPECT_EQ(ssh_command_args(target("me@host:2222"), some).args,
              (Words{"-T", "-o", "RemoteCommand=none", "-o", "BatchMode=yes", "-o",
                     "ServerAliveInterval=60", "-o", "ConnectTimeout=15", "-i", "/keys/id", "-p",
                     "2222"}));
    // The entry would otherwise outlive this test; the next check shows that "-i" is gone while
    // "-p" stays.
    remote_identity_file_set("me@host:2222", "");
    EXPECT_EQ(ssh_command_args(target("me@host:2222"), none).args,
              (Words{"-T", "-o", "RemoteCommand=none", "-p", "2222"}));
}

TEST(SshCommandLine, ControlMasterNeedsAShortPrivateFolder)
{
    SshOptionFlags master{.control_master = true};
    // One byte over the limit of 40, while the second folder below sits exactly on it, so the pair
    // pins the comparison.
    fs::path too_long = home_of_length(41);
    {
        ScopedEnv home("HOME", too_long.string());
        EXPECT_EQ(ssh_control_path(), std::nullopt);
        // Three words are the fixed ones: without a usable socket path the master options are
        // dropped and the target is not recorded, hence no reuse options either.
        EXPECT_EQ(ssh_command_args(target("long-home"), master).args.size(), 3u);
        EXPECT_EQ(ssh_control_reuse_args("long-home"), std::nullopt);
    }
    fs::path fits = home_of_length(40);
    ScopedEnv home("HOME", fits.string());
    std::string expected = (fits / ".ssh").string() + "/quorv-%C";
    EXPECT_EQ(ssh_control_path(), expected);
    // The folder is good here, yet nothing is reused, because no command with master options was
    // built for this host so far. The loop below does that.
    EXPECT_EQ(ssh_control_reuse_args("master-host"), std::nullopt);
    // Building the command again for a recorded target must not change its words.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(ssh_command_args(target("master-host"), master).args,
                  (Words{"-T", "-o", "RemoteCommand=none", "-o", "ControlMaster=auto", "-o",
                         "ControlPersist=no", "-o", "ControlPath=" + expected}));
    }
    EXPECT_EQ(ssh_control_reuse_args("master-host"),
              (Words{"-o", "ControlMaster=no", "-o", "ControlPath=" + expected}));

    // A folder that others may write to could hold someone else's master.
    ::chmod((fits / ".ssh").c_str(), 0777);
    EXPECT_EQ(ssh_control_path(), std::nullopt);
    ::chmod((fits / ".ssh").c_str(), 0700);
    // The parent is the folder made by mkdtemp, so this removes the whole tree.
    fs::remove_all(fits.parent_path());
    fs::remove_all(too_long.parent_path());
}

TEST(SshCommandLine, PercentInHomeIsDoubled)
{
    std::string base = "/tmp/q%-XXXXXX";
    ASSERT_TRUE(::mkdtemp(base.data()));
    fs::create_directories(fs::path(base) / ".ssh");
    ::chmod((fs::path(base) / ".ssh").c_str(), 0700);
    ScopedEnv home("HOME", base);
    std::string doubled = base;
    // Index 6 is the percent sign after "/tmp/q". ssh expands percent tokens in ControlPath, so a
    // literal one is doubled, while the "%C" at the end has to stay a token.
    doubled.replace(6, 1, "%%");
    EXPECT_EQ(ssh_control_path(), doubled + "/.ssh/quorv-%C");
    fs::remove_all(base);
}

TEST(SshConfigLookup, ValuesAndFlags)
{
    // Mixes line ends and letter case: the carriage return must not end up in a value, and a value
    // runs to the end of its line, inner spaces included.
    std::string output = "user me\r\n"
                         "ServerAliveInterval 0\r\n"
                         "connecttimeout none\n"
                         "controlmaster false\n"
                         "noSpaceLine\n"
                         "identityfile ~/.ssh/id with space\n";
    EXPECT_EQ(ssh_g_value(output, "serveraliveinterval"), "0");
    EXPECT_EQ(ssh_g_value(output, "IDENTITYFILE"), "~/.ssh/id with space");
    // A line without a space has no value, and "control" must not match as a mere prefix of
    // "controlmaster".
    EXPECT_EQ(ssh_g_value(output, "nospaceline"), std::nullopt);
    EXPECT_EQ(ssh_g_value(output, "control"), std::nullopt);

    // ssh itself replaced by a script that prints a configuration, or hangs.
    TempDir dir;
    // The script accepts only "-p 2222 -G" in that order and fails otherwise. For a host other
    // than "host" it hangs, and exec turns the shell itself into the sleep, so there is just one
    // process to end.
    fs::path ssh =
        dir.write("ssh", "#!/bin/sh\n"
                         "[ \"$1\" = -p ] && [ \"$2\" = 2222 ] && [ \"$3\" = -G ] || exit 1\n"
                         "[ \"$4\" = host ] || exec sleep 30\n"
                         "printf 'serveraliveinterval 30\\nconnecttimeout -1\\n"
                         "controlmaster false\\ncontrolpath /tmp/sock\\n'\n");
    ::chmod(ssh.c_str(), 0755);
    ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");
    // An interval of 30 is the user's own, so keep_alive stays off. A time-out of -1 counts as
    // unset and leaves the option to the program. The control path alone is enough to keep
    // control_master off, although controlmaster is false.
    EXPECT_EQ(ssh_config_lookup(target("host:2222")), (SshOptionFlags{.connect_timeout = true}));
    // This host makes the script sleep, so the 200 ms limit ends the lookup. The next call has no
    // port, which makes the script exit with 1; both give all flags false.
    EXPECT_EQ(ssh_config_lookup(target("other:2222"), std::chrono::milliseconds(200)),
              SshOptionFlags{});
    EXPECT_EQ(ssh_config_lookup(target("host")), SshOptionFlags{});
}

TEST(SshLocalPorts, PicksTheFreePortOrAnother)
{
    auto free = pick_local_port(0);
    ASSERT_TRUE(free.ok());
    // Asking for the port just found succeeds only if the first call did not keep it bound.
    auto same = pick_local_port(*free);
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(*same, *free);

    auto empty = spawn_stream_tail_reader(-1);
    EXPECT_EQ(empty->snapshot(), "");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    auto tail = spawn_stream_tail_reader(ends[0]);
    // 5003 bytes in total: the tail drops the first 907 and keeps 4093 letters and "end", 4096
    // bytes.
    std::string big(5000, 'a');
    big += "end";
    ASSERT_EQ(::write(ends[1], big.data(), big.size()), static_cast<ssize_t>(big.size()));
    ::close(ends[1]);
    // The write end is closed first, since the reader thread finishes only at the end of the
    // stream. The read end belongs to that thread and is not closed here.
    remote_wait_shutdowns();
    EXPECT_EQ(tail->snapshot().size(), 4096u);
    EXPECT_TRUE(tail->snapshot().ends_with("aend"));
}

ServerBuild build(std::string system, std::string digest, std::uint64_t size)
{
    return ServerBuild{std::move(system), std::move(digest), nullptr, size};
}

TEST(DeployCommandLine, WordsAndRefusals)
{
    // The empty folder stays in the list as an empty word, because the script takes its first
    // argument as the folder and the rest as groups of name, digest and size.
    auto words = remote_deploy_command(
        "", {build("Linux-x86_64", "ab12", 10), build("Windows-aarch64", "ff", 7)});
    ASSERT_TRUE(words.ok());
    EXPECT_EQ(*words, (Words{"sh", "-s", "--", "", "Linux-x86_64", "ab12", "10", "Windows-aarch64",
                             "ff", "7"}));
    auto empty = remote_deploy_command("~/tools/q+1.x", {});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, (Words{"sh", "-s", "--", "~/tools/q+1.x"}));

    struct Case {
        std::string folder;
        ServerBuild build;
        std::string error;
    };
    // Each row has one bad field, so the message tells which check refused it. A leading dash
    // could be read as an option, and a system name needs text on both sides of its dash.
    for (const Case& c : {
             Case{"a\tb", build("Linux-x86_64", "ab", 1),
                  "server directory has unsupported characters"},
             Case{"a\\b", build("Linux-x86_64", "ab", 1),
                  "server directory has unsupported characters"},
             Case{"a\u0085", build("Linux-x86_64", "ab", 1),
                  "server directory has unsupported characters"},
             Case{"it's", build("Linux-x86_64", "ab", 1),
                  "server directory has unsupported characters"},
             Case{"$HOME", build("Linux-x86_64", "ab", 1),
                  "server directory has unsupported characters"},
             Case{"a b", build("Linux-x86_64", "ab", 1),
                  "server directory has unsupported characters"},
             Case{"-rf", build("Linux-x86_64", "ab", 1),
                  "server directory has unsupported characters"},
             Case{"--help/x", build("Linux-x86_64", "ab", 1),
                  "server directory has unsupported characters"},
             Case{"", build("Linux x86_64", "ab", 1), "system name has unsupported characters"},
             Case{"", build("Linux", "ab", 1), "system name has unsupported characters"},
             Case{"", build("Linux-x86_64;rm", "ab", 1), "system name has unsupported characters"},
             Case{"", build("-x86_64", "ab", 1), "system name has unsupported characters"},
             Case{"", build("Linux-x86_64", "AB", 1), "digest is not lowercase hexadecimal"},
             Case{"", build("Linux-x86_64", "", 1), "digest is not lowercase hexadecimal"},
         }) {
        SCOPED_TRACE(c.folder + " " + c.build.system + " " + c.build.digest);
        auto refused = remote_deploy_command(c.folder, {c.build});
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.failure(), IoError(IoErrorKind::InvalidInput, c.error));
    }
}

TEST(DeployCommandLine, ProbeAndPowerShellLines)
{
    ProcessCommand ssh;
    ssh.args = {"-T"};
    // In a POSIX shell the semicolon ends the echo and sh runs next; cmd fills in %OS% and echoes
    // the rest as text. Only the words after "--" are quoted, which keeps the login shell from
    // expanding the tilde.
    remote_deploy_probe_args(ssh, "me@host", {"sh", "-s", "--", "~/x", "Linux-x86_64", "ab", "9"});
    EXPECT_EQ(ssh.args, (Words{"-T", "me@host", "--", "echo", "quorv:os=%OS%", "quorv:ps;", "sh",
                               "-s", "--", "'~/x'", "'Linux-x86_64'", "'ab'", "'9'"}));
    // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped
    // quote added, and the text reopened.
    EXPECT_EQ(posix_quote("it's"), "'it'\\''s'");

    std::vector<ServerBuild> builds{build("Linux-x86_64", "aa", 1),
                                    build("Windows-x86_64", "bb", 2),
                                    build("Windows-aarch64", "cc", 3)};
    // The Linux build is left out. In PowerShell a quote inside single quotes is doubled, as the
    // next check shows.
    EXPECT_EQ(windows_build_entries(builds),
              (Words{"'Windows-x86_64'=@('bb',2)", "'Windows-aarch64'=@('cc',3)"}));
    EXPECT_EQ(windows_build_entries({build("Windows-it's", "d'd", 4)}),
              (Words{"'Windows-it''s'=@('d''d',4)"}));
    std::string script = deploy_powershell_script(builds);
    EXPECT_NE(
        script.find("$programs = @{ 'Windows-x86_64'=@('bb',2);'Windows-aarch64'=@('cc',3) }"),
        std::string::npos);
    EXPECT_NE(script.find("$d = (Join-Path $HOME '.quorv-server')"), std::string::npos);

    ProcessCommand powershell;
    remote_deploy_powershell_args(powershell, "host", builds);
    // Eleven fixed words and the script. PowerShell expects it as base64 of UTF-16LE, which also
    // spares it from quoting by the shells in between.
    ASSERT_EQ(powershell.args.size(), 12u);
    EXPECT_EQ(Words(powershell.args.begin(), powershell.args.end() - 1),
              (Words{"host", "--", "powershell", "-NoLogo", "-NoProfile", "-NonInteractive",
                     "-InputFormat", "None", "-ExecutionPolicy", "Bypass", "-EncodedCommand"}));
    EXPECT_EQ(powershell.args.back(), base64_encode(utf16le_bytes(script)));

    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("f"), "Zg==");
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
    // The emoji lies above U+FFFF and becomes the pair D83D DE00, low byte first. The length of 8
    // is given because the text contains zero bytes.
    EXPECT_EQ(utf16le_bytes("a\u00e9\U0001F600"), std::string("a\0\xe9\0\x3d\xd8\x00\xde", 8));

    std::string posix = deploy_posix_script();
    // The script is a single line that drops the folder with shift, and its final exec lets the
    // program take over the shell's process and standard input.
    EXPECT_EQ(posix.find('\n'), std::string::npos);
    EXPECT_TRUE(posix.starts_with("dir=\"$1\"; shift;"));
    EXPECT_TRUE(posix.ends_with("exec \"$bin\""));
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
} // namespace quorv::backend
