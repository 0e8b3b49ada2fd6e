/*
 * Checks the target grammar and the remote-form path functions through their public interface,
 * with plain strings and no connection or files. The grammar tests run tables of accepted and
 * refused texts, then the formatting of typed hosts. The path tests go from recognising and
 * splitting to building, joining, resolving and relating, and often read a built path back with
 * remote_path_split, so a failure in the split shows up in several of them.
 */
#include "quorv-backend/target.h"

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

namespace fs = std::filesystem;

TEST(RemoteTargetGrammar, AcceptsAndRefusesTargets)
{
    struct Case {
        std::string text;
        bool valid;
    };
    // 195 + 5 = 200 bytes, exactly the limit. With one more "0" the port 22220 is still in range,
    // so the length alone makes that row fail.
    std::string longest = std::string(195, 'h') + ":2222";
    for (const Case& c : {
             Case{"host", true},
             Case{"user@host:22", true},
             Case{"@host", true},
             Case{"a@b@c", true},
             Case{"user@[fe80::1%eth0]:2222", true},
             Case{"[::1]", true},
             Case{"[::1]:22", true},
             Case{"[::ffff:1.2.3.4]", true},
             Case{longest, true},
             Case{longest + "0", false},
             Case{"::1", false},
             Case{"[::1]:022", false},
             Case{"[::1]:+22", false},
             Case{"host:0", false},
             Case{"host:65536", false},
             Case{"host:", false},
             Case{"-host", false},
             Case{"ho st", false},
             Case{"hóst", false},
             Case{"a[::1]", false},
             Case{"[", false},
             Case{"[::1%]", false},
             Case{"", false},
         }) {
        // Adds the row's text to a failure message, since the rows share the same expectation
        // line.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_remote_target(c.text).has_value(), c.valid);
    }
    // Port and brackets leave the host argument, while the user and the zone stay.
    RemoteTarget zoned = *parse_remote_target("user@[fe80::1%eth0]:2222");
    EXPECT_EQ(remote_target_host(zoned), "user@fe80::1%eth0");
    EXPECT_EQ(remote_target_port(zoned), 2222);
    EXPECT_EQ(remote_target_port(*parse_remote_target("host")), std::nullopt);
}

TEST(RemoteTargetGrammar, FormatsTypedHosts)
{
    auto text = [](std::string_view host, std::optional<std::uint16_t> port) {
        auto target = format_remote_target(host, port);
        return target ? target->text() : std::string("<none>");
    };
    EXPECT_EQ(text("user@::1", std::nullopt), "user@[::1]");
    EXPECT_EQ(text("fe80::1%eth0", 2222), "[fe80::1%eth0]:2222");
    EXPECT_EQ(text("host", 22), "host:22");
    // The host text parses as a target by itself; it is refused because a port may not come in
    // through the host.
    EXPECT_EQ(text("host:22", std::nullopt), "<none>");
    EXPECT_EQ(text("host", 0), "<none>");
    EXPECT_EQ(text("[::1]", std::nullopt), "[::1]");
}

TEST(RemotePaths, RecogniseAndSplit)
{
    struct Case {
        std::string path;
        std::optional<std::string> host_path;
    };
    // The refused rows each break one condition: too few components, an empty target, a relative
    // path, a leading "-" and a byte that is not UTF-8. The others cover collapsing, a missing
    // host path and ".." beyond the root.
    for (const Case& c : {
             Case{"/dev/null", std::nullopt},
             Case{"/dev/null/quorv-remote:", std::nullopt},
             Case{"dev/null/quorv-remote:host/x", std::nullopt},
             Case{"/dev/null/quorv-remote:-bad/x", std::nullopt},
             Case{"/dev/null/quorv-remote:h\xFF/x", std::nullopt},
             Case{"/dev//null/./quorv-remote:host/x", "/x"},
             Case{"/dev/null/quorv-remote:host", "/"},
             Case{"/dev/null/quorv-remote:host/a/./b/../c/", "/a/c"},
             Case{"/dev/null/quorv-remote:host/../..", "/"},
             Case{"/dev/null/quorv-remote:box/a/./b/../c", "/a/c"},
         }) {
        SCOPED_TRACE(c.path);
        std::optional<RemoteSplit> split = remote_path_split(c.path);
        // Both functions must agree on what is remote, or a caller could pass the check and then
        // get no split.
        EXPECT_EQ(path_is_remote(c.path), c.host_path.has_value());
        ASSERT_EQ(split.has_value(), c.host_path.has_value());
        if (split) {
            EXPECT_EQ(split->host_path, *c.host_path);
        }
    }
    EXPECT_EQ(remote_path_target("/dev/null/quorv-remote:box/a")->text(), "box");
    EXPECT_EQ(ensure_local_path("/dev/null/quorv-remote:box/a").failure().kind<IoErrorKind>(),
              IoErrorKind::Unsupported);
    EXPECT_TRUE(ensure_local_path("/tmp/a").ok());
}

