#pragma once

#include "quorv-app/clipboard/clipboard_service.h"
#include "quorv-core/channel.h"
#include "quorv-core/guarded.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// What a clipboard service on the event loop and the thread that talks to the window system
// share: the work queued for the thread, its wake-up, and this process's held content.
namespace quorv::app {

/// One piece of work for the clipboard's thread.
struct ClipboardCommand {
    enum class Kind : std::uint8_t {
        Read,
        Write,
    };
    Kind kind = Kind::Read;
    ClipboardRequest request;
    ClipboardReply reply;
    std::shared_ptr<const std::string> text;
};

/// Shared by the service and its thread. `wake_fd` (an eventfd) is readable while work waits.
struct ClipboardShared {
    ClipboardShared();
    ~ClipboardShared();
    ClipboardShared(const ClipboardShared&) = delete;
    ClipboardShared& operator=(const ClipboardShared&) = delete;

    void wake() const;
    /// Empties the wake-up after the thread woke.
    void take_wake() const;

    /// Queues a read and wakes the thread.
    void queue_read(ClipboardRequest request, ClipboardReply reply);
    /// Holds `text` as the selection's content and queues its write.
    void queue_write(ClipboardSelection selection, std::string text);
    /// True while this process's write of exactly `text` is the selection's content.
    bool holds(ClipboardSelection selection, std::string_view text) const;
    /// Clears the held content of the selection when it is still `text`.
    void forget(ClipboardSelection selection, const std::shared_ptr<const std::string>& text);
    /// Hands the queued writes to `write` and appends the queued reads to `reads`, in order.
    void take_commands(std::deque<ClipboardCommand>& reads,
                       const std::function<void(ClipboardCommand)>& write);
    /// Answers `Unavailable` to the reads in `waiting` and to those still queued.
    void refuse_reads(std::deque<ClipboardCommand>& waiting);

    Channel<ClipboardCommand> commands;
    int wake_fd = -1;
    /// The content of this process's last write per selection, until another program takes
    /// the selection.
    Guarded<std::array<std::shared_ptr<const std::string>, 2>> held;
};

/// The place of the selection in per-selection arrays.
std::size_t clipboard_selection_index(ClipboardSelection selection);

/// A read's answer without content.
ClipboardReadResult clipboard_status(ClipboardKind kind, ClipboardReadStatus status);

} // namespace quorv::app
