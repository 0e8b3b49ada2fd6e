/*
 * Asks the desktop portal for a file dialog over a private user-bus connection and blocks until a
 * Response signal, an error or the time limit. The call itself returns only the path of a request
 * object; the user's answer comes later as a signal on that object. The signal handler writes into
 * a Response on the caller's stack, and the loop at the end pumps the bus until it is filled.
 * Failures to connect and replies that mean no portal become Unavailable, while other bus errors
 * become Failed with a text.
 */
#include "quorv-app/workspace/portal_file_chooser.h"

#include "quorv-app/clipboard/uri_list.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <systemd/sd-bus.h>

namespace quorv::app {

namespace {

using Kind = PortalFileAnswer::Kind;

constexpr const char* k_service = "org.freedesktop.portal.Desktop";
constexpr const char* k_object = "/org/freedesktop/portal/desktop";
constexpr const char* k_chooser = "org.freedesktop.portal.FileChooser";
constexpr const char* k_request = "org.freedesktop.portal.Request";

/// Owns one sd-bus object through its unref function.
template <typename T, T* (*Unref)(T*)>
class BusRef {
public:
    BusRef() = default;
    ~BusRef()
    {
        if (m_ptr != nullptr)
            Unref(m_ptr);
    }
    // A copy would release the same reference twice.
    BusRef(const BusRef&) = delete;
    BusRef& operator=(const BusRef&) = delete;
    // Lets an sd-bus function store a new reference here. A pointer already held would be
    // overwritten without being released, so call it on an empty holder.
    T** out() { return &m_ptr; }
    T* get() const { return m_ptr; }

private:
    T* m_ptr = nullptr;
};

using Bus = BusRef<sd_bus, sd_bus_flush_close_unref>;
using Message = BusRef<sd_bus_message, sd_bus_message_unref>;
using Slot = BusRef<sd_bus_slot, sd_bus_slot_unref>;

// Frees the strings sd-bus may put in the error. The name is empty while no error is set, and the
// text falls back to the name when the error has no message.
class BusError {
public:
    ~BusError() { sd_bus_error_free(&m_error); }
    sd_bus_error* get() { return &m_error; }
    std::string_view name() const { return m_error.name != nullptr ? m_error.name : ""; }
    std::string text() const
    {
        if (m_error.message != nullptr)
            return m_error.message;
        return std::string(name());
    }

private:
    sd_bus_error m_error = SD_BUS_ERROR_NULL;
};

PortalFileAnswer answer(Kind kind, std::string error = {})
{
    PortalFileAnswer out;
    out.kind = kind;
    out.error = std::move(error);
    return out;
}

// sd-bus reports failure as a negative errno, while strerror wants it positive: -2 is looked up as
// 2.
PortalFileAnswer failed_with(int r)
{
    return answer(Kind::Failed, std::strerror(-r));
}

/// The bus answers these when there is no portal, or one without a file chooser.
bool means_unavailable(std::string_view name)
{
    static constexpr std::array<std::string_view, 6> names{
        "org.freedesktop.DBus.Error.ServiceUnknown",
        "org.freedesktop.DBus.Error.NameHasNoOwner",
        "org.freedesktop.DBus.Error.UnknownMethod",
        "org.freedesktop.DBus.Error.UnknownObject",
        "org.freedesktop.DBus.Error.UnknownInterface",
        "org.freedesktop.DBus.Error.Spawn.ServiceNotFound",
    };
    for (std::string_view known : names)
        if (name == known)
            return true;
    return false;
}

/// The request object the portal makes for our token: the sender's unique name without its
/// ':' and with '.' as '_'.
std::string request_path(std::string_view unique_name, std::string_view token)
{
    // For the unique name ":1.42" and the token "quorv1" the path ends in "/request/1_42/quorv1".
    std::string sender;
    for (const char c : unique_name) {
        if (c == ':')
            continue;
        sender.push_back(c == '.' ? '_' : c);
    }
    return std::string(k_object) + "/request/" + sender + "/" + std::string(token);
}

std::string fresh_token()
{
    // Atomic, so choosers running on several threads of this process get different tokens and so
    // different request paths. The first one is "quorv1".
    static std::atomic<std::uint64_t> counter{0};
    return "quorv" + std::to_string(++counter);
}

/// The Response signal's outcome, filled by the signal handler.
struct Response {
    bool arrived = false;
    // Starts as neither 0 (chosen) nor 1 (cancelled), so a response whose code was never read
    // cannot pass for a choice.
    std::uint32_t code = 2;
    std::vector<std::string> uris;
    int error = 0;
};

// Walks the a{sv} results and collects the strings under "uris", skipping the values of other
// keys. Entering a container gives a positive number for an entry, 0 at the end of the array and a
// negative errno on failure, so the sign is checked again after the loop. Each container entered
// has to be left in turn, or the next read would start in the wrong place.
int read_uris(sd_bus_message* m, Response& response)
{
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0)
        return r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0)
            return r;
        if (std::string_view(key) == "uris") {
            if ((r = sd_bus_message_enter_container(m, 'v', "as")) < 0)
                return r;
            if ((r = sd_bus_message_enter_container(m, 'a', "s")) < 0)
                return r;
            const char* uri = nullptr;
            while ((r = sd_bus_message_read(m, "s", &uri)) > 0)
                response.uris.emplace_back(uri);
            if (r < 0)
                return r;
            // Leaves the string array and then the variant around it; the dictionary entry is left
            // below, for both branches.
            if ((r = sd_bus_message_exit_container(m)) < 0 ||
                (r = sd_bus_message_exit_container(m)) < 0)
                return r;
        } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
            return r;
        }
        if ((r = sd_bus_message_exit_container(m)) < 0)
            return r;
    }
    if (r < 0)
        return r;
    return sd_bus_message_exit_container(m);
}

