#include "quorv-app/instance/instance_server.h"

#include "quorv-core/text/utf8.h"
#include "quorv-core/thread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace quorv::app {

namespace {

constexpr std::size_t k_header_size = 13;
/// A request is read whole; anything larger is not a launch.
constexpr std::size_t k_request_cap = 16 * 1024 * 1024;
/// One deadline for the whole connection, so that a client dripping bytes cannot hold up the
/// launches queued behind it.
constexpr std::chrono::milliseconds k_connection_deadline{3000};
/// Well inside the client's own 3 s wait for the reply.
constexpr std::chrono::milliseconds k_answer_wait{1500};

/// A launch names a few files; a request with more targets than this is not one, and would
/// cost the event loop work out of proportion to anything it opens.
constexpr std::size_t k_targets_max = 4096;
/// The most fields such a request can hold: a merge record has five.
constexpr std::size_t k_fields_max = 5 * k_targets_max;
/// Connections read at the same time; a silent one holds only its own slot.
constexpr std::size_t k_connections_max = 16;

constexpr std::uint64_t k_u64_max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t k_i64_max = std::numeric_limits<std::int64_t>::max();

Failure malformed(const char* what)
{
    return Failure::text(std::string("malformed open request: ") + what);
}

struct Number {
    bool negative = false;
    std::uint64_t magnitude = 0;
};

/// An optional "+" (or "-" when allowed) and at least one digit, nothing else; none on any
/// other text or an overflow of 64 bits.
std::optional<Number> parse_number(std::string_view text, bool allow_minus)
{
    Number number;
    if (!text.empty() && (text[0] == '+' || (allow_minus && text[0] == '-'))) {
        number.negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (number.magnitude > (k_u64_max - digit) / 10)
            return std::nullopt;
        number.magnitude = number.magnitude * 10 + digit;
    }
    return number;
}

/// The fields of a body that ends in NUL, split at every NUL; none when there are more than a
/// request of the most targets holds.
std::optional<std::vector<std::string_view>> split_fields(std::string_view body)
{
    body.remove_suffix(1);
    std::vector<std::string_view> fields;
    for (;;) {
        if (fields.size() == k_fields_max)
            return std::nullopt;
        const std::size_t end = body.find('\0');
        fields.push_back(body.substr(0, end));
        if (end == std::string_view::npos)
            return fields;
        body.remove_prefix(end + 1);
    }
}

std::size_t target_count(const OpenRequest& request)
{
    return request.opens.size() + request.adds.size() + request.diffs.size() +
           request.merges.size();
}

/// A path with its 0-based line and column texts, as the first three versions carry them.
Result<OpenTarget> triple_target(std::string_view path, std::string_view line,
                                 std::string_view column)
{
    std::optional<std::uint64_t> column_value;
    if (!column.empty()) {
        const std::optional<Number> number = parse_number(column, false);
        if (!number)
            return malformed("column");
        column_value = number->magnitude == k_u64_max ? k_u64_max : number->magnitude + 1;
    }
    if (path.empty())
        return malformed("empty path");
    OpenTarget target{std::string(path), std::nullopt};
    if (line.empty())
        return target;
    const std::optional<Number> number = parse_number(line, false);
    if (!number || number->magnitude >= k_i64_max)
        return malformed("line");
    target.position =
        GotoPosition{static_cast<std::int64_t>(number->magnitude) + 1, column_value, {}, {}};
    return target;
}

/// One of the 1-based parts after the line of a location: empty, or a positive number.
bool read_location_part(std::string_view text, std::optional<std::uint64_t>& out)
{
    if (text.empty())
        return true;
    const std::optional<Number> number = parse_number(text, false);
    if (!number || number->magnitude == 0)
        return false;
    out = number->magnitude;
    return true;
}

/// "L:C:EL:EC", 1-based, the line signed; empty for no position.
Result<std::optional<GotoPosition>> location_position(std::string_view text)
{
    if (text.empty())
        return std::optional<GotoPosition>();
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    if (parts.size() != 4)
        return malformed("location");
    const std::optional<Number> line = parse_number(parts[0], true);
    const std::uint64_t line_limit = line && line->negative ? k_i64_max + 1 : k_i64_max;
    if (!line || line->magnitude == 0 || line->magnitude > line_limit)
        return malformed("location line");
    GotoPosition position;
    position.line = line->negative ? static_cast<std::int64_t>(0 - line->magnitude)
                                   : static_cast<std::int64_t>(line->magnitude);
    if (!read_location_part(parts[1], position.column) ||
        !read_location_part(parts[2], position.end_line) ||
        !read_location_part(parts[3], position.end_column))
        return malformed("location part");
    if (position.end_column && !position.end_line)
        return malformed("end column without an end line");
    return std::optional<GotoPosition>(position);
}

Result<void> decode_triples(std::string_view body, OpenRequest& request)
{
    if (body.empty())
        return {};
    if (body.back() != '\0')
        return malformed("unterminated field");
    const std::optional<std::vector<std::string_view>> split = split_fields(body);
    if (!split)
        return malformed("too many targets");
    const std::vector<std::string_view>& fields = *split;
    if (fields.size() % 3 != 0)
        return malformed("incomplete target");
    for (std::size_t i = 0; i < fields.size(); i += 3) {
        QUORV_TRY(OpenTarget target, triple_target(fields[i], fields[i + 1], fields[i + 2]));
        request.opens.push_back(std::move(target));
    }
    if (target_count(request) > k_targets_max)
        return malformed("too many targets");
    return {};
}

Result<void> decode_records(std::string_view body, int version, OpenRequest& request)
{
    if (body.empty())
        return {};
    if (body.back() != '\0' || body.size() < 2)
        return malformed("unterminated field");
    const std::optional<std::vector<std::string_view>> split = split_fields(body);
    if (!split)
        return malformed("too many targets");
    const std::vector<std::string_view>& fields = *split;
    std::size_t next = 0;
    // The record's fields, or none when the body ends before all of them or, for a record of
    // paths only, one is empty.
    const auto take = [&](std::size_t count,
                          bool paths) -> std::optional<std::vector<std::string>> {
        if (fields.size() - next < count)
            return std::nullopt;
        for (std::size_t i = next; paths && i < next + count; ++i)
            if (fields[i].empty())
                return std::nullopt;
        std::vector<std::string> taken(fields.begin() + static_cast<std::ptrdiff_t>(next),
                                       fields.begin() + static_cast<std::ptrdiff_t>(next + count));
        next += count;
        return taken;
    };
    while (next < fields.size()) {
        const std::string_view keyword = fields[next++];
        if (next == fields.size())
            return malformed("keyword without fields");
        if (keyword == "open" && version == 3) {
            const auto record = take(3, false);
            if (!record)
                return malformed("open");
            QUORV_TRY(OpenTarget target, triple_target((*record)[0], (*record)[1], (*record)[2]));
            request.opens.push_back(std::move(target));
        } else if (keyword == "open") {
            if (fields[next].empty())
                return malformed("empty path");
            OpenTarget target{std::string(fields[next++]), std::nullopt};
            if (next < fields.size()) {
                QUORV_TRY(target.position, location_position(fields[next++]));
            }
            request.opens.push_back(std::move(target));
        } else if (keyword == "add") {
            if (fields[next].empty())
                return malformed("empty path");
            request.adds.push_back(std::string(fields[next++]));
        } else if (keyword == "diff") {
            const auto record = take(2, true);
            if (!record)
                return malformed("diff");
            request.diffs.push_back(DiffPair{(*record)[0], (*record)[1]});
        } else if (keyword == "merge") {
            const auto record = take(4, true);
            if (!record)
                return malformed("merge");
            request.merges.push_back(
                MergeFiles{(*record)[0], (*record)[1], (*record)[2], (*record)[3]});
        } else {
            return malformed("unknown keyword");
        }
        if (target_count(request) > k_targets_max)
            return malformed("too many targets");
    }
    return {};
}

bool peer_is_own_user(int connection)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    // The socket lives in a private folder already; the check keeps it private should the
    // folder ever be opened up.
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

/// One connection being served: its request read until the peer ends it, then the app's
/// answer awaited.
struct Connection {
    backend::UniqueFd fd;
    /// The end of the reading, then of the wait for the answer.
    std::chrono::steady_clock::time_point deadline;
    std::string bytes;
    std::optional<OneShotReceiver<std::uint8_t>> answer;
};

enum class ReadStep : std::uint8_t {
    More,
    Done,
    Drop
};

/// Reads what the connection has; done at its end, dropped over the cap or on an error.
ReadStep read_available(Connection& connection)
{
    char buffer[65536];
    for (;;) {
        const std::size_t room =
            std::min(sizeof(buffer), k_request_cap + 1 - connection.bytes.size());
        const ssize_t n = ::recv(connection.fd.get(), buffer, room, 0);
        if (n > 0) {
            connection.bytes.append(buffer, static_cast<std::size_t>(n));
            if (connection.bytes.size() > k_request_cap)
                return ReadStep::Drop;
        } else if (n == 0) {
            return ReadStep::Done;
        } else if (errno == EINTR) {
            continue;
        } else {
            return errno == EAGAIN ? ReadStep::More : ReadStep::Drop;
        }
    }
}

/// Hands a whole request to the sink; false when it is malformed (the connection then ends
/// without a reply).
bool hand_on(Connection& connection, const OpenRequestSink& sink)
{
    Result<OpenRequest> request = decode_open_request(connection.bytes);
    connection.bytes = std::string();
    if (!request.ok())
        return false;
    auto [reply, answer] = make_one_shot<std::uint8_t>();
    connection.answer.emplace(std::move(answer));
    connection.deadline = std::chrono::steady_clock::now() + k_answer_wait;
    sink(std::move(request.value()), std::move(reply));
    return true;
}

/// True when the answer came, will never come, or was waited for long enough; the reply is
/// sent then.
bool answer_settled(Connection& connection, std::chrono::steady_clock::time_point now)
{
    if (connection.answer->status() == OneShotStatus::Waiting && now < connection.deadline)
        return false;
    const std::optional<std::uint8_t> taken = connection.answer->try_take();
    const std::string_view text = taken && *taken != 0 ? "ok\n" : "busy\n";
    // The reply fits the socket buffer of a fresh connection; a client that left is ignored.
    (void)!::send(connection.fd.get(), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return true;
}

/// Serves up to `k_connections_max` connections at once, each with its own deadline, so that
/// clients that connect and stay silent cannot hold up a launch behind them.
void listen_loop(int listener, int stop, const OpenRequestSink& sink)
{
    // Answers come from another thread without waking the poll: they are looked at this often.
    constexpr std::chrono::milliseconds answer_poll{10};
    std::vector<Connection> connections;
    std::vector<pollfd> entries;
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point wake = std::chrono::steady_clock::time_point::max();
        entries.clear();
        entries.push_back({stop, POLLIN, 0});
        const bool room = connections.size() < k_connections_max ||
                          std::any_of(connections.begin(), connections.end(),
                                      [](const Connection& c) { return !c.answer; });
        entries.push_back({room ? listener : -1, POLLIN, 0});
        for (const Connection& connection : connections) {
            entries.push_back({connection.answer ? -1 : connection.fd.get(), POLLIN, 0});
            wake =
                std::min(wake, connection.answer ? std::min(connection.deadline, now + answer_poll)
                                                 : connection.deadline);
        }
        int timeout = -1;
        if (wake != std::chrono::steady_clock::time_point::max())
            timeout = static_cast<int>(std::max<std::int64_t>(
                0, std::chrono::ceil<std::chrono::milliseconds>(wake - now).count()));
        if (::poll(entries.data(), entries.size(), timeout) < 0 && errno != EINTR &&
            errno != ENOMEM)
            return;
        if (entries[0].revents != 0)
            return;
        now = std::chrono::steady_clock::now();
        std::vector<bool> ended(connections.size(), false);
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& connection = connections[i];
            if (connection.answer) {
                ended[i] = answer_settled(connection, now);
                continue;
            }
            if (entries[i + 2].revents != 0) {
                const ReadStep step = read_available(connection);
                if (step == ReadStep::Done)
                    ended[i] = !hand_on(connection, sink) || answer_settled(connection, now);
                else if (step == ReadStep::Drop)
                    ended[i] = true;
            }
            if (!connection.answer && now >= connection.deadline)
                ended[i] = true;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < connections.size(); ++i)
            if (!ended[i]) {
                if (kept != i)
                    connections[kept] = std::move(connections[i]);
                ++kept;
            }
        connections.resize(kept);
        if (entries[1].revents != 0) {
            for (;;) {
                const auto oldest_reading = [&] {
                    return std::find_if(connections.begin(), connections.end(),
                                        [](const Connection& c) { return !c.answer; });
                };
                if (connections.size() == k_connections_max &&
                    oldest_reading() == connections.end())
                    break;
                backend::UniqueFd accepted{
                    ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)};
                if (!accepted.valid())
                    break;
                if (!peer_is_own_user(accepted.get()))
                    continue;
                // When every slot is taken, the oldest connection still sending (or silent)
                // gives way: a real launch sends its request at once.
                if (connections.size() == k_connections_max)
                    connections.erase(oldest_reading());
                connections.push_back(
                    Connection{std::move(accepted), now + k_connection_deadline, {}, {}});
            }
        }
    }
}

} // namespace