TEST(RemotePaths, BuildJoinResolveAndRelate)
{
    EXPECT_EQ(remote_path_build("host", "/"), "/dev/null/quorv-remote:host");
    EXPECT_EQ(remote_path_build("host", ""), "/dev/null/quorv-remote:host");
    EXPECT_EQ(remote_path_build("host", "a//b/./c/"), "/dev/null/quorv-remote:host/a/b/c");
    // The built path still holds "..", and the split resolves it to "/b".
    EXPECT_EQ(remote_path_split(remote_path_build("host", "/a/../b"))->host_path, "/b");

    fs::path home = remote_path_build("host", "/home");
    EXPECT_EQ(remote_path_split(path_join(home, "/etc"))->host_path, "/home/etc");
    EXPECT_EQ(path_join("/home", "/etc"), "/etc");
    EXPECT_EQ(path_join("/home", "x"), "/home/x");

    fs::path user = remote_path_build("host", "/home/u");
    // Dereferences both results unchecked, so it suits only a remote base such as `user`.
    auto resolved = [&user](std::string_view text) {
        return remote_path_split(*remote_path_resolve(user, text))->host_path;
    };
    EXPECT_EQ(resolved("../x"), "/home/x");
    EXPECT_EQ(resolved("/srv/./a"), "/srv/a");
    // Two components and four ".." steps: the last two find the list empty and stay at the root.
    EXPECT_EQ(resolved("../../../.."), "/");
    EXPECT_FALSE(remote_path_resolve("/home", "x").has_value());

    auto remote = [](std::string_view target, std::string_view path) {
        return remote_path_build(target, path);
    };
    EXPECT_EQ(path_relative_to("/a/b/c", "/a/b"), "c");
    EXPECT_EQ(path_relative_to("/a/b", "/a/b"), "");
    // The sibling shares the text prefix "/a/b" without lying below it. The remote pair further
    // down repeats this, because remote paths are compared by other code.
    EXPECT_EQ(path_relative_to("/a/bc", "/a/b"), std::nullopt);
    EXPECT_EQ(path_relative_to(remote("h", "/a/b/c"), remote("h", "/a/b")), "c");
    EXPECT_EQ(path_relative_to(remote("h", "/a"), remote("h", "/")), "a");
    EXPECT_EQ(path_relative_to(remote("h", "/a/bc"), remote("h", "/a/b")), std::nullopt);
    EXPECT_EQ(path_relative_to(remote("h", "/a"), remote("h:22", "/")), std::nullopt);
    EXPECT_EQ(path_relative_to(remote("h", "/a"), "/a"), std::nullopt);

    EXPECT_EQ(remote_path_label(remote("host:2222", "/srv/app")), "host:2222:/srv/app");
    EXPECT_EQ(remote_path_label("/srv/app"), std::nullopt);
    // The single invalid byte becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(path_text_on_host(remote("h", "/srv/\xFF")), "/srv/\xEF\xBF\xBD");
    EXPECT_EQ(path_text_on_host("/local"), "/local");
}

TEST(RemotePaths, DoubleSeparators)
{
    EXPECT_TRUE(path_has_double_separator("//server"));
    // The C++ literal stands for a backslash followed by "/", a mixed pair.
    EXPECT_TRUE(path_has_double_separator("\\/x"));
    EXPECT_FALSE(path_has_double_separator("/x"));
    EXPECT_FALSE(path_has_double_separator("/"));
}

} // namespace
} // namespace quorv::backend
