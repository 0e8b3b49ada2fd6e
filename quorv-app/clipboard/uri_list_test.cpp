/*
 * Checks which URIs yield a local path and how a whole list is split. A table runs single URIs
 * through file_uri_local_path, with none expected for refused ones; the list test mixes line
 * endings, comments and foreign URIs.
 */
#include "quorv-app/clipboard/uri_list.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

struct UriCase {
    const char* uri;
    // The decoded path, or none when the URI must be refused.
    std::optional<std::string> path;
};

TEST(UriList, OnlyFileUrisOfThisMachineGiveLocalPaths)
{
    const std::vector<UriCase> cases{
        {"file:///home/a/b.txt", "/home/a/b.txt"},
        {"file://localhost/home/a", "/home/a"},
        {"FILE://LocalHost/x", "/x"},
        {"file:/home/a", "/home/a"},
        {"file:///a%20b/%C3%A9", "/a b/\xC3\xA9"},
        {"file:///a/b?query#frag", "/a/b"},
        // Another machine's path must never be read as a local one.
        {"file://otherhost/etc/passwd", std::nullopt},
        {"file://localhost.evil/x", std::nullopt},
        {"file://localhost:80/x", std::nullopt},
        {"file:////server/share", std::nullopt},
        {"file://", std::nullopt},
        {"file://localhost", std::nullopt},
        {"file:relative/path", std::nullopt},
        {"http://localhost/x", std::nullopt},
        {"/plain/path", std::nullopt},
        {"file:///a%2", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///a%00b", std::nullopt},
    };
    for (const UriCase& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(file_uri_local_path(c.uri), c.path);
    }
}

TEST(UriList, ListLinesKeepOrderAndSkipCommentsBlanksAndForeignUris)
{
    // Covers CRLF and a bare LF, spaces around a URI, and a last line without an ending. The web
    // address and the path on another host drop out, while the order of the others stays.
    EXPECT_EQ(uri_list_local_paths("# copied\r\nfile:///one\r\n\r\n  file:///two  \r\n"
                                   "https://example.org/x\r\nfile://far/three\nfile:///four"),
              (std::vector<std::string>{"/one", "/two", "/four"}));
    EXPECT_TRUE(uri_list_local_paths("").empty());
    // A list without a usable line gives an empty result, not an error.
    EXPECT_TRUE(uri_list_local_paths("\r\n#only a comment\r\n").empty());
}

} // namespace
} // namespace quorv::app
