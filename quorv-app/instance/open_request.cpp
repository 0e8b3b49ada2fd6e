/*
 * Carries the launching side of the instance protocol: a request is encoded in the lowest version
 * that can hold it, sent over a local socket and answered with a short text. A server that closes
 * without replying is taken to be older, and the request is then reduced and sent again where that
 * can help. The folder check and the file lock decide where that socket lives and which process
 * may serve it.
 */
#include "quorv-app/instance/open_request.h"

#include "quorv-backend/unique_fd.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorv::app {

namespace {

// Limits one exchange, not a whole launch: forward_open_request can make up to three exchanges, so
// about 9 s in the worst case.
constexpr std::chrono::milliseconds k_exchange_deadline{3000};

// The NUL ends a field rather than separating two, so an empty field still takes up its place as a
// single NUL.
void add_field(std::string& out, std::string_view field)
{
    out += field;
    out += '\0';
}

/// Path, 0-based line and 0-based column, the form of the first three versions.
void add_triple(std::string& out, const OpenTarget& target)
{
    add_field(out, target.path);
    const bool has_line = target.position && target.position->line > 0;
    add_field(out, has_line ? std::to_string(target.position->line - 1) : std::string());
    // A column goes out only together with a line. Column 0 stays 0, since subtracting 1 from the
    // unsigned value would wrap round to a huge number.
    std::string column;
    if (has_line && target.position->column)
        column = std::to_string(*target.position->column == 0 ? 0 : *target.position->column - 1);
    add_field(out, column);
}

std::string location_field(const OpenTarget& target)
{
    if (!target.position)
        return {};
    const GotoPosition& at = *target.position;
    const auto optional_text = [](const std::optional<std::uint64_t>& value) {
        return value ? std::to_string(*value) : std::string();
    };
    // An end column without an end line is left out, because the decoder refuses a field such as
    // "1:::2".
    return std::to_string(at.line) + ':' + optional_text(at.column) + ':' +
           optional_text(at.end_line) + ':' + (at.end_line ? optional_text(at.end_column) : "");
}

// Reads errno, so it has to be called before any other call can change it.
Failure io_failure(const char* what)
{
    return Failure::text(std::string(what) + ": " + std::strerror(errno));
}

/// Waits until `fd` is ready for `events` or the deadline passes.
Result<void> wait_ready(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    // The time left is worked out anew in each round, so interrupting signals cannot stretch the
    // wait. A poll that runs out returns 0 and the next round reports the timeout.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return Failure::text("timed out");
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        // An error or hang-up on the socket also counts as ready; the caller's next send or recv
        // then reports it.
        if (ready > 0)
            return {};
        if (ready < 0 && errno != EINTR)
            return io_failure("poll");
    }
}

} // namespace

bool text_is_single_line(std::string_view text)
{
    return !text.empty() && text.find('\0') == std::string_view::npos &&
           text.find('\n') == std::string_view::npos;
}

Result<std::string> encode_open_request(const OpenRequest& request)
{
    // Fields end at a NUL: one inside a path would start records the sender never meant.
    const auto holds_nul = [](std::string_view field) {
        return field.find('\0') != std::string_view::npos;
    };
    bool refused = false;
    for (const OpenTarget& target : request.opens)
        refused = refused || holds_nul(target.path);
    for (const std::string& path : request.adds)
        refused = refused || holds_nul(path);
    for (const DiffPair& diff : request.diffs)
        refused = refused || holds_nul(diff.left) || holds_nul(diff.right);
    for (const MergeFiles& merge : request.merges)
        refused = refused || holds_nul(merge.current) || holds_nul(merge.incoming) ||
                  holds_nul(merge.base) || holds_nul(merge.result);
    if (refused)
        return Failure::text("a path holds a NUL byte");
    // The older triple has no place for an end and writes no line below 1, so either of them calls
    // for version 4.
    bool located = false;
    for (const OpenTarget& target : request.opens)
        located = located || (target.position && (target.position->end_line.has_value() ||
                                                  target.position->line <= 0));
    const bool keyworded =
        !request.adds.empty() || !request.diffs.empty() || !request.merges.empty();
    // A token that would break the header line is dropped, and the files are still sent.
    const bool token = request.activation_token && text_is_single_line(*request.activation_token);
    // The most demanding part decides: a range together with a token gives 4, and a folder with a
    // token gives 3. From version 2 on the token line is present even when empty, so version 3
    // without a token starts "quorv-open 3\n\n".
    const int version = located ? 4 : keyworded ? 3 : token ? 2 : 1;

    std::string out = "quorv-open " + std::to_string(version) + "\n";
    if (version > 1) {
        if (token)
            out += *request.activation_token;
        out += '\n';
    }
    // Versions 1 and 2 carry files only, so their records need no keyword in front.
    if (version <= 2) {
        for (const OpenTarget& target : request.opens)
            add_triple(out, target);
        return out;
    }
    for (const OpenTarget& target : request.opens) {
        add_field(out, "open");
        if (version == 3) {
            add_triple(out, target);
        } else {
            add_field(out, target.path);
            add_field(out, location_field(target));
        }
    }
    for (const std::string& path : request.adds) {
        add_field(out, "add");
        add_field(out, path);
    }
    for (const DiffPair& diff : request.diffs) {
        add_field(out, "diff");
        add_field(out, diff.left);
        add_field(out, diff.right);
    }
    for (const MergeFiles& merge : request.merges) {
        add_field(out, "merge");
        for (const std::string* path :
             {&merge.current, &merge.incoming, &merge.base, &merge.result})
            add_field(out, *path);
    }
    return out;
}

