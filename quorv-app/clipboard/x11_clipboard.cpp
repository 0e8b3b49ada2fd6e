/*
 * Serves and reads the X11 clipboard and primary selection on one thread. X11Clipboard only puts
 * work into ClipboardShared; Worker takes it out there and alone touches the connection, the owned
 * texts and the transfers. A pass of its loop handles X events, commands and deadlines, then
 * sleeps in poll. A read of another program's content asks for the offered targets, tries the
 * usable formats in turn and may collect the content in pieces; an active read ends in finish. A
 * write stores its text, obtains a server time through a property change and only then takes the
 * selection.
 */
#include "quorv-app/clipboard/x11_clipboard.h"

#include "quorv-app/clipboard/clipboard_thread.h"
#include "quorv-app/clipboard/mime.h"
#include "quorv-core/thread.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace quorv::app {

namespace {

using Clock = std::chrono::steady_clock;

// The predefined atoms as plain atom values (xcb declares them as enumerators).
constexpr xcb_atom_t atom_none = XCB_ATOM_NONE;
constexpr xcb_atom_t atom_primary = XCB_ATOM_PRIMARY;
constexpr xcb_atom_t atom_string = XCB_ATOM_STRING;
constexpr xcb_atom_t atom_atom = XCB_ATOM_ATOM;
constexpr xcb_atom_t atom_integer = XCB_ATOM_INTEGER;

/// How long a program reading our content in pieces may stay silent before the transfer is
/// dropped.
constexpr std::chrono::seconds outgoing_idle{5};

/// The atoms the connection interns, by their place in `atom_names`.
enum class Atom : std::uint8_t {
    // The order is a contract: atom_names lists the strings in the same order and m_atoms stores
    // the server's values under the same index, so an entry added here needs its name at the same
    // place there.
    Clipboard,
    Targets,
    Timestamp,
    Incr,
    Multiple,
    Utf8String,
    Text,
    TextPlainUtf8,
    TextPlain,
    TextHtml,
    UriList,
    ImagePng,
    TimeProperty,
    /// Reads take turns among four properties, so that a late answer to a read that gave up
    /// cannot pass for the answer to the next one.
    Property0,
    // The four properties must stay next to each other, because convert adds the turn, 0 to 3, to
    // the place of Property0.
    Property1,
    Property2,
    Property3,
    Count,
};
constexpr std::size_t property_count = 4;
constexpr std::array<const char*, std::size_t(Atom::Count)> atom_names{
    "CLIPBOARD",    "TARGETS",      "TIMESTAMP",     "INCR",
    "MULTIPLE",     "UTF8_STRING",  "TEXT",          "text/plain;charset=utf-8",
    "text/plain",   "text/html",    "text/uri-list", "image/png",
    "QUORV_TIME",   "QUORV_CLIP_0", "QUORV_CLIP_1",  "QUORV_CLIP_2",
    "QUORV_CLIP_3",
};

/// What xcb hands back from malloc.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

using Command = ClipboardCommand;
using Shared = ClipboardShared;

/// One selection this process owns or is about to own.
struct Owned {
    // Null means the selection is not ours. The pointer is shared so that a transfer in pieces
    // keeps sending the old text after a newer write has replaced it here.
    std::shared_ptr<const std::string> text;
    /// The server time ownership was last taken at; none before it was taken.
    std::optional<xcb_timestamp_t> time;
    /// The selection is being taken (again) for the text, waiting for the server's time.
    bool claiming = false;
};

/// Content served to a program that reads it in pieces.
struct Outgoing {
    // Requestor and property together identify a transfer: the deletion of that property on that
    // window is what asks for the next piece.
    xcb_window_t requestor = 0;
    xcb_atom_t property = 0;
    xcb_atom_t type = 0;
    std::shared_ptr<const std::string> data;
    // Bytes already sent. Once it equals the size of the data, the next piece is empty, which
    // tells the reader that the content is complete.
    std::size_t offset = 0;
    Clock::time_point deadline;
};

/// The read being answered now.
struct ActiveRead {
    // Targets asks the owner which formats it has, Convert asks for the content in one of them,
    // and Incremental collects pieces after the owner has announced a large transfer.
    enum class Step : std::uint8_t {
        Targets,
        Convert,
        Incremental,
    };
    Command command;
    Step step = Step::Targets;
    std::vector<xcb_atom_t> candidates;
    // Index of the candidate to ask for next. It is still 0 when keep_offered shortens the list,
    // so it needs no correction there.
    std::size_t next = 0;
    xcb_atom_t target = 0;
    xcb_atom_t property = 0;
    // Taken from the latest piece that held data, because the empty piece that ends a transfer is
    // not looked at for its type.
    bool latin1 = false;
    std::string data;
    // Renewed by each conversion and each piece, so it limits how long the owner may stay silent
    // and not how long the whole read may take.
    Clock::time_point deadline;
};

// Built, used and destroyed on the clipboard thread, which is why its fields need no lock. A null
// m_connection is the state "not connected": connect opens one on demand, and disconnect drops the
// owned texts and the transfers that depended on it.
class Worker {
public:
    Worker(std::shared_ptr<Shared> shared, X11ClipboardOptions options)
        : m_shared(std::move(shared))
        , m_options(std::move(options))
    {
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() { disconnect(); }

    void run(const std::stop_token& stop)
    {
        while (!stop.stop_requested()) {
            // Events first: a read asked after another program took the selection must see
            // that loss.
            drain_events();
            take_commands();
            check_deadlines();
            // Commands may have waited for replies, and xcb moves events that arrive meanwhile
            // into its own queue, where a poll on the socket cannot see them. They have to be
            // handled before the thread sleeps.
            drain_events();
            if (m_connection != nullptr && xcb_connection_has_error(m_connection) != 0)
                disconnect();
            // xcb only buffers requests. Without the flush the thread could sleep while waiting
            // for answers to requests the server has not received.
            if (m_connection != nullptr)
                xcb_flush(m_connection);
            wait(stop);
        }
        // The queue is emptied before finish runs, because finish would otherwise start the next
        // waiting read while the thread is ending.
        std::deque<Command> waiting = std::exchange(m_reads, {});
        if (m_read)
            finish(
                clipboard_status(m_read->command.request.kind, ClipboardReadStatus::Unavailable));
        m_shared->refuse_reads(waiting);
    }

private:
    xcb_atom_t atom(Atom which) const { return m_atoms[std::size_t(which)]; }

    xcb_atom_t selection_atom(ClipboardSelection selection) const
    {
        return selection == ClipboardSelection::Primary ? atom_primary : atom(Atom::Clipboard);
    }

    // Gives the place in m_owned, 0 for the clipboard and 1 for primary; lose and take_ownership
    // use the same numbers in the other direction. Another selection has no place, and serve
    // refuses requests for it.
    std::optional<std::size_t> selection_index(xcb_atom_t selection) const
    {
        if (selection == atom_primary)
            return 1;
        if (selection == atom(Atom::Clipboard))
            return 0;
        return std::nullopt;
    }

    xcb_atom_t target_atom(std::string_view name) const
    {
        for (std::size_t i = 0; i < atom_names.size(); ++i)
            if (name == atom_names[i])
                return m_atoms[i];
        // STRING is a predefined atom and therefore not among the interned names, so it is matched
        // apart. A name found nowhere gives atom_none.
        return name == "STRING" ? atom_string : atom_none;
    }

    // Returns at once while connected, so reads and writes can both call it before anything else.
    // After a failure m_connection is null, and the next command that needs the server tries
    // again.
    bool connect()
    {
        if (m_connection != nullptr)
            return true;
        int screen_number = 0;
        xcb_connection_t* connection = xcb_connect(
            m_options.display.empty() ? nullptr : m_options.display.c_str(), &screen_number);
        // xcb_connect returns an object even when it fails, and that object has to be released
        // with xcb_disconnect too.
        if (xcb_connection_has_error(connection) != 0) {
            xcb_disconnect(connection);
            return false;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // The screen number comes from the display name: for ":0.1" it is 1, so the iterator moves
        // once. If the server has fewer screens, rem reaches 0 and the attempt is given up.
        for (int i = 0; i < screen_number && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem == 0) {
            xcb_disconnect(connection);
            return false;
        }
        m_connection = connection;
        m_window = xcb_generate_id(connection);
        // Property changes on this window report both the server time a write waits for and the
        // arrival of each piece of an incremental read. Without the mask neither would be noticed.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, screens.data->root, 0, 0, 1,
                          1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, &mask);
        // All 17 requests are sent before the first reply is awaited, so the thread waits for
        // about one round trip instead of 17.
        std::array<xcb_intern_atom_cookie_t, atom_names.size()> cookies{};
        for (std::size_t i = 0; i < atom_names.size(); ++i)
            cookies[i] = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(atom_names[i])),
                                         atom_names[i]);
        bool complete = true;
        for (std::size_t i = 0; i < atom_names.size(); ++i) {
            XcbPtr<xcb_intern_atom_reply_t> reply(
                xcb_intern_atom_reply(connection, cookies[i], nullptr));
            // A missing reply does not end the loop, so the replies to the other cookies are still
            // collected before the connection is closed.
            complete = complete && reply != nullptr;
            m_atoms[i] = reply != nullptr ? reply->atom : atom_none;
        }
        // A single change of a property must stay below the server's request size.
        const std::size_t request_bytes = std::size_t(xcb_get_maximum_request_length(connection))
                                          << 2;
        // The server's limit is counted in units of four bytes, hence the shift. With 65535 units
        // it is 262140 bytes; less the 1024 kept in reserve that leaves 261116, which wins over
        // the default chunk of 262144. A smaller chunk option wins over the limit, but the result
        // is at least 1024.
        m_chunk = std::max<std::size_t>(
            1024, std::min(m_options.chunk, request_bytes > 4096 ? request_bytes - 1024 : 1024));
        if (!complete)
            disconnect();
        return complete;
    }

