/*
 * Carries clipboard work from the event loop to the thread that talks to the window system.
 * Queuing sends the command first and then raises the eventfd, so a woken thread finds it in the
 * channel. The thread should call take_wake before take_commands: a command sent in between then
 * raises the eventfd again. The held texts are separate state under their own lock, set when a
 * write is queued and cleared by forget.
 */
#include "quorv-app/clipboard/clipboard_thread.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace quorv::app {

ClipboardShared::ClipboardShared()
    : wake_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

ClipboardShared::~ClipboardShared()
{
    if (wake_fd >= 0)
        close(wake_fd);
}

void ClipboardShared::wake() const
{
    const std::uint64_t one = 1;
    // The eventfd adds up its writes, so several wakes merge into one. A full counter refuses the
    // write, but the descriptor is readable then anyway.
    [[maybe_unused]] const ssize_t written = write(wake_fd, &one, sizeof(one));
}

void ClipboardShared::take_wake() const
{
    std::uint64_t count = 0;
    // One read resets the counter to zero however many wakes came in; with none pending it returns
    // at once.
    [[maybe_unused]] const ssize_t got = read(wake_fd, &count, sizeof(count));
}

void ClipboardShared::queue_read(ClipboardRequest request, ClipboardReply reply)
{
    commands.send(
        ClipboardCommand{ClipboardCommand::Kind::Read, request, std::move(reply), nullptr});
    wake();
}

void ClipboardShared::queue_write(ClipboardSelection selection, std::string text)
{
    auto data = std::make_shared<const std::string>(std::move(text));
    // Held before the command is sent, so holds answers true as soon as this returns and the
    // thread cannot forget the text before it is stored.
    held.with_lock([&](auto& own) { own[clipboard_selection_index(selection)] = data; });
    commands.send(ClipboardCommand{ClipboardCommand::Kind::Write,
                                   ClipboardRequest{selection, ClipboardKind::Text},
                                   {},
                                   std::move(data)});
    wake();
}

bool ClipboardShared::holds(ClipboardSelection selection, std::string_view text) const
{
    return held.with_lock([&](const auto& own) {
        const std::shared_ptr<const std::string>& data = own[clipboard_selection_index(selection)];
        return data != nullptr && *data == text;
    });
}

void ClipboardShared::forget(ClipboardSelection selection,
                             const std::shared_ptr<const std::string>& text)
{
    held.with_lock([&](auto& own) {
        std::shared_ptr<const std::string>& data = own[clipboard_selection_index(selection)];
        // Pointers are compared, not contents: a late forget for one write of "x" leaves a newer
        // write of "x" in place.
        if (data == text)
            data = nullptr;
    });
}

void ClipboardShared::take_commands(std::deque<ClipboardCommand>& reads,
                                    const std::function<void(ClipboardCommand)>& write)
{
    // Writes are handed over at once while reads wait in the deque, so a read queued before a
    // write may be served after it.
    for (ClipboardCommand& command : commands.drain()) {
        if (command.kind == ClipboardCommand::Kind::Write)
            write(std::move(command));
        else
            reads.push_back(std::move(command));
    }
}

void ClipboardShared::refuse_reads(std::deque<ClipboardCommand>& waiting)
{
    for (ClipboardCommand& command : waiting)
        command.reply(clipboard_status(command.request.kind, ClipboardReadStatus::Unavailable));
    waiting.clear();
    // Draining also discards queued writes, which have no reply to call.
    for (ClipboardCommand& command : commands.drain())
        if (command.kind == ClipboardCommand::Kind::Read)
            command.reply(clipboard_status(command.request.kind, ClipboardReadStatus::Unavailable));
}

std::size_t clipboard_selection_index(ClipboardSelection selection)
{
    return selection == ClipboardSelection::Primary ? 1 : 0;
}

ClipboardReadResult clipboard_status(ClipboardKind kind, ClipboardReadStatus status)
{
    return ClipboardReadResult{status, kind, {}, {}};
}

} // namespace quorv::app
