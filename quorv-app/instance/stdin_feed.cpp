/*
 * Carries standard input into an open document across two threads. The reader thread waits on the
 * input and a stop descriptor, decodes whole UTF-8 sequences and sends them through a queue,
 * calling `wake` so that the window's side can drain it. The window side appends the pieces and
 * drops the feed at the final message or when the document is gone. The queue is held weakly by
 * the reader, so dropping the feed also ends the reading.
 */
#include "quorv-app/instance/stdin_feed.h"

#include "quorv-app/app/notice.h"
#include "quorv-app/app/window_state.h"
#include "quorv-core/text/utf8.h"
#include "quorv-core/thread.h"
#include "quorv-editor/document/document_append.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace quorv::app {

namespace {

bool send_to(const std::weak_ptr<StdinFeedQueue>& feed, StdinFeedMessage message)
{
    // Locking keeps the queue alive for the length of the send, even if the window lets go
    // meanwhile.
    const std::shared_ptr<StdinFeedQueue> queue = feed.lock();
    if (!queue)
        return false;
    queue->channel.send(std::move(message));
    return true;
}

enum class ReadEnd : std::uint8_t {
    Data,
    EndOfInput,
    Stopped,
    Failed,
};

// Waits for input or the stop signal, then reads; never blocks past a stop.
ReadEnd read_some(int fd, int stop_fd, std::vector<char>& buffer, std::size_t& got, int& error)
{
    while (true) {
        std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{stop_fd, POLLIN, 0}};
        // Without a stop descriptor only the first entry is polled; the wait has no time limit.
        const int ready = ::poll(fds.data(), stop_fd >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return ReadEnd::Failed;
        }
        // The stop is looked at before the read, so it wins even when input is ready as well.
        if (stop_fd >= 0 && (fds[1].revents & POLLIN) != 0)
            return ReadEnd::Stopped;
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            error = errno;
            return ReadEnd::Failed;
        }
        got = static_cast<std::size_t>(n);
        return n == 0 ? ReadEnd::EndOfInput : ReadEnd::Data;
    }
}

} // namespace

std::string stdin_take_decoded(std::string& pending)
{
    // If `pending` holds "a" and the first two bytes of a three-byte sequence, `keep` is 1: "a" is
    // returned and the two bytes wait for the third.
    const std::size_t keep = core::utf8_trim_partial_tail(pending);
    std::string text;
    core::utf8_decode_lossy(std::string_view(pending).substr(0, keep), text);
    pending.erase(0, keep);
    return text;
}

void stdin_document_reader(int fd, int stop_fd, std::weak_ptr<StdinFeedQueue> feed,
                           const std::function<void()>& wake)
{
    std::vector<char> buffer(k_stdin_read_size);
    std::string pending;
    std::uint64_t total = 0;
    std::optional<std::string> final_message;
    while (true) {
        std::size_t got = 0;
        int error = 0;
        const ReadEnd end = read_some(fd, stop_fd, buffer, got, error);
        // A stop ends the reader without the held tail, a `StdinDone` or a wake.
        if (end == ReadEnd::Stopped)
            return;
        if (end == ReadEnd::Failed) {
            const FailureArg arg{"error", FailureValue(std::string(std::strerror(error)))};
            final_message =
                i18n::format_localized_message_current("workspace-stdin-read-failed", {&arg, 1});
            break;
        }
        if (end == ReadEnd::EndOfInput)
            break;
        pending.append(buffer.data(), got);
        // Sent even when the decoded text is empty, since the send also tells whether the window
        // still listens.
        if (!send_to(feed, StdinChunk{stdin_take_decoded(pending)}))
            return;
        wake();
        total += got;
        // Checked after the send, so the piece that crosses the cap is still delivered. Full reads
        // of 65,536 bytes cross it at the 4,096th, with 268,435,456 bytes.
        if (total > k_stdin_byte_cap) {
            const FailureArg arg{"size", FailureValue(std::int64_t{256})};
            final_message =
                i18n::format_localized_message_current("workspace-stdin-truncated", {&arg, 1});
            break;
        }
    }
    // No more bytes will complete a sequence held back here, so it is decoded lossily rather than
    // lost.
    if (!pending.empty()) {
        std::string rest;
        core::utf8_decode_lossy(pending, rest);
        (void)send_to(feed, StdinChunk{std::move(rest)});
    }
    (void)send_to(feed, StdinDone{std::move(final_message)});
    wake();
}

Result<std::unique_ptr<StdinReader>> StdinReader::start(int fd, std::weak_ptr<StdinFeedQueue> feed,
                                                        std::function<void()> wake)
{
    // From here on the destructor cleans up on an early return too; it copes with a missing
    // descriptor or thread.
    std::unique_ptr<StdinReader> reader(new StdinReader());
    reader->m_stop_fd = ::eventfd(0, EFD_CLOEXEC);
    if (reader->m_stop_fd < 0)
        return Failure::text(std::strerror(errno));
    const int stop_fd = reader->m_stop_fd;
    QUORV_TRY(reader->m_thread, spawn_thread("quorv-stdin", [fd, stop_fd, feed = std::move(feed),
                                                             wake = std::move(wake)] {
                  stdin_document_reader(fd, stop_fd, feed, wake);
              }));
    return reader;
}

StdinReader::~StdinReader()
{
    // The order matters: the write wakes the poll, the join waits for the thread to leave, and
    // only then is the descriptor closed, so the thread never polls a closed one.
    if (m_stop_fd >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(m_stop_fd, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_stop_fd >= 0)
        ::close(m_stop_fd);
}

StdinFeed stdin_feed_open(WindowState& window)
{
    editor::Document doc = editor::doc_new(++window.docs.next_id, {});
    doc.custom_name = i18n::format_localized_message_current("workspace-stdin-title", {});
    const std::size_t index = editor::docs_insert_open(window.docs, std::move(doc));
    window.docs.active = index;
    StdinFeed feed;
    feed.queue = std::make_shared<StdinFeedQueue>();
    // The id is kept rather than the index, because a document's position can change while input
    // arrives.
    feed.document_id = window.docs.docs[index].id;
    return feed;
}

void stdin_feed_drain(WindowState& window, std::optional<StdinFeed>& feed)
{
    if (!feed)
        return;
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, feed->document_id);
    if (!index) {
        feed.reset();
        return;
    }
    editor::Document& doc = window.docs.docs[*index];
    for (StdinFeedMessage& message : feed->queue->channel.drain()) {
        if (StdinChunk* chunk = std::get_if<StdinChunk>(&message)) {
            if (!chunk->text.empty())
                editor::doc_append_text(doc, chunk->text);
            continue;
        }
        std::optional<std::string> text = std::move(std::get<StdinDone>(message).message);
        // The message was moved out first because the feed, and with it the window's hold on the
        // queue, goes here.
        feed.reset();
        if (text) {
            Notice notice;
            notice.text = std::move(*text);
            notice.kind = NoticeKind::Warning;
            push_notice(window, std::move(notice));
        }
        break;
    }
    window.redraw = true;
}

} // namespace quorv::app
