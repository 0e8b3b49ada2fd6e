/*
 * Checks the path conversions with tables of inputs and expected texts for each direction, then
 * with a there-and-back pass. A missing result is compared as a marker text, which lets accepted
 * and rejected inputs share one table. The reverse table runs twice, with slashes and with
 * backslashes.
 */
#include "quorv-backend/host_path.h"

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

// The marker cannot be mistaken for a conversion, since results start with a slash or a drive
// letter.
std::string text_of(const std::optional<std::string>& value)
{
    return value ? *value : std::string("<none>");
}

// Every slash of an input may as well be a backslash.
std::string with_backslashes(std::string text)
{
    for (char& c : text) {
        if (c == '/')
            c = '\\';
    }
    return text;
}

TEST(HostPathWindows, HostPathToWindows)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    // The rows pin edges: a share path needs both server and share, "UNC" is matched in upper case
    // only, dot pieces stay, and a lone 0xff byte is not valid UTF-8.
    for (const Case& c : {
             Case{"/c:/Users/x", "C:/Users/x"},
             Case{"/C:", "C:/"},
             Case{"/C:/", "C:/"},
             Case{"//C:", "C:/"},
             Case{"/C:/a//b/./..", "C:/a/b/./.."},
             Case{"/UNC/srv/share/d", "//srv/share/d"},
             Case{"/UNC/srv/share", "//srv/share"},
             Case{"/UNC/srv", "<none>"},
             Case{"/unc/srv/share", "<none>"},
             Case{"/C:x/y", "<none>"},
             Case{"/usr/bin", "<none>"},
             Case{"/", "<none>"},
             Case{"", "<none>"},
             Case{"C:/x", "<none>"},
             Case{"/C:/\xff", "<none>"},
         }) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(text_of(host_path_to_windows(c.input)), c.expected);
    }
}

TEST(HostPathWindows, WindowsPathToHost)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    for (const Case& c : {
             Case{"c:/Users/x", "/C:/Users/x"},
             Case{"C:/", "/C:"},
             Case{"C:/a//b/", "/C:/a/b"},
             Case{"//srv/share", "/UNC/srv/share"},
             Case{"//srv/share/d/f", "/UNC/srv/share/d/f"},
             Case{"//srv/share//d/f", "/UNC/srv/share/d/f"},
             Case{"C:", "<none>"},
             Case{"C", "<none>"},
             Case{"C:foo", "<none>"},
             Case{"//srv", "<none>"},
             Case{"///share/x", "<none>"},
             Case{"//srv//x", "<none>"},
             Case{"relative/path", "<none>"},
             Case{"/usr/bin", "<none>"},
             Case{"1:/x", "<none>"},
         }) {
        for (const std::string& input : {c.input, with_backslashes(c.input)}) {
            SCOPED_TRACE(input);
            EXPECT_EQ(text_of(windows_path_to_host(input)), c.expected);
        }
    }
}

TEST(HostPathWindows, RoundTripUppercasesAndCollapses)
{
    for (std::string_view host : {"/c:/Users//me/notes.txt", "/d:", "/UNC/srv/data//r.txt"}) {
        SCOPED_TRACE(host);
        std::optional<std::string> windows = host_path_to_windows(host);
        ASSERT_TRUE(windows);
        std::optional<std::string> back = windows_path_to_host(*windows);
        ASSERT_TRUE(back);
        std::optional<std::string> again = host_path_to_windows(*back);
        // The host text itself may change on the way, "/d:" coming back as "/D:", so the Windows
        // forms are compared instead.
        EXPECT_EQ(again, windows);
        EXPECT_EQ(back->find("//"), std::string::npos);
        // Shares have no drive letter at index 1. The other inputs must use a lower-case one,
        // since the sum maps 'd' to 'D' but would turn a capital into something else.
        if (host[1] != 'U') {
            EXPECT_EQ((*back)[1], static_cast<char>(host[1] - 'a' + 'A'));
        }
    }
}

} // namespace
} // namespace quorv::backend
