#pragma once

#include "quorv-app/app/one_shot.h"
#include "quorv-core/app_message_kind.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorv::app {

struct WindowState;

/// A record owned by the feature that posts it, carried in a message by pointer so that the
/// message stays small. The feature declares its record (deriving from this) in its own
/// header and its handler takes it back with `AppMessage::take_box<T>`.
class BoxedPayload {
public:
    virtual ~BoxedPayload() = default;
};

/// The one-shot action of `RunOnWindow`, called with the target window on the event loop. It is
/// built on any thread, so it captures values and ids only, never a pointer into a window.
class WindowAction {
public:
    virtual ~WindowAction() = default;
    virtual void run(WindowState& window) = 0;
};

namespace detail {
template <typename F>
class WindowActionOf final : public WindowAction {
public:
    explicit WindowActionOf(F fn)
        : m_fn(std::move(fn))
    {
    }
    void run(WindowState& window) override { m_fn(window); }

private:
    F m_fn;
};
} // namespace detail

template <typename F>
std::unique_ptr<WindowAction> make_window_action(F fn)
{
    return std::make_unique<detail::WindowActionOf<F>>(std::move(fn));
}

/// The answer end of a request carried by a message; when it is dropped unanswered (the message
/// was dropped, or its handler gave no answer) the requester learns that none will come.
using ReplySender = OneShotSender<std::uint8_t>;

/// Payload of a document-addressed answer: the document id and a choice or option byte.
struct DocumentChoice {
    std::uint64_t document = 0;
    std::uint8_t choice = 0;
};

/// Payload addressed to a terminal session: its id and a flag.
struct SessionChoice {
    std::uint32_t session = 0;
    std::uint8_t flag = 0;
};

struct SessionText {
    std::uint32_t session = 0;
    std::string text;
};

/// A terminal session's boxed outcome (an upload, an image paste).
struct SessionBox {
    std::uint32_t session = 0;
    std::unique_ptr<BoxedPayload> box;
};

/// Paths or names with the small values the path requests carry: a second path (a move
/// target, a dropped folder's partner, a value, program arguments), a choice byte, a flag and
/// the "don't ask again" answer.
struct PathRequest {
    std::vector<std::string> paths;
    std::optional<std::string> second;
    std::uint8_t choice = 0;
    bool flag = false;
    bool remember = false;
};

/// A feature-owned record, with the generation its receiver compares when it matters.
struct BoxedRecord {
    std::uint64_t generation = 0;
    std::unique_ptr<BoxedPayload> box;
};

/// A request that its receiver answers on the enclosed reply channel.
struct ReplyRequest {
    ReplySender reply;
    std::unique_ptr<BoxedPayload> request;
};

/// The shapes a payload takes; the alternatives are in the order of `PayloadShape`.
using AppPayload =
    std::variant<std::monostate, std::uint8_t, std::uint64_t, DocumentChoice, SessionChoice,
                 SessionText, std::string, std::optional<std::string>, PathRequest, BoxedRecord,
                 SessionBox, std::unique_ptr<WindowAction>, ReplyRequest>;

enum class PayloadShape : std::uint8_t {
    /// A pure wake-up: the result waits in a channel or slot of the window.
    None,
    /// A flag or a choice.
    Byte,
    /// A document id or a language-server client key.
    Id,
    DocumentChoice,
    SessionChoice,
    SessionText,
    Text,
    OptionalText,
    Paths,
    Boxed,
    SessionBox,
    Action,
    Reply,
};

/// Who handles a kind: the event loop itself, the owning feature at the window, the central
/// handler, or (the theme-import receipt) both the window and the central handler.
enum class MessageRoute : std::uint8_t {
    Unassigned,
    Loop,
    Window,
    Central,
    WindowAndCentral,
};

struct KindInfo {
    MessageRoute route = MessageRoute::Unassigned;
    PayloadShape shape = PayloadShape::None;
};

/// The route and payload shape of a kind.
KindInfo app_message_kind_info(AppMessageKind kind);

/// One message to a window: its kind and the kind's payload. Move-only; a message that is
/// dropped releases its payload (a dropped action is not run; a dropped reply channel tells
/// its requester that no answer comes).
class AppMessage {
public:
    /// A payload-free message. The kind must take no payload.
    explicit AppMessage(AppMessageKind kind);
    /// The payload must have the kind's shape (checked).
    AppMessage(AppMessageKind kind, AppPayload payload);

    AppMessageKind kind() const { return m_kind; }
    AppPayload& payload() { return m_payload; }
    const AppPayload& payload() const { return m_payload; }

    /// The payload alternative `T`; the kind decides which one it is.
    template <typename T>
    T* find()
    {
        return std::get_if<T>(&m_payload);
    }

    /// Takes the boxed record out when it is a `T`; null otherwise (also for a second take).
    template <typename T>
    std::unique_ptr<T> take_box()
    {
        std::unique_ptr<BoxedPayload>* slot = box_slot();
        if (slot == nullptr || dynamic_cast<T*>(slot->get()) == nullptr)
            return nullptr;
        return std::unique_ptr<T>(static_cast<T*>(slot->release()));
    }

private:
    std::unique_ptr<BoxedPayload>* box_slot();

    AppMessageKind m_kind;
    AppPayload m_payload;
};

/// A message as the event loop receives it: with the number of its window, or none for the
/// default window.
struct AppEvent {
    AppMessage message;
    std::optional<std::uint32_t> target;
};

} // namespace quorv::app
