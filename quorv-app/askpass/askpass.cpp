/*
 * Carries one question over a Unix socket to a running editor and hands the reply to the program
 * that asked. Both entry points build a text and pass it to `ask_editor`, which connects, checks
 * the peer's user, sends kind, length and text, then reads a flag byte, a length and the answer.
 * They differ in how they report trouble: the askpass entry turns a failure or a missing answer
 * into exit status 1, while the credential entry stays silent and returns 0.
 */
#include "quorv-app/askpass/askpass.h"

#include "quorv-backend/unique_fd.h"
#include "quorv-core/text/utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorv::app {

namespace {

constexpr std::uint32_t k_answer_max = 1'048'576;
constexpr std::size_t k_credential_input_max = 1'048'576;

// A stream socket may take only part of the data, so the loop moves on by what was accepted.
// MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would end the helper
// before it could report anything.
bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// End of stream before `size` bytes counts as failure, so a reply cut short is not taken for a
// whole one. A size of 0 succeeds without reading.
bool read_exact(int fd, char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Lowest byte first, matching the header `ask_editor` sends: bytes 1, 2, 0, 0 give 1 + 2 * 256 =
// 513. Each byte is widened before the shift, since a high byte shifted by 24 would not fit a
// signed int.
std::uint32_t load_u32(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

} // namespace

Result<std::optional<std::string>> ask_editor(const std::string& socket_path, AskKind kind,
                                              std::string_view text)
{
    if (text.size() > 0xFFFF'FFFFU)
        return Failure::text("text too long");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // `>=` keeps one byte for the terminating zero, which the zeroed `address` already holds.
    if (socket_path.size() >= sizeof(address.sun_path))
        return Failure::text("socket path too long");
    std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
    const backend::UniqueFd socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (socket.get() < 0 ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return Failure::text(std::string("connect: ") + std::strerror(errno));
    // A password must only go to the user's own editor, whoever placed the socket.
    ucred peer{};
    socklen_t peer_size = sizeof(peer);
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 ||
        peer.uid != ::getuid())
        return Failure::text("the socket belongs to another user");
    const auto length = static_cast<std::uint32_t>(text.size());
    // One kind byte, then the length in four bytes, lowest first: Confirm with the text "pw"
    // becomes 1, 2, 0, 0, 0.
    const unsigned char header[5] = {
        static_cast<unsigned char>(kind), static_cast<unsigned char>(length),
        static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length >> 16),
        static_cast<unsigned char>(length >> 24)};
    if (!write_all(socket.get(), reinterpret_cast<const char*>(header), sizeof(header)) ||
        !write_all(socket.get(), text.data(), text.size()))
        return Failure::text("send failed");
    unsigned char has_answer = 0;
    if (!read_exact(socket.get(), reinterpret_cast<char*>(&has_answer), 1))
        return Failure::text("no reply");
    // A zero flag ends the reply with no length after it. It is a success without a value, unlike
    // an empty answer, which arrives as flag 1 with length 0.
    if (has_answer == 0)
        return std::optional<std::string>();
    unsigned char size_bytes[4];
    if (!read_exact(socket.get(), reinterpret_cast<char*>(size_bytes), 4))
        return Failure::text("reply cut short");
    const std::uint32_t size = load_u32(size_bytes);
    // Checked before the string is allocated, so a bad length cannot ask for up to 4 GiB.
    if (size > k_answer_max)
        return Failure::text("reply too long");
    std::string answer(size, '\0');
    if (!read_exact(socket.get(), answer.data(), size) || !core::utf8_is_valid(answer))
        return Failure::text("reply invalid");
    return std::optional<std::string>(std::move(answer));
}

int run_askpass(const std::string& socket_path, std::string_view prompt,
                std::string_view prompt_kind)
{
    // Returns before any connection is made, so this kind succeeds even with no editor listening.
    if (prompt_kind == "none")
        return 0;
    const AskKind kind = prompt_kind == "confirm" ? AskKind::Confirm : AskKind::Text;
    const Result<std::optional<std::string>> answer = ask_editor(socket_path, kind, prompt);
    if (!answer.ok() || !answer.value())
        return 1;
    const std::string line = *answer.value() + '\n';
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
    // `fwrite` may only fill the buffer, so a write error can first show in `fflush`; both must
    // succeed for status 0.
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

int run_git_credential(const std::string& socket_path, std::string_view operation)
{
    if (operation != "get" && operation != "store" && operation != "erase")
        return 0;
    std::string request = std::string(operation) + '\n';
    std::string input;
    char buffer[65536];
    while (input.size() < k_credential_input_max) {
        // The last read is shortened to what the cap leaves: with 1,048,000 bytes held, at most
        // 576 more are requested.
        const std::size_t want = std::min(sizeof(buffer), k_credential_input_max - input.size());
        const ssize_t n = ::read(STDIN_FILENO, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 0;
        if (n == 0)
            break;
        input.append(buffer, static_cast<std::size_t>(n));
    }
    if (!core::utf8_is_valid(input))
        return 0;
    // The editor receives the operation on the first line and the bytes from standard input
    // unchanged below it.
    request += input;
    const Result<std::optional<std::string>> answer =
        ask_editor(socket_path, AskKind::Credential, request);
    // The answer is printed as it came, without the line feed that `run_askpass` adds.
    if (answer.ok() && answer.value()) {
        const std::string& text = *answer.value();
        (void)std::fwrite(text.data(), 1, text.size(), stdout);
        (void)std::fflush(stdout);
    }
    return 0;
}

} // namespace quorv::app
