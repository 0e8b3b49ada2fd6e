/*
 * Tests the path of standard input from a file descriptor to a window's document. Bytes are
 * decoded in pieces, stdin_document_reader sends them as StdinChunk messages and closes with
 * StdinDone, and stdin_feed_drain applies the queued messages to the window. The reader-side tests
 * call the reader directly and look at the queue; the window-side tests put messages in the queue
 * by hand, so they need no descriptor. Ownership of the queue ends the feed: the window's feed
 * holds it and the reader gets it as a weak pointer.
 */
#include "quorv-app/instance/stdin_feed.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-i18n/localization.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(StdinFeed, DecodedPrefixesWaitForTheRestOfASplitCharOnly)
{
    struct Case {
        std::string pending;
        std::string text;
        std::string left;
    };
    const Case cases[] = {
        {"abc", "abc", ""},
        {"caf\xc3", "caf", "\xc3"},
        {"\xe2\x82", "", "\xe2\x82"},
        {"a\xff"
         "b",
         "a\xef\xbf\xbd"
         "b",
         ""},
        {"caf\xc3\xa9", "caf\xc3\xa9", ""},
    };
    for (const Case& c : cases) {
        // The call removes what it decodes from its argument, so it works on a copy and c.pending
        // stays whole for the failure text. The second check relies on the first having run.
        std::string pending = c.pending;
        EXPECT_EQ(stdin_take_decoded(pending), c.text) << c.pending;
        EXPECT_EQ(pending, c.left) << c.pending;
    }
}

// A file whose first read ends inside "é": 65,535 letters, then é, then the rest.
int split_char_file(std::string& content)
{
    // The first read takes the letters and byte C3; the second starts at A9. The closing E2 82 is
    // the start of a three-byte character that is not completed.
    content = std::string(k_stdin_read_size - 1, 'a') + "\xc3\xa9 end\xe2\x82";
    char name[] = "/tmp/quorv-stdin-XXXXXX";
    // The name is removed at once, so the file lives only as long as its descriptor and nothing
    // stays in /tmp. Writing leaves the offset at the end, hence the seek back to 0 before the
    // reader gets it. The caller closes the descriptor.
    const int fd = ::mkstemp(name);
    ::unlink(name);
    EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

struct Received {
    std::string text;
    std::vector<std::size_t> chunks;
    // The outer optional tells whether a Done message came, the inner one whether it carried text.
    std::optional<std::optional<std::string>> done;
    int wakes = 0;
};

// Runs the reader to its end on this thread and only then drains the queue, so the caller sees
// every message of the run at once.
Received run_reader(int fd, const std::shared_ptr<StdinFeedQueue>& queue)
{
    Received out;
    stdin_document_reader(fd, -1, queue, [&] { ++out.wakes; });
    for (StdinFeedMessage& message : queue->channel.drain()) {
        if (auto* chunk = std::get_if<StdinChunk>(&message)) {
            out.text += chunk->text;
            out.chunks.push_back(chunk->text.size());
        } else {
            out.done = std::get<StdinDone>(message).message;
        }
    }
    return out;
}

TEST(StdinFeed, ReaderSendsEveryReadDecodedAndEndsWithDone)
{
    std::string content;
    const int fd = split_char_file(content);
    auto queue = std::make_shared<StdinFeedQueue>();
    const Received got = run_reader(fd, queue);
    ::close(fd);
    // The split é went with the second read; the incomplete tail became U+FFFD at the end.
    EXPECT_EQ(got.text, std::string(k_stdin_read_size - 1, 'a') + "\xc3\xa9 end\xef\xbf\xbd");
    // The chunks are the 65,535 letters, then "é end" from the second read, then the U+FFFD for
    // the two bytes left over at the end.
    ASSERT_EQ(got.chunks.size(), 3U);
    EXPECT_EQ(got.chunks[0], k_stdin_read_size - 1);
    ASSERT_TRUE(got.done);
    EXPECT_FALSE(*got.done) << "end of input carries no message";
    EXPECT_EQ(got.wakes, 3) << "one per read, one for the end";
}

TEST(StdinFeed, ReadErrorEndsWithItsMessageAndAGoneWindowEndsSilently)
{
    // Reading from a descriptor opened only for writing fails with EBADF, which gives a read error
    // without a broken device.
    const int write_only = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    auto queue = std::make_shared<StdinFeedQueue>();
    // The expected message is English text, so the language is switched for the run. It is put
    // back before the first assertion, which could leave the test early.
    const i18n::UiLanguage before = i18n::current_ui_language();
    (void)i18n::set_ui_language(i18n::UiLanguage::English);
    const Received failed = run_reader(write_only, queue);
    (void)i18n::set_ui_language(before);
    ::close(write_only);
    ASSERT_TRUE(failed.done && *failed.done);
    EXPECT_EQ(failed.done->value(), "Couldn’t read standard input: Bad file descriptor");

    std::string content;
    const int fd = split_char_file(content);
    // An empty weak pointer cannot be locked, just like one whose window has dropped the queue.
    std::weak_ptr<StdinFeedQueue> gone;
    int wakes = 0;
    stdin_document_reader(fd, -1, gone, [&] { ++wakes; });
    ::close(fd);
    EXPECT_EQ(wakes, 0) << "the first send failed: no wake-up, no Done";
}

// The write end stays open and nothing is written, so neither data nor end of input can end the
// wait. Leaving the inner block destroys the reader, and the pipe is closed only after that.
TEST(StdinFeed, DroppingTheReaderStopsAWaitingRead)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    auto queue = std::make_shared<StdinFeedQueue>();
    {
        Result<std::unique_ptr<StdinReader>> reader = StdinReader::start(fds[0], queue, [] {});
        ASSERT_TRUE(reader.ok());
    }
    EXPECT_TRUE(queue->channel.empty()) << "stopped before any input came";
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(StdinFeed, WindowAppendsChunksAndShowsTheFinalMessage)
{
    // Declared before the app, so it is destroyed after the app whose window points to it.
    testing::TestClock clock;
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.clock = &clock;
    std::optional<StdinFeed> feed = stdin_feed_open(window);
    const std::uint64_t id = feed->document_id;
    feed->queue->channel.send(StdinChunk{"one "});
    feed->queue->channel.send(StdinChunk{"two"});
    stdin_feed_drain(window, feed);
    ASSERT_TRUE(feed) << "no Done yet";
    const editor::Document& doc = window.docs.docs[*editor::docs_find_id(window.docs, id)];
    EXPECT_EQ(core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text)),
              "one two");

    // Done both resets the feed and, as it carries text here, leaves one notice in the window.
    feed->queue->channel.send(StdinDone{"stopped"});
    stdin_feed_drain(window, feed);
    EXPECT_FALSE(feed);
    ASSERT_EQ(window.notices.stack.size(), 1U);
    EXPECT_EQ(window.notices.stack[0].text, "stopped");
}

TEST(StdinFeed, ClosingTheDocumentDropsTheFeed)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    std::optional<StdinFeed> feed = stdin_feed_open(window);
    // Taken before the drain, because the feed and its strong reference are gone afterwards.
    std::weak_ptr<StdinFeedQueue> reader_side = feed->queue;
    (void)editor::docs_take(window.docs, feed->document_id);
    stdin_feed_drain(window, feed);
    EXPECT_FALSE(feed);
    EXPECT_TRUE(reader_side.expired()) << "the reader's next send fails";
}

} // namespace
} // namespace quorv::app