    /// Ends the connection; what it served is gone, and the read waiting on it answers
    /// `Unavailable`.
    void disconnect()
    {
        if (m_connection == nullptr)
            return;
        xcb_disconnect(m_connection);
        // Cleared before the rest, so that finish sends nothing on the closed connection and a
        // read started from there opens a new one.
        m_connection = nullptr;
        m_outgoing.clear();
        // The owned texts go before the read is answered: finish may start the next read, which
        // must not be answered from a selection that ended with the connection.
        for (std::size_t i = 0; i < m_owned.size(); ++i)
            lose(i);
        if (m_read)
            finish(
                clipboard_status(m_read->command.request.kind, ClipboardReadStatus::Unavailable));
    }

    /// Forgets an owned selection; the service stops claiming it unless a newer write took
    /// its place.
    void lose(std::size_t index)
    {
        // The exchange resets text, time and claiming together. If nothing was owned the pointer
        // is null and nothing is reported, so a second call has no effect.
        std::shared_ptr<const std::string> text = std::exchange(m_owned[index], {}).text;
        if (text == nullptr)
            return;
        m_shared->forget(index == 1 ? ClipboardSelection::Primary : ClipboardSelection::Clipboard,
                         text);
    }

    void take_commands()
    {
        m_shared->take_commands(m_reads,
                                [this](Command command) { start_write(std::move(command)); });
        // m_read has room for one read, so the others keep their place in m_reads until it is
        // done. Writes do not wait for it.
        if (!m_read && !m_reads.empty()) {
            Command command = std::move(m_reads.front());
            m_reads.pop_front();
            start_read(std::move(command));
        }
    }

