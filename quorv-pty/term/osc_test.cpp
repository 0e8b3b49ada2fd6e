/*
 * Feeds raw escape bytes to a Terminal and checks what the operating-system commands leave behind:
 * fields, queued events and reply bytes. Commands that are fed pass through the parser first, so
 * its parameter splitting and its dropping of control bytes are exercised too, while link
 * interning and Base64 decoding are also called directly. Expected values are spelled out byte for
 * byte, including the terminator of each reply.
 */
#include "quorv-pty/term/osc.h"

#include "quorv-pty/term/terminal.h"
#include "quorv-pty/testing/term_text.h"

#include <gtest/gtest.h>

namespace quorv::pty {
namespace {

using testing::fed;
using testing::take_reply;

// Copies the events of type T in queue order and leaves the queue untouched, so one terminal can
// be asked about several types in turn.
template <class T>
std::vector<T> events_of(const Terminal& t)
{
    std::vector<T> out;
    for (const auto& e : t.events) {
        if (const auto* v = std::get_if<T>(&e)) {
            out.push_back(*v);
        }
    }
    return out;
}

EditorColours sample_colours()
{
    EditorColours c;
    // Channels differ within the background and the cursor, so a reply with swapped channels can't
    // match.
    c.palette[1] = {0xcd, 0x00, 0x00};
    c.palette[2] = {0x00, 0xcd, 0x00};
    c.foreground = {0xff, 0xff, 0xff};
    c.background = {0x10, 0x20, 0x30};
    c.cursor = {0xaa, 0xbb, 0xcc};
    return c;
}

TEST(Osc, TitlesKeepSemicolonsAreCutAndCoalesce)
{
    // Both titles arrive before the events are read, so a single TitleChanged remains and carries
    // the later one.
    auto t = fed(10, 2, "\x1b]2;a;b\x07\x1b]0;second\x1b\\");
    EXPECT_EQ(t.title, "second");
    const auto titles = events_of<TitleChanged>(t);
    ASSERT_EQ(titles.size(), 1U);
    EXPECT_EQ(titles[0].title, "second");

    auto semi = fed(10, 2, "\x1b]2;a;b\x07");
    EXPECT_EQ(semi.title, "a;b");
    auto long_title = fed(10, 2, "\x1b]2;" + std::string(2000, 'x') + "\x07");
    EXPECT_EQ(long_title.title.size(), 1024U);
}

TEST(Osc, TitleStackHoldsSixteen)
{
    std::string input;
    // Eighteen pushes, t0 to t17, go into sixteen places: the two oldest fall out, leaving t2 at
    // the front and t17 on top.
    for (int i = 0; i < 18; ++i) {
        input += "\x1b]2;t" + std::to_string(i) + "\x07\x1b[22t";
    }
    auto t = fed(10, 2, input);
    EXPECT_EQ(t.title_stack.size(), 16U);
    EXPECT_EQ(t.title_stack.front(), "t2");
    term_feed_bytes(t, "\x1b]2;other\x07\x1b[23t");
    EXPECT_EQ(t.title, "t17");
    // The pop above took the stack from 16 to 15; this pair with a second parameter of 1 must
    // leave it there.
    term_feed_bytes(t, "\x1b[22;1t\x1b[23;1t");
    EXPECT_EQ(t.title_stack.size(), 15U);
    auto empty = fed(10, 2, "\x1b]2;x\x07\x1b[23t");
    EXPECT_EQ(empty.title, "x");
}

TEST(Osc, ColourQueriesAnswerOnlyWithEditorColours)
{
    // Without editor_colours a query stays unanswered; no default colour is reported.
    auto none = fed(10, 2, "\x1b]11;?\x07\x1b]4;1;?\x07\x1b[?996n");
    EXPECT_EQ(take_reply(none), "");

    auto t = term_new(10, 2, 0);
    t.editor_colours = sample_colours();
    struct Case {
        const char* input;
        const char* reply;
    };
    // Each byte is doubled to 16 bits (0xcd becomes cdcd) and the reply ends the way its query
    // did, with BEL or ESC backslash. A bad index or a request to set a colour gets no reply. In
    // the xterm palette 196 is 16 + 5*36, full red, and 232 is the first grey, level 8.
    const Case cases[] = {
        {"\x1b]4;1;?;2;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07\x1b]4;2;rgb:0000/cdcd/0000\x07"},
        {"\x1b]4;300;?\x07\x1b]4;x;?\x07\x1b]4;1;#ff0000\x07", ""},
        {"\x1b]4;196;?\x1b\\", "\x1b]4;196;rgb:ffff/0000/0000\x1b\\"},
        {"\x1b]4;+232;?\x07", "\x1b]4;232;rgb:0808/0808/0808\x07"},
        {"\x1b]11;?\x07", "\x1b]11;rgb:1010/2020/3030\x07"},
        {"\x1b]11;?\x1b\\", "\x1b]11;rgb:1010/2020/3030\x1b\\"},
        {"\x1b]10;?\x07\x1b]12;?\x07",
         "\x1b]10;rgb:ffff/ffff/ffff\x07\x1b]12;rgb:aaaa/bbbb/cccc\x07"},
        {"\x1b[?996n", "\x1b[?997;1n"},
    };
    // One terminal serves all cases, so take_reply has to empty the reply or a later case would
    // see earlier bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        term_feed_bytes(t, c.input);
        EXPECT_EQ(take_reply(t), c.reply);
    }
}

TEST(Osc, WorkingDirectoryIsDecodedAndChecked)
{
    struct Case {
        const char* url;
        const char* path; // nullptr: nothing changes
    };
    // Checks apply after percent-decoding: %1b, %7f and %c2%9b (U+009B) turn into control
    // characters and reject the whole path. The semicolon case needs the split parameters joined
    // again.
    const Case cases[] = {
        {"file://h/srv/a%20b", "/srv/a b"},
        {"file://host/tmp/a%20b", "/tmp/a b"},
        {"file:///x;y", "/x;y"},
        {"file:/tmp", nullptr},
        {"file://hostonly", nullptr},
        {"file://h/srv/%1b[31m", nullptr},
        {"file://h/srv/%c2%9b", nullptr},
        {"file://h/a%7f", nullptr},
        {"file://h/%e4%b8%ad", "/\u4E2D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto t = fed(10, 2, std::string("\x1b]7;") + c.url + "\x07");
        const auto dirs = events_of<DirectoryChanged>(t);
        if (c.path == nullptr) {
            EXPECT_TRUE(dirs.empty());
            EXPECT_EQ(t.working_directory, "");
        } else {
            ASSERT_EQ(dirs.size(), 1U);
            EXPECT_EQ(dirs[0].path, c.path);
            EXPECT_EQ(t.working_directory, c.path);
        }
    }
}

TEST(Osc, HyperlinksGetStableIdsWithinTheBudget)
{
    auto t = fed(20, 2, "\x1b]8;;http://a\x07link\x1b]8;;\x07 plain \x1b]8;id=x;http://a\x07z");
    const auto& row = t.screen().rows[0];
    // `extra` counts from 1 and 0 means none, hence the subtraction. The text puts "link" in cells
    // 0 to 3, "plain" from cell 5 and "z" in cell 11.
    EXPECT_EQ(row.extras.at(row.cells[0].extra - 1U).link, 1);
    EXPECT_EQ(row.cells[5].extra, 0);
    EXPECT_EQ(row.extras.at(row.cells[11].extra - 1U).link, 1);
    EXPECT_EQ(events_of<LinkDefined>(t).size(), 1U);

    auto big = term_new(10, 2, 0);
    EXPECT_EQ(term_link_intern(big, std::string(2049, 'u')), 0);
    // 2048 links of 2048 bytes fill the 4 MiB budget exactly; nothing new fits after them.
    const std::string stem(2044, 'u');
    std::uint16_t last = 0;
    for (int i = 0; i < 2048; ++i) {
        // Numbers 1000 to 3047 all have four digits, so every URI is 2044 + 4 bytes long.
        last = term_link_intern(big, stem + std::to_string(1000 + i));
    }
    EXPECT_EQ(last, 2048);
    EXPECT_EQ(term_link_intern(big, "w"), 0);
    // A known URI is still found when the budget is spent, and id 1 shows that the oversized URI
    // above used none up.
    EXPECT_EQ(term_link_intern(big, stem + "1000"), 1);
}

TEST(Osc, HyperlinkIdsStopAtTheLimit)
{
    auto t = term_new(10, 2, 0);
    // These URIs total only 316564 bytes, far below the 4 MiB budget, so it is the id count that
    // runs out here.
    for (int i = 1; i <= 65534; ++i) {
        ASSERT_EQ(term_link_intern(t, std::to_string(i)), i);
    }
    EXPECT_EQ(term_link_intern(t, "one more"), 0);
    EXPECT_EQ(term_link_intern(t, "1"), 1);
}

TEST(Osc, NotificationsAndClipboard)
{
    auto t = fed(10, 2,
                 "\x1b]9;4;1;50\x07\x1b]9;hello\x07\x1b]777;notify;T;b;c\x07\x1b]777;other;x\x07"
                 "\x1b]52;c;?\x07\x1b]52;c;!!!\x07\x1b]52;c;\x07\x1b]52;c;aGk=\n\x07"
                 "\x1b]52;c;/w==\x07");
    // The 9;4 string and the unknown 777 command queue no notification.
    const auto notes = events_of<Notification>(t);
    ASSERT_EQ(notes.size(), 2U);
    EXPECT_EQ(notes[0].title, "");
    EXPECT_EQ(notes[0].body, "hello");
    EXPECT_EQ(notes[1].title, "T");
    EXPECT_EQ(notes[1].body, "b;c");
    // The query and "!!!" give no event, while an empty payload gives an empty write. The parser
    // already drops the newline after "aGk=", so the decoder's own skipping is checked by the
    // direct call below.
    const auto clips = events_of<ClipboardWrite>(t);
    ASSERT_EQ(clips.size(), 2U); // "/w==" decodes to 0xff, which is not UTF-8
    EXPECT_EQ(clips[0].text, "");
    EXPECT_EQ(clips[1].text, "hi");
    EXPECT_EQ(base64_decode_lenient("aG k\r\n="), "hi");
}

TEST(Osc, StatusQueryIsAnsweredAndUpdatesReachTheHook)
{
    struct Recorder : ShellIntegration {
        std::vector<std::string> seen;
        void mark(Terminal&, std::span<const std::string_view> params) override
        {
            seen.push_back("mark " + std::string(params[1]));
        }
        void open_request(Terminal&, std::span<const std::string_view> params) override
        {
            seen.push_back("open " + std::string(params[2]));
        }
        void status(Terminal&, std::string_view text) override
        {
            seen.push_back("status " + std::string(text));
        }
    } recorder;
    // Declared after the recorder, so the terminal is destroyed first and its pointer never
    // outlives the hook.
    auto t = term_new(10, 2, 0);
    t.integration = &recorder;
    term_feed_bytes(t, "\x1b]7501; ? \x07\x1b]7501;set:a;b\x1b\\\x1b]133;A\x07"
                       "\x1b]777;quorv-open;/x\x07");
    // Spaces around "?" don't matter, and the query is answered without reaching the hook.
    EXPECT_EQ(take_reply(t), "\x1b]7501;?:states=idle,working,done,blocked,error:kinds="
                             "permission,question,auth\x07");
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"status set:a;b", "mark A", "open /x"}));
}

TEST(Osc, KeepsSixteenParameters)
{
    std::string input = "\x1b]777;notify;t";
    for (int i = 0; i < 17; ++i) {
        input += ";" + std::to_string(i);
    }
    auto t = fed(10, 2, input + "\x07");
    const auto notes = events_of<Notification>(t);
    ASSERT_EQ(notes.size(), 1U);
    // "777", "notify" and "t" take three of the sixteen places, leaving thirteen for 0 to 12.
    EXPECT_EQ(notes[0].body, "0;1;2;3;4;5;6;7;8;9;10;11;12");
}

} // namespace
} // namespace quorv::pty
