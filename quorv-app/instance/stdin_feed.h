#pragma once

#include "quorv-core/channel.h"
#include "quorv-core/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

// A document fed from standard input ("quorv -"): a reader thread decodes what arrives and
// sends it in pieces, and the window appends each piece, so the text grows while the producer
// is still writing.
namespace quorv::app {

struct WindowState;

/// The next piece of the input, already decoded.
struct StdinChunk {
    std::string text;
};

/// No further pieces; the text, when present, is a localised message to show as a notice.
struct StdinDone {
    std::optional<std::string> message;
};

using StdinFeedMessage = std::variant<StdinChunk, StdinDone>;

/// The queue between the reader and the window. The window owns it; the reader holds it
/// weakly, so once the window lets go (its document is gone) the reader's next send fails and
/// the reader stops.
struct StdinFeedQueue {
    Channel<StdinFeedMessage> channel;
};

/// Reads at most this many bytes at a time.
inline constexpr std::size_t k_stdin_read_size = 65'536;
/// Reading stops once more than this many bytes were read.
inline constexpr std::uint64_t k_stdin_byte_cap = (std::uint64_t{1} << 28) - 1;

/// Takes the longest prefix of `pending` that does not end inside a UTF-8 sequence (an
/// incomplete sequence at the very end stays for the next read) and returns it decoded, with
/// U+FFFD for every invalid sequence.
std::string stdin_take_decoded(std::string& pending);

/// The reader's body: reads `fd` until its end, a read error, the byte cap, the window's loss
/// of interest or `stop_fd` becoming readable; `wake` is called after every send.
void stdin_document_reader(int fd, int stop_fd, std::weak_ptr<StdinFeedQueue> feed,
                           const std::function<void()>& wake);

/// The reader thread of one start with "-". Dropping it stops the thread (a read that waits
/// for input is cut short) and joins it.
class StdinReader {
public:
    static Result<std::unique_ptr<StdinReader>> start(int fd, std::weak_ptr<StdinFeedQueue> feed,
                                                      std::function<void()> wake);
    ~StdinReader();
    StdinReader(const StdinReader&) = delete;
    StdinReader& operator=(const StdinReader&) = delete;

private:
    StdinReader() = default;
    int m_stop_fd = -1;
    std::jthread m_thread;
};

/// The window's side: the document the input goes to and the queue it comes on.
struct StdinFeed {
    std::shared_ptr<StdinFeedQueue> queue;
    std::uint64_t document_id = 0;
};

/// Opens the pathless document the input goes into (titled "Standard input"), as the window's
/// active tab.
StdinFeed stdin_feed_open(WindowState& window);

/// Appends everything waiting on the queue to the document; on `StdinDone` (or when the
/// document is gone) the feed is dropped, and a final message becomes a notice.
void stdin_feed_drain(WindowState& window, std::optional<StdinFeed>& feed);

} // namespace quorv::app
