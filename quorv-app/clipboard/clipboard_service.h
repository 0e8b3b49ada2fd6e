#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The platform side of the clipboard: what a window asks of the window system's selections.
namespace quorv::app {

/// The two selections of the window system: the clipboard of copy and paste, and the primary
/// selection (the last selected text, pasted with the middle button).
enum class ClipboardSelection : std::uint8_t {
    Clipboard = 0,
    Primary = 1,
};

/// What a read asks for. Text arrives as UTF-8; the others as the owner's bytes (HTML as
/// UTF-8 too).
enum class ClipboardKind : std::uint8_t {
    Text = 0,
    Html = 1,
    UriList = 2,
    Png = 3,
};

/// How a read ended. Only `Ok` carries content; the rest behave like an empty clipboard.
enum class ClipboardReadStatus : std::uint8_t {
    Ok = 0,
    /// Nobody owns the selection, or its owner offers nothing of the kind.
    Empty = 1,
    /// Text that is not valid UTF-8.
    Invalid = 2,
    /// The owner stopped answering.
    TimedOut = 3,
    /// The content is larger than the cap.
    TooLarge = 4,
    /// No clipboard could be reached.
    Unavailable = 5,
};

struct ClipboardRequest {
    ClipboardSelection selection = ClipboardSelection::Clipboard;
    ClipboardKind kind = ClipboardKind::Text;
};

/// The answer to one read.
struct ClipboardReadResult {
    ClipboardReadStatus status = ClipboardReadStatus::Empty;
    ClipboardKind kind = ClipboardKind::Text;
    std::string bytes;
    /// For a uri-list: the local paths it names (filled in by `clipboard_read`, not by the
    /// service).
    std::vector<std::string> paths;
};

/// Limits of one read: a read gives up when the owner stays silent for `timeout` (every piece of
/// an incremental transfer starts the wait again) and when the content passes `cap` bytes.
struct ClipboardLimits {
    std::chrono::milliseconds timeout{2000};
    std::uint64_t cap = std::uint64_t(64) << 20;
};

/// Called once with the answer of a read, on whatever thread the service answers on.
using ClipboardReply = std::function<void(ClipboardReadResult)>;

/// A window system's clipboard. Reads never wait: the answer comes later through the reply.
/// Shared by the windows of the process; its methods are called on the event-loop thread.
class ClipboardService {
public:
    virtual ~ClipboardService() = default;

    /// Queues a read; `reply` is called exactly once (also when the service goes away first).
    virtual void read(ClipboardRequest request, ClipboardReply reply) = 0;
    /// Makes `text` the selection's content, served from this process until another program
    /// takes the selection. False when the clipboard cannot be reached.
    virtual bool write_text(ClipboardSelection selection, std::string text) = 0;
    /// True while this process's write of exactly `text` is still the selection's content.
    virtual bool holds_text(ClipboardSelection selection, std::string_view text) const = 0;
};

} // namespace quorv::app