Result<std::filesystem::path> instance_runtime_dir()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path dir;
    // An unset, empty or relative value falls through to the temporary folder, where the user id
    // in the name keeps users apart.
    if (runtime != nullptr && runtime[0] == '/')
        dir = std::filesystem::path(runtime) / "quorv";
    else
        dir = std::filesystem::temp_directory_path() / ("quorv-" + std::to_string(::getuid()));
    // An existing entry is no error here; whether it may be used is decided by the checks below.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return io_failure("mkdir");
    // lstat looks at the entry itself, so a symbolic link fails the S_ISDIR test even if it leads
    // to a proper folder. A mode of 0750 fails as well, because 0750 & 077 is not 0.
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0)
        return io_failure("lstat");
    // Another user could otherwise own the folder in a shared temporary directory and watch or
    // replace the socket.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return Failure::text("the instance folder is not private: " + dir.string());
    return dir;
}

Result<std::string> send_open_request(const std::filesystem::path& socket_path,
                                      const OpenRequest& request)
{
    const auto deadline = std::chrono::steady_clock::now() + k_exchange_deadline;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket_path.string();
    // A path that fills the array exactly is refused too, which leaves room for the final NUL that
    // the zeroed address supplies.
    if (path.size() >= sizeof(address.sun_path))
        return Failure::text("socket path too long");
    std::memcpy(address.sun_path, path.data(), path.size());
    // Non-blocking, so that each wait for the server goes through wait_ready or the connect loop,
    // and with it through the deadline.
    const backend::UniqueFd socket{
        ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (socket.get() < 0)
        return io_failure("socket");
    // A non-blocking connect to a local socket whose queue of pending connections is full
    // fails with EAGAIN and leaves the socket unconnected (it is not in progress): try again
    // until the running instance has taken some of them, within the exchange's deadline.
    for (;;) {
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address),
                      sizeof(address)) == 0)
            break;
        if (errno == EINPROGRESS) {
            QUORV_TRY_VOID(wait_ready(socket.get(), POLLOUT, deadline));
            break;
        }
        if (errno != EAGAIN && errno != EINTR)
            return io_failure("connect");
        if (std::chrono::steady_clock::now() >= deadline)
            return Failure::text("timed out");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QUORV_TRY(const std::string bytes, encode_open_request(request));
    // A send may take only part of the bytes, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a connection closed by the server into an error instead of a signal that
    // would end the process.
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n =
            ::send(socket.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            QUORV_TRY_VOID(wait_ready(socket.get(), POLLOUT, deadline));
        } else {
            return io_failure("send");
        }
    }
    ::shutdown(socket.get(), SHUT_WR);
    // The shutdown above tells the server that the request is complete; the server's close in turn
    // ends the reply. A close without any bytes is a success with an empty string, which
    // forward_open_request treats differently from a failure.
    std::string reply;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::recv(socket.get(), buffer, sizeof(buffer), 0);
        if (n > 0) {
            reply.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno == EAGAIN || errno == EINTR) {
            QUORV_TRY_VOID(wait_ready(socket.get(), POLLIN, deadline));
        } else {
            return io_failure("recv");
        }
    }
    return reply;
}

std::vector<OpenTarget> downgrade_open_targets(std::vector<OpenTarget> targets)
{
    for (OpenTarget& target : targets) {
        if (!target.position)
            continue;
        // Once the end is gone and lines below 1 have lost their position, nothing is left that
        // makes the encoder choose version 4.
        target.position->end_line.reset();
        target.position->end_column.reset();
        if (target.position->line <= 0)
            target.position.reset();
    }
    return targets;
}

bool forward_open_request(const std::filesystem::path& socket_path, OpenRequest request)
{
    // The same test the encoder uses for version 4, so the downgrade is tried only after that
    // version was really sent.
    bool located = false;
    for (const OpenTarget& target : request.opens)
        located = located || (target.position && (target.position->end_line.has_value() ||
                                                  target.position->line <= 0));
    if (located) {
        const Result<std::string> reply = send_open_request(socket_path, request);
        // Any reply, and any failure, is final. Only a silent close leads on to the older form.
        if (!reply.ok() || !reply.value().empty())
            return reply.ok() && reply.value() == "ok\n";
        request.opens = downgrade_open_targets(std::move(request.opens));
    }
    const bool token = request.activation_token && text_is_single_line(*request.activation_token);
    const Result<std::string> reply = send_open_request(socket_path, request);
    if (!reply.ok())
        return false;
    // Folders, diffs and merges need version 3 with or without a token, so dropping the token
    // would gain nothing for them.
    const bool only_opens = request.adds.empty() && request.diffs.empty() && request.merges.empty();
    if (token && reply.value().empty() && only_opens) {
        request.activation_token.reset();
        const Result<std::string> retry = send_open_request(socket_path, request);
        return retry.ok() && retry.value() == "ok\n";
    }
    return reply.value() == "ok\n";
}

// Leaves -1 behind, so the moved-from object does not close the descriptor and release the lock
// early.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

InstanceLock::~InstanceLock()
{
    // Closing the descriptor releases the lock; the file itself stays and can be locked again.
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<InstanceLock> InstanceLock::try_take(const std::filesystem::path& path)
{
    // O_CLOEXEC keeps programs started later from inheriting the descriptor, which would hold the
    // lock beyond this process. O_NOFOLLOW makes the open fail on a symbolic link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::nullopt;
    // The lock belongs to this particular open of the file, so a second attempt fails even within
    // the same process.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return InstanceLock(fd);
}

} // namespace quorv::app
