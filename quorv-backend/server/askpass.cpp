/*
 * Carries a password or confirmation question from a helper process to the server and the answer
 * back, over a Unix stream socket. The helper side, askpass_main, connects, sends prompt and hint
 * as length-prefixed texts and blocks until a reply arrives or the connection closes. The server
 * side opens an AskpassListener, takes a question with askpass_accept and later answers on the
 * same connection with askpass_reply. That connection must therefore stay open while the question
 * is pending; closing it makes the helper exit with 1.
 */
#include "quorv-backend/server/askpass.h"

#include "quorv-backend/remote/wire.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorv::backend {

namespace {

// Repeats after short writes and interruptions. A peer that is gone shows up as a failed write,
// not a signal, because main ignores SIGPIPE.
bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// End of input before `count` bytes counts as failure, and so does a receive timeout, which read
// reports as an error other than EINTR.
bool read_all(int fd, char* out, std::size_t count)
{
    while (count > 0) {
        ssize_t got = ::read(fd, out, count);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

// Reads a u32 length and then the text, the layout WireWriter::bytes produces. The length is
// checked against `limit` before the buffer is allocated, so a bad length cannot request
// gigabytes. A length of 0 gives an empty text, not a failure.
std::optional<std::string> read_text(int fd, std::size_t limit)
{
    char length_bytes[4];
    if (!read_all(fd, length_bytes, 4))
        return std::nullopt;
    WireCursor cursor(std::string_view(length_bytes, 4));
    IoResult<std::uint32_t> length = cursor.u32();
    if (!length.ok() || *length > limit)
        return std::nullopt;
    std::string text(*length, '\0');
    if (!read_all(fd, text.data(), text.size()))
        return std::nullopt;
    return text;
}

// The path must leave room for its terminating NUL, hence `>=`; a longer one is refused, not cut.
bool fill_address(sockaddr_un& address, const std::string& path)
{
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

constexpr std::size_t question_limit = 64 * 1024;

} // namespace

int askpass_main(const char* socket_path, std::string_view prompt, std::string_view hint)
{
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    if (!fd.valid() || !fill_address(address, socket_path) ||
        ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 1;
    WireWriter question;
    question.bytes(prompt.substr(0, question_limit)).bytes(hint.substr(0, question_limit));
    if (!write_all(fd.get(), question.data()))
        return 1;
    // The reply starts with a presence byte; anything but 1 means there is no answer, and no text
    // is read after it.
    char present = 0;
    if (!read_all(fd.get(), &present, 1) || present != 1)
        return 1;
    std::optional<std::string> answer = read_text(fd.get(), 1 << 20);
    if (!answer)
        return 1;
    *answer += '\n';
    return write_all(STDOUT_FILENO, *answer) ? 0 : 1;
}

std::optional<AskpassListener> AskpassListener::open()
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/quorv-ask-XXXXXX";
    // Socket paths have a small fixed limit, 108 bytes on Linux. A folder of 80 characters plus
    // "/s" and the NUL takes 83; a longer TMPDIR falls back to /tmp.
    if (folder.size() > 80)
        folder = "/tmp/quorv-ask-XXXXXX";
    // mkdtemp replaces the X characters in place, so the socket path can be built only after this
    // call.
    if (!::mkdtemp(folder.data()))
        return std::nullopt;
    std::string path = folder + "/s";
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    if (!socket.valid() || !fill_address(address, path) ||
        ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), 4) != 0) {
        ::unlink(path.c_str());
        ::rmdir(folder.c_str());
        return std::nullopt;
    }
    return AskpassListener(std::move(socket), std::move(folder), std::move(path));
}

AskpassListener::AskpassListener(AskpassListener&& other) noexcept
    : m_socket(std::move(other.m_socket))
    , m_folder(std::move(other.m_folder))
    , m_path(std::move(other.m_path))
{
    // A moved-from string may keep its text, and the destructor of `other` would then delete the
    // socket and folder now owned here.
    other.m_folder.clear();
    other.m_path.clear();
}

AskpassListener::~AskpassListener()
{
    // The socket file has to go before the folder, since rmdir removes only empty folders.
    m_socket.reset();
    if (!m_path.empty())
        ::unlink(m_path.c_str());
    if (!m_folder.empty())
        ::rmdir(m_folder.c_str());
}

std::optional<AskpassQuestion> askpass_accept(int listener)
{
    // The listener is non-blocking, so a helper that has already gone gives no connection instead
    // of a wait. The accepted connection itself is blocking.
    UniqueFd connection(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid())
        return std::nullopt;
    // A helper writes its question at once; a peer that does not cannot hold the process up.
    timeval limit{5, 0};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::optional<std::string> prompt = read_text(connection.get(), question_limit);
    std::optional<std::string> hint =
        prompt ? read_text(connection.get(), question_limit) : std::nullopt;
    if (!hint)
        return std::nullopt;
    return AskpassQuestion{std::move(connection), std::move(*prompt), std::move(*hint)};
}

void askpass_reply(int connection, const std::optional<std::string>& answer)
{
    // Without an answer the reply is the single byte 0. A failed write is ignored, as the helper
    // may have exited meanwhile.
    WireWriter reply;
    reply.flag(answer.has_value());
    if (answer)
        reply.bytes(*answer);
    write_all(connection, reply.data());
}

} // namespace quorv::backend
