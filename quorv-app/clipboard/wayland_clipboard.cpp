/*
 * Serves clipboard reads, clipboard writes and file drops over a Wayland connection that the
 * window's thread uses too. Requests go from WaylandService through the shared queue to a Worker
 * on its own thread, which talks to the compositor and answers them. Each pass of Worker::run
 * dispatches a private event queue, takes commands, ends overdue transfers and polls the
 * connection, the wake descriptor and the open pipes. Listeners forward events to the Worker's on_
 * methods on that same thread, so its own state needs no lock. Index 0 stands for the clipboard
 * and 1 for the primary selection throughout.
 */
#include "quorv-app/clipboard/wayland_clipboard.h"

#include "quorv-app/clipboard/clipboard_thread.h"
#include "quorv-app/clipboard/mime.h"
#include "quorv-app/clipboard/pipe_transfer.h"
#include "quorv-app/clipboard/uri_list.h"
#include "quorv-core/guarded.h"
#include "quorv-core/thread.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <primary-selection-unstable-v1-client-protocol.h>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include <wayland-client.h>

namespace quorv::app {

namespace {

using Clock = PipeClock;
using namespace std::string_view_literals;

/// The types this process's text is offered as. Xwayland turns the first into UTF8_STRING for
/// X11 programs.
constexpr std::array offered_types{"text/plain;charset=utf-8"sv, "UTF8_STRING"sv, "TEXT"sv,
                                   "text/plain"sv};

using Command = ClipboardCommand;
using Shared = ClipboardShared;

/// The surfaces drags are taken on, with the window each belongs to.
using DropTargets = Guarded<std::map<const void*, std::uint32_t>>;

/// The only type a drag is taken as: dropped text is not a path.
constexpr std::string_view k_file_list_type = "text/uri-list";

/// One selection this process set. The source stays until the compositor cancels it or a newer
/// write replaces it.
struct Owned {
    // Shared with the transfers in m_outgoing, so a text on its way to a reader stays alive after
    // the selection is lost or replaced.
    std::shared_ptr<const std::string> text;
    /// `wl_data_source` or `zwp_primary_selection_source_v1`, by the selection.
    void* source = nullptr;
    /// A type only this source offers: the selection event that names an offer with it shows
    /// that the compositor took the source.
    std::string marker;
    // Decides what a selection event for a foreign offer means: before confirmation it is an older
    // selection announced late, afterwards it is the loss of this one.
    bool confirmed = false;
    /// The round trip after taking the selection: a source not confirmed by its end was
    /// refused (a stale serial, no keyboard focus).
    wl_callback* check = nullptr;
};

// The read whose pipe is open, with the command to answer once the pipe ends, fails or times out.
struct ActiveRead {
    Command command;
    PipeReceive pipe;
};

/// A drag over one of the windows, until it is dropped or leaves.
struct Drag {
    // Held by this record: code that takes the drag out of m_drag has to pass the offer to
    // drop_offer or move it on into m_drop.
    wl_data_offer* offer = nullptr;
    // The serial of the enter event, which has to be sent back when the offer is accepted.
    std::uint32_t serial = 0;
    /// Set while the offer was accepted: a registered surface and a file list on offer.
    std::optional<std::uint32_t> window;
    // Position on the surface in 24.8 fixed point, so a raw value of 384 is 1.5. Motion events
    // update it, and the drop reports the last one.
    wl_fixed_t x = 0;
    wl_fixed_t y = 0;
    /// The action the compositor chose, from the offer's last action event.
    std::uint32_t action = 0;
};

/// A dropped file list on its way through the pipe.
struct DropRead {
    // Kept along with the pipe because the offer may be finished and destroyed only after its
    // content was read.
    Drag drag;
    PipeReceive pipe;
};

class Worker;
// Every listener below is registered with the Worker's `this` as its data pointer, which is what
// makes the cast valid.
Worker& worker(void* data)
{
    return *static_cast<Worker*>(data);
}

// Lives on the clipboard thread, where its replies and the drop callback run as well, so a slow
// callback holds up all transfers. It cannot be copied, because the listeners keep its address.
class Worker {
public:
    Worker(std::shared_ptr<Shared> shared, std::shared_ptr<DropTargets> targets,
           wl_display* display, WaylandClipboardOptions options)
        : m_shared(std::move(shared))
        , m_targets(std::move(targets))
        , m_display(display)
        , m_options(std::move(options))
    {
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    // Does nothing after a normal run, which has torn down already and left m_queue null.
    ~Worker() { tear_down(); }

    void run(const std::stop_token& stop);

    void on_global(wl_registry* registry, std::uint32_t name, const char* interface,
                   std::uint32_t version);
    void on_global_remove(std::uint32_t name);
    void on_capabilities(std::uint32_t capabilities);
    void on_input_serial(std::uint32_t serial) { m_serial = serial; }
    // Types arrive one per event, ahead of the selection or enter event that names the offer, so
    // the list is complete when it is searched.
    void on_offer_type(void* offer, const char* type) { m_offer_types[offer].emplace_back(type); }
    void on_data_offer(void* offer);
    void on_primary_offer(void* offer);
    void on_selection(std::size_t index, void* offer);
    void on_offer_action(wl_data_offer* offer, std::uint32_t action);
    void on_drag_enter(std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y,
                       wl_data_offer* offer);
    void on_drag_motion(wl_fixed_t x, wl_fixed_t y);
    void on_drag_leave();
    void on_drop();
    void on_send(void* source, const char* type, int fd);
    void on_cancelled(void* source);
    void on_check_done(wl_callback* callback);
    void on_start_done(wl_callback* callback);

private:
    void start();
    void tear_down();
    bool broken();
    void dispatch_pending();
    void wait(const std::stop_token& stop);
    void take_commands();
    void start_write(Command command);
    void start_read(Command command);
    void finish(ClipboardReadResult result);
    void on_pipe_ready(Clock::time_point now);
    void check_deadlines(Clock::time_point now);
    void drop_offer(void* offer, std::size_t index);
    void end_drop(PipeStep step);
    void drop_seat();
    void lose(std::size_t index);

    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<DropTargets> m_targets;
    // Borrowed, not owned: the connection has to outlive the thread, which uses it up to the end
    // of tear_down.
    wl_display* m_display = nullptr;
    WaylandClipboardOptions m_options;
    wl_event_queue* m_queue = nullptr;
    /// The display as seen from the private queue: what is made through it reports there.
    wl_display* m_wrapper = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    // The registry's number for the bound seat. A removal event carries just this number, so it
    // has to be remembered.
    std::uint32_t m_seat_name = 0;
    wl_keyboard* m_keyboard = nullptr;
    wl_pointer* m_pointer = nullptr;
    wl_data_device_manager* m_manager = nullptr;
    // Made once both the manager and the seat are known, and released with the seat. While it is
    // null, clipboard reads of foreign content answer Unavailable and writes are given up;
    // m_primary_device plays the same part for the primary selection.
    wl_data_device* m_device = nullptr;
    zwp_primary_selection_device_manager_v1* m_primary_manager = nullptr;
    zwp_primary_selection_device_v1* m_primary_device = nullptr;
    /// The types of every offer not yet destroyed, by its proxy.
    std::map<void*, std::vector<std::string>> m_offer_types;
    /// The offer of each selection's current content; null while it is empty or unknown.
    std::array<void*, 2> m_selection{};
    /// The drag over one of the windows; its offer is null between drags.
    Drag m_drag;
    // One dropped list is read at a time; a further drop ends the one before it.
    std::optional<DropRead> m_drop;
    /// The serial of the latest key press, keyboard focus or button press.
    std::optional<std::uint32_t> m_serial;
    // Same index as m_selection. An entry without text means that this process does not own that
    // selection.
    std::array<Owned, 2> m_owned;
    // Counts up for each source, so the marker of a replaced source differs from that of its
    // successor and a late offer of the old one is not mistaken for the new.
    std::uint64_t m_sources_made = 0;
    /// The round trips after which the globals are bound and the seat told what it has;
    /// commands wait for them, so that a read right after the start sees the selection.
    wl_callback* m_starting = nullptr;
    // Completed round trips of the start; the second one lets commands through.
    int m_start_trips = 0;
    // One read from another program runs at a time, and further ones wait in m_reads.
    std::optional<ActiveRead> m_read;
    std::deque<Command> m_reads;
    // Texts that did not fit into the reader's pipe at once. An entry goes when it is written,
    // fails or times out.
    std::vector<PipeSend> m_outgoing;
};

// libwayland aborts when an event meets a null listener entry, so events of no interest get empty
// functions. The keymap event passes a descriptor that has to be closed here although the map is
// not used, or each keymap would leak one.
const wl_keyboard_listener keyboard_listener{
    .keymap = [](void*, wl_keyboard*, std::uint32_t, int fd, std::uint32_t) { close(fd); },
    .enter = [](void* data, wl_keyboard*, std::uint32_t serial, wl_surface*,
                wl_array*) { worker(data).on_input_serial(serial); },
    .leave = [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    .key = [](void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t, std::uint32_t,
              std::uint32_t) { worker(data).on_input_serial(serial); },
    .modifiers = [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                    std::uint32_t) {},
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

// Button events are the one pointer source for m_serial: a selection made with the mouse is
// claimed with the serial of its click. The enter serial is left alone.
const wl_pointer_listener pointer_listener{
    .enter = [](void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {},
    .leave = [](void*, wl_pointer*, std::uint32_t, wl_surface*) {},
    .motion = [](void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {},
    .button = [](void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t,
                 std::uint32_t) { worker(data).on_input_serial(serial); },
    .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

const wl_seat_listener seat_listener{
    .capabilities = [](void* data, wl_seat*,
                       std::uint32_t capabilities) { worker(data).on_capabilities(capabilities); },
    .name = [](void*, wl_seat*, const char*) {},
};

const wl_data_offer_listener data_offer_listener{
    .offer = [](void* data, wl_data_offer* offer,
                const char* type) { worker(data).on_offer_type(offer, type); },
    .source_actions = [](void*, wl_data_offer*, std::uint32_t) {},
    .action = [](void* data, wl_data_offer* offer,
                 std::uint32_t action) { worker(data).on_offer_action(offer, action); },
};

// Selection events from here carry index 0. The offer in them, and in an enter event, may be null:
// an empty clipboard, or a drag without data.
const wl_data_device_listener data_device_listener{
    .data_offer = [](void* data, wl_data_device*,
                     wl_data_offer* offer) { worker(data).on_data_offer(offer); },
    .enter = [](void* data, wl_data_device*, std::uint32_t serial, wl_surface* surface,
                wl_fixed_t x, wl_fixed_t y,
                wl_data_offer* offer) { worker(data).on_drag_enter(serial, surface, x, y, offer); },
    .leave = [](void* data, wl_data_device*) { worker(data).on_drag_leave(); },
    .motion = [](void* data, wl_data_device*, std::uint32_t, wl_fixed_t x,
                 wl_fixed_t y) { worker(data).on_drag_motion(x, y); },
    .drop = [](void* data, wl_data_device*) { worker(data).on_drop(); },
    .selection = [](void* data, wl_data_device*,
                    wl_data_offer* offer) { worker(data).on_selection(0, offer); },
};

// These sources back the clipboard and are not used to start drags, so the drag events stay empty.
const wl_data_source_listener data_source_listener{
    .target = [](void*, wl_data_source*, const char*) {},
    .send = [](void* data, wl_data_source* source, const char* type,
               int fd) { worker(data).on_send(source, type, fd); },
    .cancelled = [](void* data, wl_data_source* source) { worker(data).on_cancelled(source); },
    .dnd_drop_performed = [](void*, wl_data_source*) {},
    .dnd_finished = [](void*, wl_data_source*) {},
    .action = [](void*, wl_data_source*, std::uint32_t) {},
};

const zwp_primary_selection_offer_v1_listener primary_offer_listener{
    .offer = [](void* data, zwp_primary_selection_offer_v1* offer,
                const char* type) { worker(data).on_offer_type(offer, type); },
};

// Mirrors the clipboard's device listener with index 1. That index later decides which protocol's
// destroy and receive calls are used, so the two must not be mixed up.
const zwp_primary_selection_device_v1_listener primary_device_listener{
    .data_offer =
        [](void* data, zwp_primary_selection_device_v1*, zwp_primary_selection_offer_v1* offer) {
            worker(data).on_primary_offer(offer);
        },
    .selection = [](void* data, zwp_primary_selection_device_v1*,
                    zwp_primary_selection_offer_v1* offer) { worker(data).on_selection(1, offer); },
};

const zwp_primary_selection_source_v1_listener primary_source_listener{
    .send = [](void* data, zwp_primary_selection_source_v1* source, const char* type,
               int fd) { worker(data).on_send(source, type, fd); },
    .cancelled = [](void* data,
                    zwp_primary_selection_source_v1* source) { worker(data).on_cancelled(source); },
};

const wl_callback_listener check_listener{
    .done = [](void* data, wl_callback* callback,
               std::uint32_t) { worker(data).on_check_done(callback); },
};

const wl_callback_listener start_listener{
    .done = [](void* data, wl_callback* callback,
               std::uint32_t) { worker(data).on_start_done(callback); },
};

const wl_registry_listener registry_listener{
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t version) { worker(data).on_global(registry, name, interface, version); },
    .global_remove = [](void* data, wl_registry*,
                        std::uint32_t name) { worker(data).on_global_remove(name); },
};

// The cast is unchecked: `interface` has to be the one that belongs to T. The version must not
// exceed what the registry announced, which the callers keep to by taking the minimum.
template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
        std::uint32_t version)
{
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, version));
}

void Worker::run(const std::stop_token& stop)
{
    // A reader that closes its end early must fail the write, not end the process. The signal
    // a write raises belongs to the writing thread, so blocking it here is enough.
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
    start();
    while (!stop.stop_requested()) {
        // Events first: a write must use the serial of the key that asked for it, and a read
        // must see the offer that replaced this process's content.
        dispatch_pending();
        take_commands();
        check_deadlines(Clock::now());
        wait(stop);
    }
    // Emptied before the current read is finished, because finish starts the next waiting read,
    // which makes no sense while stopping. The waiting ones are refused together afterwards.
    std::deque<Command> waiting = std::exchange(m_reads, {});
    if (m_read)
        finish(clipboard_status(m_read->command.request.kind, ClipboardReadStatus::Unavailable));
    m_shared->refuse_reads(waiting);
    tear_down();
}

void Worker::start()
{
    // A failure here or at the wrapper leaves m_registry null. broken() then reports true, and the
    // loop still runs so that commands are answered instead of left hanging.
    m_queue = wl_display_create_queue(m_display);
    if (m_queue == nullptr)
        return;
    m_wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(m_display));
    if (m_wrapper == nullptr)
        return;
    // Has to come before the registry is requested. Objects inherit the queue of the proxy they
    // are made from; with the default queue their events could be dispatched on the window's
    // thread, against state that has no lock.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(m_wrapper), m_queue);
    m_registry = wl_display_get_registry(m_wrapper);
    wl_registry_add_listener(m_registry, &registry_listener, this);
    // The sync is sent after the registry request, so its done event comes after the globals that
    // were announced.
    m_starting = wl_display_sync(m_wrapper);
    wl_callback_add_listener(m_starting, &start_listener, this);
    wl_display_flush(m_display);
}

void Worker::on_start_done(wl_callback* callback)
{
    wl_callback_destroy(callback);
    m_starting = nullptr;
    // The first round trip binds the globals, the second brings the seat's capabilities and
    // with them the keyboard and pointer.
    if (++m_start_trips < 2) {
        // Sent after the seat was bound during the first trip, so the seat's capabilities arrive
        // before this one is done.
        m_starting = wl_display_sync(m_wrapper);
        wl_callback_add_listener(m_starting, &start_listener, this);
    }
}

void Worker::tear_down()
{
    // Null when the start failed at the queue or when this ran before, so calling it twice is
    // harmless.
    if (m_queue == nullptr)
        return;
    // Events already sorted into the queue may announce offers: they are made known first, so
    // that none stays behind pointing at the queue.
    dispatch_pending();
    // Destroys the sources while the connection is still up, and has the shared state forget the
    // texts.
    for (std::size_t index = 0; index < m_owned.size(); ++index)
        lose(index);
    if (m_starting != nullptr)
        wl_callback_destroy(std::exchange(m_starting, nullptr));
    // Devices and offers go before the managers, the registry and the wrapper they came from.
    drop_seat();
    if (m_primary_manager != nullptr)
        zwp_primary_selection_device_manager_v1_destroy(std::exchange(m_primary_manager, nullptr));
    if (m_manager != nullptr)
        wl_data_device_manager_destroy(std::exchange(m_manager, nullptr));
    if (m_registry != nullptr)
        wl_registry_destroy(std::exchange(m_registry, nullptr));
    if (m_wrapper != nullptr)
        wl_proxy_wrapper_destroy(std::exchange(m_wrapper, nullptr));
    // The destroy requests are still in the output buffer and this thread sends nothing later, so
    // they are flushed here. The queue itself goes last, once the objects assigned to it are gone.
    wl_display_flush(m_display);
    (void)wl_display_dispatch_queue_pending(m_display, m_queue);
    wl_event_queue_destroy(std::exchange(m_queue, nullptr));
}

/// True once the connection failed: nothing is sent or dispatched any more.
bool Worker::broken()
{
    // A null registry covers both a start that failed and a finished tear_down, so callers need no
    // separate check for them.
    return m_registry == nullptr || wl_display_get_error(m_display) != 0;
}

void Worker::dispatch_pending()
{
    if (!broken())
        (void)wl_display_dispatch_queue_pending(m_display, m_queue);
}

// The globals come in an order the compositor chooses, so each bind is followed by an attempt to
// make both devices. If the manager comes first, nothing is made until the seat arrives. The same
// path serves a seat announced after the earlier one was removed.
void Worker::on_global(wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version)
{
    const std::string_view kind = interface;
    if (kind == wl_seat_interface.name && m_seat == nullptr) {
        // Version 5 brings the pointer frame events that a later version's listener expects.
        m_seat =
            bind<wl_seat>(registry, name, wl_seat_interface, std::min<std::uint32_t>(version, 5));
        m_seat_name = name;
        wl_seat_add_listener(m_seat, &seat_listener, this);
    } else if (kind == wl_data_device_manager_interface.name && m_manager == nullptr) {
        // Version 3 adds the drag actions and the finish request. An older compositor keeps its
        // lower version, which is why the calls that need more check the version first.
        m_manager = bind<wl_data_device_manager>(registry, name, wl_data_device_manager_interface,
                                                 std::min<std::uint32_t>(version, 3));
    } else if (kind == zwp_primary_selection_device_manager_v1_interface.name &&
               m_primary_manager == nullptr) {
        m_primary_manager = bind<zwp_primary_selection_device_manager_v1>(
            registry, name, zwp_primary_selection_device_manager_v1_interface, 1);
    } else {
        return;
    }
    if (m_seat == nullptr)
        return;
    if (m_manager != nullptr && m_device == nullptr) {
        m_device = wl_data_device_manager_get_data_device(m_manager, m_seat);
        wl_data_device_add_listener(m_device, &data_device_listener, this);
    }
    if (m_primary_manager != nullptr && m_primary_device == nullptr) {
        m_primary_device =
            zwp_primary_selection_device_manager_v1_get_device(m_primary_manager, m_seat);
        zwp_primary_selection_device_v1_add_listener(m_primary_device, &primary_device_listener,
                                                     this);
    }
}

void Worker::on_global_remove(std::uint32_t name)
{
    if (m_seat != nullptr && name == m_seat_name)
        drop_seat();
}

/// Lets go of the seat and everything made for it: the selections it knew are unknown now.
void Worker::drop_seat()
{
    // These offers are destroyed with the index they were stored under, which also takes them out
    // of m_offer_types before the loop below.
    for (std::size_t index = 0; index < m_selection.size(); ++index)
        drop_offer(std::exchange(m_selection[index], nullptr), index);
    drop_offer(std::exchange(m_drag, {}).offer, 0);
    if (m_drop)
        drop_offer(std::exchange(m_drop, std::nullopt)->drag.offer, 0);
    // Offers announced but never named by a selection event.
    while (!m_offer_types.empty()) {
        // Copied out first, because drop_offer erases the entry it was read from.
        void* offer = m_offer_types.begin()->first;
        // The map does not record which protocol an offer belongs to. The listener it was given
        // does, and destroying it through the wrong protocol would send a wrong request.
        const bool data_offer =
            wl_proxy_get_listener(static_cast<wl_proxy*>(offer)) == &data_offer_listener;
        drop_offer(offer, data_offer ? 0 : 1);
    }
    if (m_device != nullptr) {
        // The release request tells the compositor too, but exists from a certain version on;
        // before that, just the local object can be destroyed.
        if (wl_data_device_get_version(m_device) >= WL_DATA_DEVICE_RELEASE_SINCE_VERSION)
            wl_data_device_release(m_device);
        else
            wl_data_device_destroy(m_device);
        m_device = nullptr;
    }
    if (m_primary_device != nullptr)
        zwp_primary_selection_device_v1_destroy(std::exchange(m_primary_device, nullptr));
    if (m_keyboard != nullptr)
        wl_keyboard_release(std::exchange(m_keyboard, nullptr));
    if (m_pointer != nullptr)
        wl_pointer_release(std::exchange(m_pointer, nullptr));
    if (m_seat != nullptr) {
        if (wl_seat_get_version(m_seat) >= WL_SEAT_RELEASE_SINCE_VERSION)
            wl_seat_release(m_seat);
        else
            wl_seat_destroy(m_seat);
        m_seat = nullptr;
    }
    // A serial belongs to the seat that issued it and means nothing to the next one.
    m_serial.reset();
}

// The event gives the complete set and can come again, for example when a keyboard is unplugged.
// It is compared with the objects already held, so a repeated capability does not make a second
// one.
void Worker::on_capabilities(std::uint32_t capabilities)
{
    // The same input events reach every keyboard and pointer of this client, each with the
    // serial that the window's own objects see.
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (keyboard && m_keyboard == nullptr) {
        m_keyboard = wl_seat_get_keyboard(m_seat);
        wl_keyboard_add_listener(m_keyboard, &keyboard_listener, this);
    } else if (!keyboard && m_keyboard != nullptr) {
        wl_keyboard_release(std::exchange(m_keyboard, nullptr));
    }
    if (pointer && m_pointer == nullptr) {
        m_pointer = wl_seat_get_pointer(m_seat);
        wl_pointer_add_listener(m_pointer, &pointer_listener, this);
    } else if (!pointer && m_pointer != nullptr) {
        wl_pointer_release(std::exchange(m_pointer, nullptr));
    }
}

void Worker::on_data_offer(void* offer)
{
    // Makes an empty entry even if no type follows, so that drop_seat finds and destroys this
    // offer as well.
    m_offer_types[offer];
    wl_data_offer_add_listener(static_cast<wl_data_offer*>(offer), &data_offer_listener, this);
}

void Worker::on_primary_offer(void* offer)
{
    m_offer_types[offer];
    zwp_primary_selection_offer_v1_add_listener(static_cast<zwp_primary_selection_offer_v1*>(offer),
                                                &primary_offer_listener, this);
}

// The one place where offers are destroyed. Erasing the types at the same time matters because a
// later offer may get the same address and would otherwise inherit the old list. Null is accepted
// and ignored, so callers can pass an exchanged field unchecked.
void Worker::drop_offer(void* offer, std::size_t index)
{
    if (offer == nullptr)
        return;
    m_offer_types.erase(offer);
    if (index == 0)
        wl_data_offer_destroy(static_cast<wl_data_offer*>(offer));
    else
        zwp_primary_selection_offer_v1_destroy(static_cast<zwp_primary_selection_offer_v1*>(offer));
}

void Worker::on_selection(std::size_t index, void* offer)
{
    // The compositor replaces offers instead of changing them, so the previous one is of no use
    // from here on. The comparison keeps an offer that is named twice from being destroyed while
    // still in use.
    if (m_selection[index] != offer)
        drop_offer(std::exchange(m_selection[index], offer), index);
    Owned& owned = m_owned[index];
    if (owned.text == nullptr)
        return;
    // A null offer is not in the map, so an emptied selection counts as foreign and a confirmed
    // text is lost.
    const auto types = m_offer_types.find(offer);
    const bool ours =
        types != m_offer_types.end() &&
        std::find(types->second.begin(), types->second.end(), owned.marker) != types->second.end();
    if (ours)
        owned.confirmed = true;
    else if (owned.confirmed)
        lose(index);
    // Otherwise an older selection, announced before the compositor got to this process's
    // request.
}

void Worker::on_offer_action(wl_data_offer* offer, std::uint32_t action)
{
    // Remembered for end_drop, which may finish the offer only if the compositor settled on
    // copying.
    if (offer == m_drag.offer)
        m_drag.action = action;
}

void Worker::on_drag_enter(std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y,
                           wl_data_offer* offer)
{
    // Stores the new drag and destroys the offer of an earlier one that is still there. The action
    // starts at 0, meaning none chosen yet.
    drop_offer(std::exchange(m_drag, Drag{offer, serial, std::nullopt, x, y, 0}).offer, 0);
    if (offer == nullptr)
        return;
    const auto types = m_offer_types.find(offer);
    const bool files = types != m_offer_types.end() &&
                       std::find(types->second.begin(), types->second.end(), k_file_list_type) !=
                           types->second.end();
    // Without a drop callback the window stays unset, and the drag is refused like one over an
    // unknown surface.
    if (files && m_options.on_drop)
        m_drag.window =
            m_targets->with_lock([&](const auto& targets) -> std::optional<std::uint32_t> {
                // The surface serves as a key by its address and is not used as an object, since
                // it belongs to the window's thread.
                const auto target = targets.find(surface);
                if (target == targets.end())
                    return std::nullopt;
                return target->second;
            });
    if (!m_drag.window) {
        // A null type tells the source that this place takes nothing, so the drag can show it.
        wl_data_offer_accept(offer, serial, nullptr);
        return;
    }
    wl_data_offer_accept(offer, serial, std::string(k_file_list_type).c_str());
    // Older offers know no actions: their drops are copies.
    if (wl_data_offer_get_version(offer) >= WL_DATA_OFFER_SET_ACTIONS_SINCE_VERSION)
        wl_data_offer_set_actions(offer, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY,
                                  WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
}

void Worker::on_drag_motion(wl_fixed_t x, wl_fixed_t y)
{
    if (m_drag.offer == nullptr)
        return;
    m_drag.x = x;
    m_drag.y = y;
    // Repeats the acceptance with the serial of the enter event, as motion events bring no serial
    // of their own.
    if (m_drag.window)
        wl_data_offer_accept(m_drag.offer, m_drag.serial, std::string(k_file_list_type).c_str());
}

void Worker::on_drag_leave()
{
    drop_offer(std::exchange(m_drag, {}).offer, 0);
}

void Worker::on_drop()
{
    // Taking the drag out of m_drag keeps a following leave or enter event from destroying an
    // offer whose content is still being read.
    Drag drag = std::exchange(m_drag, {});
    if (drag.offer == nullptr)
        return;
    // The older drop is given up without calling the window, and its pipe is closed.
    if (m_drop)
        end_drop(PipeStep::Failed);
    std::array<int, 2> ends{-1, -1};
    // A drop on a refused place ends here, before a pipe is made: the check of the window comes
    // first in the condition.
    if (!drag.window || broken() || pipe2(ends.data(), O_CLOEXEC) != 0) {
        drop_offer(drag.offer, 0);
        return;
    }
    backend::UniqueFd read_end(ends[0]);
    backend::UniqueFd write_end(ends[1]);
    wl_data_offer_receive(drag.offer, std::string(k_file_list_type).c_str(), write_end.get());
    wl_display_flush(m_display);
    // The end of content shows only once all copies of the write end are closed, so keeping this
    // one would turn every finished list into a time-out.
    write_end.reset();
    m_drop.emplace(
        DropRead{drag, PipeReceive(std::move(read_end), m_options.limits, Clock::now())});
}

/// Hands a completely read file list to the window and lets the offer go; a drop that failed
/// or named no local file is let go without a word.
void Worker::end_drop(PipeStep step)
{
    // Moved out before the callback runs, so m_drop is already free while the window handles the
    // paths.
    DropRead done = std::move(*m_drop);
    m_drop.reset();
    wl_data_offer* offer = done.drag.offer;
    if (step == PipeStep::Done) {
        // The window can be dereferenced: on_drop lets go of drags without one before it fills
        // m_drop.
        WaylandDrop drop{*done.drag.window, wl_fixed_to_double(done.drag.x),
                         wl_fixed_to_double(done.drag.y), uri_list_local_paths(done.pipe.take())};
        if (!drop.paths.empty())
            m_options.on_drop(std::move(drop));
        // Finishing is an error unless the compositor settled on an action.
        if (!broken() && wl_data_offer_get_version(offer) >= WL_DATA_OFFER_FINISH_SINCE_VERSION &&
            done.drag.action == WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY)
            wl_data_offer_finish(offer);
    }
    // Comes after finish, which is a request on this same offer. For a failed drop, destroying the
    // offer unfinished is what tells the compositor.
    drop_offer(offer, 0);
}

void Worker::on_send(void* source, const char* type, int fd)
{
    // Takes the descriptor before the checks, so the early return closes it as well and the reader
    // sees an end instead of waiting.
    backend::UniqueFd pipe(fd);
    const auto owned = std::find_if(m_owned.begin(), m_owned.end(),
                                    [&](const Owned& o) { return o.source == source; });
    // Asking for the marker type gets an empty answer: it identifies the source and carries no
    // content.
    const bool text_type = std::find(offered_types.begin(), offered_types.end(),
                                     std::string_view(type)) != offered_types.end();
    if (owned == m_owned.end() || !text_type)
        return;
    const Clock::time_point now = Clock::now();
    // Tries to write at once. A short text usually fits into the pipe and is done here, with its
    // descriptor closed; a longer one is kept, and wait goes on with it when the pipe has room.
    PipeSend send(std::move(pipe), owned->text, m_options.send_idle, now);
    if (send.write_available(now) == PipeStep::More)
        m_outgoing.push_back(std::move(send));
}

// The compositor cancels a source when another one replaced it. A source that start_write already
// gave up is no longer in m_owned, so its event cannot hit the newer text.
void Worker::on_cancelled(void* source)
{
    for (std::size_t index = 0; index < m_owned.size(); ++index)
        if (m_owned[index].source == source)
            lose(index);
}

void Worker::on_check_done(wl_callback* callback)
{
    wl_callback_destroy(callback);
    for (std::size_t index = 0; index < m_owned.size(); ++index) {
        if (m_owned[index].check != callback)
            continue;
        // Cleared before lose is called, because the callback was destroyed above and lose
        // destroys a check that is still set.
        m_owned[index].check = nullptr;
        if (!m_owned[index].confirmed)
            lose(index);
    }
}

/// Forgets an owned selection and destroys its source; the held text is cleared unless a newer
/// write took its place.
void Worker::lose(std::size_t index)
{
    // The slot is emptied first, so the state is already that of a lost selection when the shared
    // state is told.
    Owned gone = std::exchange(m_owned[index], {});
    // Destroying the callback keeps its done event from arriving later and being judged against a
    // newer source.
    if (gone.check != nullptr)
        wl_callback_destroy(gone.check);
    if (gone.source != nullptr) {
        if (index == 0)
            wl_data_source_destroy(static_cast<wl_data_source*>(gone.source));
        else
            zwp_primary_selection_source_v1_destroy(
                static_cast<zwp_primary_selection_source_v1*>(gone.source));
    }
    if (gone.text == nullptr)
        return;
    m_shared->forget(index == 1 ? ClipboardSelection::Primary : ClipboardSelection::Clipboard,
                     gone.text);
}

void Worker::take_commands()
{
    // Holds commands back until both start round trips are over. A broken connection lets them
    // through, since its done event will not come and the commands still need an answer.
    if (m_starting != nullptr && !broken())
        return;
    // Writes start right here, while reads are added to m_reads.
    m_shared->take_commands(m_reads, [this](Command command) { start_write(std::move(command)); });
    if (!m_read && !m_reads.empty()) {
        Command command = std::move(m_reads.front());
        m_reads.pop_front();
        start_read(std::move(command));
    }
}

void Worker::start_write(Command command)
{
    const std::size_t index = clipboard_selection_index(command.request.selection);
    // The previous source goes before the new one is made, along with its pending check.
    lose(index);
    Owned& owned = m_owned[index];
    // Set before the connection is checked, so that lose has a text to name when it tells the
    // shared state to forget this write.
    owned.text = std::move(command.text);
    const bool primary = index == 1;
    if (broken() || (primary ? m_primary_device == nullptr : m_device == nullptr)) {
        lose(index);
        return;
    }
    // Unique among the services of every process on the display.
    owned.marker = "application/x-quorv-selection;id=" + std::to_string(getpid()) + "." +
                   std::to_string(reinterpret_cast<std::uintptr_t>(m_shared.get())) + "." +
                   std::to_string(++m_sources_made);
    // Without any input seen yet the compositor is likely to refuse; the check tells.
    const std::uint32_t serial = m_serial.value_or(0);
    if (primary) {
        // The listener and all types, marker included, are set before the selection is claimed, so
        // the offer announced for it already lists everything. on_selection relies on finding the
        // marker there.
        auto* source = zwp_primary_selection_device_manager_v1_create_source(m_primary_manager);
        zwp_primary_selection_source_v1_add_listener(source, &primary_source_listener, this);
        for (std::string_view type : offered_types)
            zwp_primary_selection_source_v1_offer(source, std::string(type).c_str());
        zwp_primary_selection_source_v1_offer(source, owned.marker.c_str());
        zwp_primary_selection_device_v1_set_selection(m_primary_device, source, serial);
        owned.source = source;
    } else {
        wl_data_source* source = wl_data_device_manager_create_data_source(m_manager);
        wl_data_source_add_listener(source, &data_source_listener, this);
        for (std::string_view type : offered_types)
            wl_data_source_offer(source, std::string(type).c_str());
        wl_data_source_offer(source, owned.marker.c_str());
        wl_data_device_set_selection(m_device, source, serial);
        owned.source = source;
    }
    // Requests are handled in order, so the done event comes after the compositor dealt with the
    // claim. If it took the selection, the matching selection event has arrived by then and set
    // `confirmed`.
    owned.check = wl_display_sync(m_wrapper);
    wl_callback_add_listener(owned.check, &check_listener, this);
}

void Worker::start_read(Command command)
{
    const ClipboardKind kind = command.request.kind;
    const std::size_t index = clipboard_selection_index(command.request.selection);
    // This process's own content is answered here: the compositor would only hand the request
    // back to this thread.
    if (m_owned[index].text != nullptr) {
        // The text is copied into the result. A request for HTML, an image or files gets Empty, as
        // this process owns plain text alone.
        command.reply(
            kind == ClipboardKind::Text
                ? ClipboardReadResult{ClipboardReadStatus::Ok, kind, *m_owned[index].text, {}}
                : clipboard_status(kind, ClipboardReadStatus::Empty));
        return;
    }
    if (broken() || (index == 1 ? m_primary_device == nullptr : m_device == nullptr)) {
        command.reply(clipboard_status(kind, ClipboardReadStatus::Unavailable));
        return;
    }
    void* offer = m_selection[index];
    // With no current offer the lookup finds nothing and the read answers Empty, the same as for
    // an offer without a fitting type.
    const auto types = m_offer_types.find(offer);
    const std::optional<std::string> type =
        types != m_offer_types.end() ? clipboard_offered_type(kind, types->second) : std::nullopt;
    if (!type) {
        command.reply(clipboard_status(kind, ClipboardReadStatus::Empty));
        return;
    }
    std::array<int, 2> ends{-1, -1};
    // Close-on-exec matters for the write end above all: a child process that inherited it would
    // hold the pipe open, and the end of content would not show.
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        command.reply(clipboard_status(kind, ClipboardReadStatus::Unavailable));
        return;
    }
    backend::UniqueFd read_end(ends[0]);
    backend::UniqueFd write_end(ends[1]);
    if (index == 0)
        wl_data_offer_receive(static_cast<wl_data_offer*>(offer), type->c_str(), write_end.get());
    else
        zwp_primary_selection_offer_v1_receive(static_cast<zwp_primary_selection_offer_v1*>(offer),
                                               type->c_str(), write_end.get());
    // The request carries a copy of the descriptor; ours must close for the end to show.
    wl_display_flush(m_display);
    write_end.reset();
    // The silence deadline starts now, so an owner that does not react at all also runs into it.
    m_read.emplace(ActiveRead{std::move(command),
                              PipeReceive(std::move(read_end), m_options.limits, Clock::now())});
}

/// Answers the current read and starts the next one.
void Worker::finish(ClipboardReadResult result)
{
    // The command is moved out and the pipe closed before the reply runs. Callers have built
    // `result` by then, so nothing in it refers to the read being reset.
    Command done = std::move(m_read->command);
    m_read.reset();
    done.reply(std::move(result));
    if (!m_reads.empty()) {
        Command command = std::move(m_reads.front());
        m_reads.pop_front();
        start_read(std::move(command));
    }
}

void Worker::check_deadlines(Clock::time_point now)
{
    if (m_read && m_read->pipe.timed_out(now))
        finish(clipboard_status(m_read->command.request.kind, ClipboardReadStatus::TimedOut));
    if (m_drop && m_drop->pipe.timed_out(now))
        end_drop(PipeStep::Failed);
    // Removing an entry closes its pipe, so the reader sees the content end early. The limit is on
    // silence, not total time: a slow reader that keeps taking bytes stays.
    std::erase_if(m_outgoing, [&](const PipeSend& send) { return send.timed_out(now); });
}

// Sleeps until something can move on, then handles the pipes that are ready. Events read from the
// connection are only sorted into queues here; the next pass of run dispatches them.
void Worker::wait(const std::stop_token& stop)
{
    // Another thread (the window's) reads the same connection: both take part in each read
    // through prepare, poll and read, and whoever reads sorts the events into their queues.
    bool prepared = false;
    if (!broken()) {
        // Preparing fails as long as this queue still holds events, so they are dispatched until
        // it is empty. This can add an outgoing text or a drop, which is why the descriptors are
        // gathered afterwards.
        while (wl_display_prepare_read_queue(m_display, m_queue) != 0) {
            if (wl_display_dispatch_queue_pending(m_display, m_queue) < 0)
                break;
        }
        prepared = !broken();
    }
    std::vector<pollfd> fds;
    // The first four places are fixed: wake descriptor, connection, read and drop. poll ignores an
    // entry with descriptor -1, so an absent one keeps its place and the indexes below hold.
    fds.push_back(pollfd{m_shared->wake_fd, POLLIN, 0});
    short display_events = POLLIN;
    // A full output buffer leaves requests unsent. Waiting for room as well wakes the thread to
    // flush the rest on the next pass.
    if (prepared && wl_display_flush(m_display) < 0 && errno == EAGAIN)
        display_events |= POLLOUT;
    fds.push_back(pollfd{prepared ? wl_display_get_fd(m_display) : -1, display_events, 0});
    fds.push_back(pollfd{m_read ? m_read->pipe.fd() : -1, POLLIN, 0});
    fds.push_back(pollfd{m_drop ? m_drop->pipe.fd() : -1, POLLIN, 0});
    std::optional<Clock::time_point> until;
    if (m_read)
        until = m_read->pipe.deadline();
    if (m_drop)
        until = until ? std::min(*until, m_drop->pipe.deadline()) : m_drop->pipe.deadline();
    for (const PipeSend& send : m_outgoing) {
        fds.push_back(pollfd{send.fd(), POLLOUT, 0});
        until = until ? std::min(*until, send.deadline()) : send.deadline();
    }
    // Without an open transfer there is no deadline, and the thread sleeps until an event or the
    // wake descriptor.
    int timeout = -1;
    if (until) {
        // Rounded up, so 0.4 ms left becomes 1 ms and not 0, which would spin until the deadline.
        // One already past gives 0, and 90 s gives 60000, after which the next pass computes the
        // rest.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
        timeout = int(std::clamp<std::int64_t>(left.count(), 0, 60'000));
    }
    if (stop.stop_requested())
        timeout = 0;
    const int ready = poll(fds.data(), fds.size(), timeout);
    // A successful prepare must be followed by a read or a cancel, or another thread reading this
    // connection would wait for this one. Room for output alone is no reason to read, so that case
    // cancels.
    if (prepared) {
        if (ready > 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
            (void)wl_display_read_events(m_display);
        else
            wl_display_cancel_read(m_display);
    }
    // Covers a time-out and an interrupted poll. The next pass of run checks the deadlines, so
    // nothing needs doing here.
    if (ready <= 0)
        return;
    if ((fds[0].revents & POLLIN) != 0)
        m_shared->take_wake();
    const Clock::time_point now = Clock::now();
    // Compared with 0 and not just POLLIN: when the writer closes without leftover data, POLLHUP
    // may come alone, and reading is what finds the end.
    if (m_read && fds[2].revents != 0) {
        const ClipboardKind kind = m_read->command.request.kind;
        switch (m_read->pipe.read_available(now)) {
        case PipeStep::More:
            break;
        case PipeStep::Done:
            // Latin-1 is false because clipboard_offered_type does not choose the `STRING` type.
            // The bytes are taken out before finish resets the read.
            finish(clipboard_decode(kind, false, m_read->pipe.take()));
            break;
        case PipeStep::TooLarge:
            finish(clipboard_status(kind, ClipboardReadStatus::TooLarge));
            break;
        case PipeStep::Failed:
            finish(clipboard_status(kind, ClipboardReadStatus::Unavailable));
            break;
        }
    }
    // Place 3 still belongs to this drop, since answering a read above does not touch m_drop.
    if (m_drop && fds[3].revents != 0) {
        const PipeStep step = m_drop->pipe.read_available(now);
        if (step != PipeStep::More)
            end_drop(step);
    }
    // Outgoing pipes follow the four fixed places in the order of m_outgoing, so two of them use 4
    // and 5. The count is captured by reference and goes up for each entry, kept or removed;
    // nothing may change m_outgoing between gathering and this point.
    std::size_t at = 4;
    std::erase_if(m_outgoing, [&](PipeSend& send) {
        const short revents = fds[at++].revents;
        return revents != 0 && send.write_available(now) != PipeStep::More;
    });
}

// The callers' side of the clipboard. Its methods queue work or look at shared state under a lock,
// and do not wait for the compositor; shut_down is the exception, as it joins the thread.
class WaylandService final : public WaylandClipboard {
public:
    WaylandService(std::shared_ptr<Shared> shared, std::shared_ptr<DropTargets> targets,
                   std::jthread thread)
        : m_shared(std::move(shared))
        , m_targets(std::move(targets))
        , m_thread(std::move(thread))
    {
    }
    ~WaylandService() override { shut_down(); }
    WaylandService(const WaylandService&) = delete;
    WaylandService& operator=(const WaylandService&) = delete;

    void read(ClipboardRequest request, ClipboardReply reply) override
    {
        // After shut_down nobody would take the command, so it is answered directly on the
        // caller's thread. Otherwise the reply runs on the clipboard thread.
        if (!m_thread.joinable()) {
            reply(clipboard_status(request.kind, ClipboardReadStatus::Unavailable));
            return;
        }
        m_shared->queue_read(request, std::move(reply));
    }

    // True means that the text was queued, not that the compositor accepted it: a refusal shows
    // later, when the check in the Worker loses the selection.
    bool write_text(ClipboardSelection selection, std::string text) override
    {
        if (!m_thread.joinable())
            return false;
        m_shared->queue_write(selection, std::move(text));
        return true;
    }

    bool holds_text(ClipboardSelection selection, std::string_view text) const override
    {
        return m_shared->holds(selection, text);
    }

    void add_drop_target(wl_surface* surface, std::uint32_t window) override
    {
        // Takes effect from the next enter event; a drag already over the surface keeps the answer
        // it got on entering.
        m_targets->with_lock([&](auto& targets) { targets[surface] = window; });
    }

    void remove_drop_target(wl_surface* surface) override
    {
        m_targets->with_lock([&](auto& targets) { targets.erase(surface); });
    }

    void shut_down() override
    {
        // A joined thread is no longer joinable, so an explicit call followed by the destructor's
        // is fine.
        if (!m_thread.joinable())
            return;
        // The order counts: poll does not watch the stop token, so the wake has to come after the
        // request for the loop to see it.
        m_thread.request_stop();
        m_shared->wake();
        m_thread.join();
        // After the join the worker no longer touches the shared state, so holds_text finds
        // nothing held from here on.
        m_shared->held.with_lock([](auto& held) { held = {}; });
    }

private:
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<DropTargets> m_targets;
    std::jthread m_thread;
};

} // namespace

// The display must stay connected until the returned service is shut down or destroyed. Problems
// with the connection itself do not show here, because the Worker starts on its thread; they
// appear as Unavailable reads.
Result<std::shared_ptr<WaylandClipboard>> wayland_clipboard_open(wl_display* display,
                                                                 WaylandClipboardOptions options)
{
    auto shared = std::make_shared<Shared>();
    if (shared->wake_fd < 0)
        return Failure::text(std::strerror(errno));
    auto targets = std::make_shared<DropTargets>();
    // The lambda holds its own references to the shared state, and the Worker is made inside it,
    // so it is created, used and destroyed on the one thread.
    Result<std::jthread> thread =
        spawn_thread("quorv-clipboard", [shared, targets, display, options](std::stop_token stop) {
            Worker worker(shared, targets, display, options);
            worker.run(stop);
        });
    if (!thread.ok())
        return thread.failure();
    return std::shared_ptr<WaylandClipboard>(std::make_shared<WaylandService>(
        std::move(shared), std::move(targets), std::move(thread).value()));
}

} // namespace quorv::app