int on_response(sd_bus_message* m, void* user, sd_bus_error* /*error*/)
{
    auto& response = *static_cast<Response*>(user);
    // Set before parsing, so that a malformed signal also ends the wait. The parse failure travels
    // in response.error, which is examined before the code.
    response.arrived = true;
    int r = sd_bus_message_read(m, "u", &response.code);
    if (r >= 0)
        r = read_uris(m, response);
    if (r < 0)
        response.error = r;
    return 0;
}

int append_option_text(sd_bus_message* m, const char* key, const std::string& value)
{
    return sd_bus_message_append(m, "{sv}", key, "s", value.c_str());
}

int append_option_bool(sd_bus_message* m, const char* key, bool value)
{
    // sd-bus reads a "b" argument as an int, so the value is passed as 1 or 0.
    return sd_bus_message_append(m, "{sv}", key, "b", value ? 1 : 0);
}

/// A path travels as bytes with one NUL byte at the end.
int append_option_path(sd_bus_message* m, const char* key, const std::string& path)
{
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0)
        r = sd_bus_message_append(m, "s", key);
    if (r >= 0)
        r = sd_bus_message_open_container(m, 'v', "ay");
    // The extra byte is the terminator that c_str() guarantees: "/tmp" travels as 5 bytes.
    if (r >= 0)
        r = sd_bus_message_append_array(m, 'y', path.c_str(), path.size() + 1);
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    return r;
}

int append_request(sd_bus_message* m, const PortalFileRequest& request, const std::string& token)
{
    // No parent window identifier: the dialog cannot be tied to our window on every desktop.
    int r = sd_bus_message_append(m, "ss", "", request.title.c_str());
    if (r >= 0)
        r = sd_bus_message_open_container(m, 'a', "{sv}");
    // Must be the token used for the path already being watched, or the Response would come from a
    // different object.
    if (r >= 0)
        r = append_option_text(m, "handle_token", token);
    if (r >= 0)
        r = append_option_bool(m, "modal", true);
    if (r >= 0 && request.directory)
        r = append_option_bool(m, "directory", true);
    if (r >= 0 && request.multiple)
        r = append_option_bool(m, "multiple", true);
    if (r >= 0 && request.current_name)
        r = append_option_text(m, "current_name", *request.current_name);
    if (r >= 0 && request.current_folder)
        r = append_option_path(m, "current_folder", *request.current_folder);
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    return r;
}