    void start_write(Command command)
    {
        const std::size_t index = clipboard_selection_index(command.request.selection);
        if (!connect()) {
            // The text is stored even though it cannot be served, because lose reports the text it
            // finds here, and that is how the service learns that this write did not succeed.
            m_owned[index].text = std::move(command.text);
            lose(index);
            return;
        }
        // Ownership is taken (again, in case another program took it in the meantime) with the
        // server's time, which a zero-length change of our own property reports back. Until
        // then requests under an earlier ownership get the new text already.
        m_owned[index].text = std::move(command.text);
        // The write is completed by take_ownership when the notice for the property change
        // arrives. Until then the flag also keeps on_selection_clear from dropping the new text
        // over the loss of an earlier ownership.
        m_owned[index].claiming = true;
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, atom(Atom::TimeProperty),
                            atom_string, 8, 0, nullptr);
    }

    // One notice settles all pending claims. With writes to both selections waiting, the first
    // notice takes both, and the second finds nothing claiming and changes nothing.
    void take_ownership(xcb_timestamp_t time)
    {
        for (std::size_t index = 0; index < m_owned.size(); ++index) {
            if (m_owned[index].text == nullptr || !m_owned[index].claiming)
                continue;
            const xcb_atom_t selection = index == 1 ? atom_primary : atom(Atom::Clipboard);
            xcb_set_selection_owner(m_connection, m_window, selection, time);
            // Setting the owner has no reply, and the server ignores it when the time is earlier
            // than the last change of owner. Asking who owns the selection is how the outcome is
            // known; a failed query counts as a loss.
            XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
                m_connection, xcb_get_selection_owner(m_connection, selection), nullptr));
            if (owner != nullptr && owner->owner == m_window) {
                m_owned[index].time = time;
                m_owned[index].claiming = false;
            } else {
                lose(index);
            }
        }
    }

    void start_read(Command command)
    {
        const ClipboardKind kind = command.request.kind;
        const Owned& owned = m_owned[clipboard_selection_index(command.request.selection)];
        // This process's own content is answered here: the server would only hand the
        // request back to this thread.
        if (owned.text != nullptr) {
            // Our writes hold text only, so a read of another kind is Empty without a question to
            // the server.
            command.reply(kind == ClipboardKind::Text
                              ? ClipboardReadResult{ClipboardReadStatus::Ok, kind, *owned.text, {}}
                              : clipboard_status(kind, ClipboardReadStatus::Empty));
            return;
        }
        if (!connect()) {
            command.reply(clipboard_status(kind, ClipboardReadStatus::Unavailable));
            return;
        }
        m_read.emplace();
        m_read->command = std::move(command);
        for (std::string_view name : clipboard_read_targets(kind))
            m_read->candidates.push_back(target_atom(name));
        // The list of targets is asked for first, so that formats the owner does not have need no
        // request each. The candidates follow from on_selection_notify.
        convert(ActiveRead::Step::Targets, atom(Atom::Targets));
    }

    void convert(ActiveRead::Step step, xcb_atom_t target)
    {
        m_read->step = step;
        m_read->target = target;
        // The turn advances with each conversion, not with each read: the question for the targets
        // may use Property0 and the conversion after it Property1. After Property3 comes (3 + 1) %
        // 4 = 0 again.
        m_read->property = m_atoms[std::size_t(Atom::Property0) + m_property_turn];
        m_property_turn = (m_property_turn + 1) % property_count;
        m_read->deadline = Clock::now() + m_options.limits.timeout;
        // An earlier conversion used the same property, and a late answer to it may still be
        // there; it must not be read as the answer to this one.
        xcb_delete_property(m_connection, m_window, m_read->property);
        xcb_convert_selection(m_connection, m_window,
                              selection_atom(m_read->command.request.selection), target,
                              m_read->property, XCB_CURRENT_TIME);
    }

    void convert_next()
    {
        // Reached when the owner refused the last candidate, or when keep_offered left none to
        // try.
        if (m_read->next >= m_read->candidates.size()) {
            finish(clipboard_status(m_read->command.request.kind, ClipboardReadStatus::Empty));
            return;
        }
        convert(ActiveRead::Step::Convert, m_read->candidates[m_read->next++]);
    }

    /// Answers the current read and starts the next one.
    void finish(ClipboardReadResult result)
    {
        // The read is moved out and m_read cleared before the reply, since the next read goes into
        // the same place. A caller must not use m_read as its own afterwards: it may be empty or
        // belong to another read.
        ActiveRead done = std::move(*m_read);
        m_read.reset();
        // Removes what the owner may have written without its being taken, such as an answer that
        // arrives around the timeout.
        if (m_connection != nullptr)
            xcb_delete_property(m_connection, m_window, done.property);
        done.command.reply(std::move(result));
        if (!m_reads.empty()) {
            Command command = std::move(m_reads.front());
            m_reads.pop_front();
            start_read(std::move(command));
        }
    }

    /// Reads and deletes the read's property; none when the connection failed.
    XcbPtr<xcb_get_property_reply_t> take_property()
    {
        const std::uint64_t room =
            m_options.limits.cap -
            std::min<std::uint64_t>(m_options.limits.cap, m_read->data.size());
        // The length is requested in units of four bytes, and the extra unit makes it exceed the
        // room by one to four bytes. With a cap of 10 and 4 bytes collected, the room is 6 and 2
        // units ask for 8 bytes. A piece that passes the cap then shows in bytes_after or in the
        // collected size.
        const auto words = std::uint32_t(std::min<std::uint64_t>(room / 4 + 1, UINT32_MAX));
        XcbPtr<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, m_window, m_read->property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, words),
                                   nullptr));
        // The deletion is a request of its own because the server honours the delete flag of a
        // property read only when the whole value was returned, and a value cut off at the cap has
        // to go as well.
        xcb_delete_property(m_connection, m_window, m_read->property);
        return reply;
    }

    void on_selection_notify(const xcb_selection_notify_event_t& event)
    {
        // A refusal names no property, so it can be matched only on window, target and selection;
        // other answers are compared with the property further down. Once pieces are arriving, no
        // notice of this sort is expected.
        if (!m_read || event.requestor != m_window || event.target != m_read->target ||
            event.selection != selection_atom(m_read->command.request.selection) ||
            m_read->step == ActiveRead::Step::Incremental)
            return;
        const ClipboardKind kind = m_read->command.request.kind;
        // At the Targets step a refusal leaves the candidates as they are, so an owner that does
        // not list its formats is still asked for them one by one.
        if (event.property == atom_none) {
            convert_next();
            return;
        }
        if (event.property != m_read->property)
            return;
        XcbPtr<xcb_get_property_reply_t> reply = take_property();
        if (reply == nullptr) {
            finish(clipboard_status(kind, ClipboardReadStatus::Unavailable));
            return;
        }
        if (reply->type == atom(Atom::Incr)) {
            // An announcement without a size stays at 0 and passes the check. The limit still
            // holds, because on_incremental_piece measures what really arrives.
            std::uint32_t announced = 0;
            if (xcb_get_property_value_length(reply.get()) >= 4)
                std::memcpy(&announced, xcb_get_property_value(reply.get()), 4);
            if (announced > m_options.limits.cap) {
                finish(clipboard_status(kind, ClipboardReadStatus::TooLarge));
                return;
            }
            // Deleting the property (done above) asks the owner for the first piece.
            m_read->step = ActiveRead::Step::Incremental;
            m_read->deadline = Clock::now() + m_options.limits.timeout;
            return;
        }
        if (reply->bytes_after > 0) {
            finish(clipboard_status(kind, ClipboardReadStatus::TooLarge));
            return;
        }
        const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
        const auto length = std::size_t(xcb_get_property_value_length(reply.get()));
        if (m_read->step == ActiveRead::Step::Targets) {
            // An answer of another type or item width is passed on as null, which keeps all
            // candidates. Each atom takes four bytes, so 20 bytes make 5 atoms.
            keep_offered(reply->type == atom_atom && reply->format == 32 ? value : nullptr,
                         length / 4);
            convert_next();
            return;
        }
        finish(clipboard_decode(kind, reply->type == atom_string, std::string(value, length)));
    }

    /// Keeps the candidates the owner lists among its targets, in our order; without a list
    /// every candidate is tried.
    void keep_offered(const char* list, std::size_t count)
    {
        if (list == nullptr)
            return;
        std::vector<xcb_atom_t> offered(count);
        std::memcpy(offered.data(), list, count * sizeof(xcb_atom_t));
        // With candidates A, B, C and an owner that lists C, A, the result is A, C. An empty list
        // removes all candidates, and the read then ends as Empty.
        std::erase_if(m_read->candidates, [&](xcb_atom_t candidate) {
            return std::find(offered.begin(), offered.end(), candidate) == offered.end();
        });
    }

    void on_incremental_piece()
    {
        const ClipboardKind kind = m_read->command.request.kind;
        XcbPtr<xcb_get_property_reply_t> reply = take_property();
        if (reply == nullptr) {
            finish(clipboard_status(kind, ClipboardReadStatus::Unavailable));
            return;
        }
        const auto length = std::size_t(xcb_get_property_value_length(reply.get()));
        // A piece without data is the owner's end mark. Decoding waits for it because a character
        // of several bytes may be split between two pieces.
        if (length == 0) {
            finish(clipboard_decode(kind, m_read->latin1, std::move(m_read->data)));
            return;
        }
        m_read->latin1 = reply->type == atom_string;
        m_read->data.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        // Checked after the append, so the data can pass the cap by no more than the four extra
        // bytes take_property may request.
        if (reply->bytes_after > 0 || m_read->data.size() > m_options.limits.cap) {
            finish(clipboard_status(kind, ClipboardReadStatus::TooLarge));
            return;
        }
        m_read->deadline = Clock::now() + m_options.limits.timeout;
    }

    void on_property_notify(const xcb_property_notify_event_t& event)
    {
        // On our own window a notice is either the time for a write or a new piece. The deletions
        // made by take_property are reported here too, which is why only a new value counts as a
        // piece. The change that carries the announcement comes before the step is Incremental and
        // is passed over.
        if (event.window == m_window) {
            if (event.atom == atom(Atom::TimeProperty))
                take_ownership(event.time);
            else if (m_read && m_read->step == ActiveRead::Step::Incremental &&
                     event.atom == m_read->property && event.state == XCB_PROPERTY_NEW_VALUE)
                on_incremental_piece();
            return;
        }
        // On a reader's window only a deletion matters: the reader has taken what was there. Our
        // own writes to the property are reported as new values and skipped.
        if (event.state != XCB_PROPERTY_DELETE)
            return;
        const auto found = std::find_if(m_outgoing.begin(), m_outgoing.end(), [&](const auto& o) {
            return o.requestor == event.window && o.property == event.atom;
        });
        if (found != m_outgoing.end())
            send_piece(found);
    }

    void send_piece(std::vector<Outgoing>::iterator transfer)
    {
        // For 2500 bytes and a chunk of 1024 the lengths are 1024, 1024, 452 and finally 0, with
        // the offset at 0, 1024, 2048 and 2500.
        const std::size_t length = std::min(m_chunk, transfer->data->size() - transfer->offset);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, transfer->requestor,
                            transfer->property, transfer->type, 8, std::uint32_t(length),
                            transfer->data->data() + transfer->offset);
        transfer->offset += length;
        transfer->deadline = Clock::now() + outgoing_idle;
        // end_transfer erases the element, so the iterator must not be used after this.
        if (length == 0)
            end_transfer(transfer);
    }

    void end_transfer(std::vector<Outgoing>::iterator transfer)
    {
        const xcb_window_t requestor = transfer->requestor;
        m_outgoing.erase(transfer);
        // The event mask belongs to the window and not to one transfer. While another property of
        // the same requestor is being served, its deletions must still be reported.
        const bool more = std::any_of(m_outgoing.begin(), m_outgoing.end(),
                                      [&](const Outgoing& o) { return o.requestor == requestor; });
        if (!more) {
            const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(m_connection, requestor, XCB_CW_EVENT_MASK, &none);
        }
    }

    void on_selection_clear(const xcb_selection_clear_event_t& event)
    {
        if (event.owner != m_window)
            return;
        const std::optional<std::size_t> index = selection_index(event.selection);
        // A write still waiting for its time takes the selection back right after.
        if (index && !m_owned[*index].claiming)
            lose(*index);
    }

    /// Serves one request for our content; false to refuse it.
    bool serve(const xcb_selection_request_event_t& event, xcb_atom_t property)
    {
        const std::optional<std::size_t> index = selection_index(event.selection);
        // Text without a time belongs to a first claim that is not settled, so there is no
        // ownership to serve it under yet.
        if (!index || m_owned[*index].text == nullptr || !m_owned[*index].time)
            return false;
        const Owned& owned = m_owned[*index];
        // A request stamped before ownership was meant for the previous owner. With ownership
        // taken at 500, a request from 400 is refused and one from 500 is served.
        if (event.time != XCB_CURRENT_TIME && event.time < *owned.time)
            return false;
        const std::shared_ptr<const std::string>& text = owned.text;
        const xcb_atom_t target = event.target;
        if (target == atom(Atom::Targets)) {
            std::vector<xcb_atom_t> targets{atom(Atom::Targets), atom(Atom::Timestamp),
                                            atom(Atom::Utf8String), atom(Atom::TextPlainUtf8),
                                            atom(Atom::Text)};
            // STRING is Latin-1, so it is listed only when the conversion gives a result. The
            // branch for STRING below depends on the same conversion, so the list and the answers
            // agree.
            if (utf8_to_latin1(*text))
                targets.push_back(atom_string);
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, event.requestor, property,
                                atom_atom, 32, std::uint32_t(targets.size()), targets.data());
            return true;
        }
        if (target == atom(Atom::Timestamp)) {
            const std::uint32_t time = *owned.time;
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, event.requestor, property,
                                atom_integer, 32, 1, &time);
            return true;
        }
        // A request for TEXT leaves the encoding to the owner, so the answer carries UTF8_STRING
        // as its type to say which one was chosen.
        if (target == atom(Atom::Utf8String) || target == atom(Atom::Text))
            return send_data(event.requestor, property, atom(Atom::Utf8String), text);
        if (target == atom(Atom::TextPlainUtf8))
            return send_data(event.requestor, property, target, text);
        if (target == atom_string) {
            // The converted copy gets a shared pointer of its own, since a transfer in pieces goes
            // on after this call has returned.
            std::optional<std::string> latin1 = utf8_to_latin1(*text);
            return latin1 && send_data(event.requestor, property, atom_string,
                                       std::make_shared<const std::string>(std::move(*latin1)));
        }
        return false;
    }

    bool send_data(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                   std::shared_ptr<const std::string> data)
    {
        if (data->size() <= m_chunk) {
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                                std::uint32_t(data->size()), data->data());
            return true;
        }
        // Too large for one request: announced as incremental, then sent a piece each time
        // the reader deletes the property.
        std::erase_if(m_outgoing, [&](const Outgoing& o) {
            return o.requestor == requestor && o.property == property;
        });
        // Selected before the announcement is written, so that the reader's deletion of it, which
        // asks for the first piece, is reported to us.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, requestor, XCB_CW_EVENT_MASK, &mask);
        // The announcement holds 32 bits. Longer data is announced as UINT32_MAX, while the
        // transfer itself still runs to the real end.
        const auto size = std::uint32_t(std::min<std::size_t>(data->size(), UINT32_MAX));
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property,
                            atom(Atom::Incr), 32, 1, &size);
        m_outgoing.push_back(
            Outgoing{requestor, property, type, std::move(data), 0, Clock::now() + outgoing_idle});
        return true;
    }

    void on_selection_request(const xcb_selection_request_event_t& event)
    {
        // Obsolete requestors name no property: the target's name is used.
        const xcb_atom_t property = event.property == atom_none ? event.target : event.property;
        // The property has to be written before the notice is sent, because the reader looks there
        // as soon as the notice reaches it.
        const bool served = serve(event, property);
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = event.time;
        notify.requestor = event.requestor;
        notify.selection = event.selection;
        notify.target = event.target;
        notify.property = served ? property : atom_none;
        // The protocol sends 32 bytes whatever the event's own size.
        std::array<char, 32> bytes{};
        std::memcpy(bytes.data(), &notify, std::min(sizeof(notify), bytes.size()));
        xcb_send_event(m_connection, 0, event.requestor, XCB_EVENT_MASK_NO_EVENT, bytes.data());
    }

    void drain_events()
    {
        while (m_connection != nullptr) {
            // This call does not block. It gives null when nothing is queued and also when the
            // connection has failed, which run tests for afterwards.
            XcbPtr<xcb_generic_event_t> event(xcb_poll_for_event(m_connection));
            if (event == nullptr)
                return;
            // Errors (a requestor window that went away) need no answer.
            switch (event->response_type & 0x7F) {
            // Another program's answer comes through SendEvent, which sets the top bit of the
            // type. The mask above removes that bit, or the notice would match no case.
            case XCB_SELECTION_NOTIFY:
                on_selection_notify(
                    *reinterpret_cast<const xcb_selection_notify_event_t*>(event.get()));
                break;
            case XCB_SELECTION_REQUEST:
                on_selection_request(
                    *reinterpret_cast<const xcb_selection_request_event_t*>(event.get()));
                break;
            case XCB_SELECTION_CLEAR:
                on_selection_clear(
                    *reinterpret_cast<const xcb_selection_clear_event_t*>(event.get()));
                break;
            case XCB_PROPERTY_NOTIFY:
                on_property_notify(
                    *reinterpret_cast<const xcb_property_notify_event_t*>(event.get()));
                break;
            default:
                break;
            }
        }
    }

    void check_deadlines()
    {
        const Clock::time_point now = Clock::now();
        if (m_read && m_read->deadline <= now)
            finish(clipboard_status(m_read->command.request.kind, ClipboardReadStatus::TimedOut));
        // A reader that went away deletes nothing more, so without the deadline its transfer would
        // keep the text in memory.
        std::erase_if(m_outgoing, [&](const Outgoing& o) { return o.deadline <= now; });
    }

    void wait(const std::stop_token& stop)
    {
        std::optional<Clock::time_point> until;
        if (m_read)
            until = m_read->deadline;
        for (const Outgoing& o : m_outgoing)
            until = until ? std::min(*until, o.deadline) : o.deadline;
        // Without a read or a transfer there is no deadline to meet, and -1 lets poll sleep until
        // a descriptor wakes it.
        int timeout = -1;
        if (until) {
            // Rounded up, because a remaining 0.4 ms cut down to 0 would make poll return at once,
            // over and over, until the deadline had passed.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
            // A deadline already past gives 0. One more than a minute away ends the sleep early,
            // which costs an extra pass of the loop and nothing else.
            timeout = int(std::clamp<std::int64_t>(left.count(), 0, 60'000));
        }
        std::array<pollfd, 2> fds{
            pollfd{m_shared->wake_fd, POLLIN, 0},
            pollfd{m_connection != nullptr ? xcb_get_file_descriptor(m_connection) : -1, POLLIN,
                   0}};
        if (stop.stop_requested())
            return;
        // Input on the connection needs no step here, since the next pass begins with
        // drain_events. The wake descriptor is different: it stays readable until it is emptied.
        if (poll(fds.data(), m_connection != nullptr ? 2 : 1, timeout) > 0 &&
            (fds[0].revents & POLLIN) != 0)
            m_shared->take_wake();
    }

    std::shared_ptr<Shared> m_shared;
    X11ClipboardOptions m_options;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
    std::array<xcb_atom_t, atom_names.size()> m_atoms{};
    std::size_t m_chunk = 0;
    std::size_t m_property_turn = 0;
    std::array<Owned, 2> m_owned;
    std::vector<Outgoing> m_outgoing;
    std::optional<ActiveRead> m_read;
    std::deque<Command> m_reads;
};

class X11Clipboard final : public ClipboardService {
public:
    X11Clipboard(std::shared_ptr<Shared> shared, std::jthread thread)
        : m_shared(std::move(shared))
        , m_thread(std::move(thread))
    {
    }
    ~X11Clipboard() override
    {
        // The stop comes before the wake-up. The other way round, the thread could wake, find no
        // stop requested and go back to sleep while the join waits for it.
        m_thread.request_stop();
        m_shared->wake();
        m_thread.join();
    }
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    void read(ClipboardRequest request, ClipboardReply reply) override
    {
        m_shared->queue_read(request, std::move(reply));
    }

    // True means that the write is queued. Whether the selection was really taken is settled later
    // on the thread, where a failed claim ends in lose.
    bool write_text(ClipboardSelection selection, std::string text) override
    {
        m_shared->queue_write(selection, std::move(text));
        return true;
    }

    bool holds_text(ClipboardSelection selection, std::string_view text) const override
    {
        return m_shared->holds(selection, text);
    }

private:
    std::shared_ptr<Shared> m_shared;
    std::jthread m_thread;
};

} // namespace

// Success says only that the thread runs. A display that cannot be reached shows later, as reads
// answered Unavailable and writes that are forgotten.
Result<std::shared_ptr<ClipboardService>> x11_clipboard_open(X11ClipboardOptions options)
{
    auto shared = std::make_shared<Shared>();
    // Without a wake descriptor the thread could not be called out of poll for a command or for
    // the stop.
    if (shared->wake_fd < 0)
        return Failure::text(std::strerror(errno));
    Result<std::jthread> thread =
        spawn_thread("quorv-clipboard", [shared, options](std::stop_token stop) {
            // Built inside the thread, so that the destructor, which closes the connection, runs
            // there as well. The lambda holds its own copies of the pointer and the options and
            // needs none of this function's locals.
            Worker worker(shared, options);
            worker.run(stop);
        });
    if (!thread.ok())
        return thread.failure();
    return std::shared_ptr<ClipboardService>(
        std::make_shared<X11Clipboard>(std::move(shared), std::move(thread).value()));
}

} // namespace quorv::app