Result<OpenRequest> decode_open_request(std::string_view bytes)
{
    if (bytes.size() < k_header_size || bytes.substr(0, 11) != "quorv-open " || bytes[12] != '\n' ||
        bytes[11] < '1' || bytes[11] > '4')
        return malformed("header");
    const int version = bytes[11] - '0';
    std::string_view rest = bytes.substr(k_header_size);
    OpenRequest request;
    if (version > 1) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            return malformed("token line");
        const std::string_view token = rest.substr(0, end);
        if (!core::utf8_is_valid(token))
            return malformed("token line");
        if (text_is_single_line(token))
            request.activation_token = std::string(token);
        rest.remove_prefix(end + 1);
    }
    if (version <= 2) {
        QUORV_TRY_VOID(decode_triples(rest, request));
    } else {
        QUORV_TRY_VOID(decode_records(rest, version, request));
    }
    return request;
}

InstanceServer::~InstanceServer()
{
    if (m_thread.joinable()) {
        const char byte = 0;
        (void)!::write(m_stop_write.get(), &byte, 1);
        m_thread.join();
    }
    // The lock is still held: no other process can have bound the path meanwhile.
    if (m_listener.valid())
        ::unlink(m_socket_path.c_str());
}

Result<std::unique_ptr<InstanceServer>>
InstanceServer::start(const std::filesystem::path& dir, InstanceLock lock, OpenRequestSink sink)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir / "quorv-app.sock").string();
    if (path.size() >= sizeof(address.sun_path))
        return Failure::text("socket path too long");
    std::memcpy(address.sun_path, path.data(), path.size());
    auto server = std::make_unique<InstanceServer>(Passkey{}, path, std::move(lock));
    // A socket file left by a crashed holder of the lock.
    ::unlink(path.c_str());
    backend::UniqueFd listener{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (!listener.valid())
        return Failure::text(std::string("socket: ") + std::strerror(errno));
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return Failure::text(std::string("bind: ") + std::strerror(errno));
    server->m_listener = std::move(listener);
    ::chmod(path.c_str(), 0600);
    if (::listen(server->m_listener.get(), 16) != 0)
        return Failure::text(std::string("listen: ") + std::strerror(errno));
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0)
        return Failure::text(std::string("pipe: ") + std::strerror(errno));
    server->m_stop_read.reset(stop[0]);
    server->m_stop_write.reset(stop[1]);
    QUORV_TRY(server->m_thread,
              spawn_thread("quorv-instance",
                           [listener = server->m_listener.get(), stop = server->m_stop_read.get(),
                            sink = std::move(sink)] { listen_loop(listener, stop, sink); }));
    return server;
}

} // namespace quorv::app