/// Listens for the Response signal of the request object at `path`.
int watch_response(sd_bus* bus, Slot& slot, const std::string& path, Response& response)
{
    return sd_bus_match_signal(bus, slot.out(), nullptr, path.c_str(), k_request, "Response",
                               on_response, &response);
}

} // namespace

PortalFileAnswer portal_file_chooser(const PortalFileRequest& request,
                                     std::chrono::milliseconds limit)
{
    // Fixed before connecting, so the time spent on the bus call counts against the limit too.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Bus bus;
    if (sd_bus_open_user(bus.out()) < 0)
        return answer(Kind::Unavailable);
    const char* unique = nullptr;
    if (int r = sd_bus_get_unique_name(bus.get(), &unique); r < 0)
        return failed_with(r);
    const std::string token = fresh_token();
    std::string path = request_path(unique, token);
    // The signal may come before the call returns: listen first.
    Response response;
    // Declared after the response, so the match is dropped before the object its handler writes to
    // is destroyed.
    Slot watch;
    if (int r = watch_response(bus.get(), watch, path, response); r < 0)
        return failed_with(r);

    Message call;
    int r = sd_bus_message_new_method_call(bus.get(), call.out(), k_service, k_object, k_chooser,
                                           request.method.c_str());
    if (r >= 0)
        r = append_request(call.get(), request, token);
    if (r < 0)
        return failed_with(r);
    BusError error;
    Message reply;
    // The timeout is in microseconds, so 30 s. It covers just the reply that names the request
    // object, not the user's decision.
    if (sd_bus_call(bus.get(), call.get(), 30'000'000, error.get(), reply.out()) < 0) {
        if (means_unavailable(error.name()))
            return answer(Kind::Unavailable);
        return answer(Kind::Failed, error.text());
    }
    const char* handle = nullptr;
    if (int rr = sd_bus_message_read(reply.get(), "o", &handle); rr < 0)
        return failed_with(rr);
    // Portals older than the handle token answer on an object of their own choosing.
    Slot other_watch;
    // The first watch stays in place and both fill the same response, so it does not matter which
    // of them catches the signal.
    if (path != handle) {
        path = handle;
        if (int rr = watch_response(bus.get(), other_watch, path, response); rr < 0)
            return failed_with(rr);
    }
    while (!response.arrived) {
        const int processed = sd_bus_process(bus.get(), nullptr);
        if (processed < 0)
            return failed_with(processed);
        // A positive result means a message was handled. Look at the response again before
        // sleeping, since that message may have been the signal.
        if (processed > 0)
            continue;
        const auto now = std::chrono::steady_clock::now();
        // Running out of time is reported like a dismissed dialog, not as a failure.
        if (now >= deadline)
            return answer(Kind::Cancelled);
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        if (int rr = sd_bus_wait(bus.get(), static_cast<std::uint64_t>(left.count())); rr < 0)
            return failed_with(rr);
    }
    if (response.error < 0)
        return failed_with(response.error);
    if (response.code == 1)
        return answer(Kind::Cancelled);
    if (response.code != 0)
        return answer(Kind::Failed,
                      "the file chooser ended with code " + std::to_string(response.code));
    // URIs that do not yield a local path are dropped. If none is left, the answer becomes
    // Cancelled, so Chosen comes with at least one path.
    PortalFileAnswer out = answer(Kind::Chosen);
    for (const std::string& uri : response.uris)
        if (std::optional<std::string> local = file_uri_local_path(uri))
            out.paths.push_back(std::move(*local));
    if (out.paths.empty())
        out.kind = Kind::Cancelled;
    return out;
}

} // namespace quorv::app
