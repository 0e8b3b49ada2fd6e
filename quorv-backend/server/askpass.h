#pragma once

#include "quorv-backend/unique_fd.h"

#include <optional>
#include <string>
#include <string_view>

// The prompt relay of remote processes. The server points a process's askpass variables at
// its own program; run that way, the program hands the question to the server over a socket
// in a private folder and prints the answer the editor gave.

namespace quorv::backend {

/// The variable that names the relay socket of the process that asks.
inline constexpr std::string_view askpass_socket_variable = "QUORV_SERVER_ASKPASS";

/// The body of the program when it runs as an askpass helper: asks through `socket_path` and
/// prints the answer. Exit code 0 with an answer, 1 without one.
int askpass_main(const char* socket_path, std::string_view prompt, std::string_view hint);

/// A listening relay socket in a folder of its own (mode 0700), removed when dropped.
class AskpassListener {
public:
    static std::optional<AskpassListener> open();
    AskpassListener(AskpassListener&& other) noexcept;
    AskpassListener& operator=(AskpassListener&&) = delete;
    AskpassListener(const AskpassListener&) = delete;
    AskpassListener& operator=(const AskpassListener&) = delete;
    ~AskpassListener();

    int fd() const { return m_socket.get(); }
    const std::string& socket_path() const { return m_path; }

private:
    AskpassListener(UniqueFd socket, std::string folder, std::string path)
        : m_socket(std::move(socket))
        , m_folder(std::move(folder))
        , m_path(std::move(path))
    {
    }

    UniqueFd m_socket;
    std::string m_folder;
    std::string m_path;
};

struct AskpassQuestion {
    UniqueFd connection;
    std::string prompt;
    std::string hint;
};

/// Accepts one asking helper and reads its question (bounded wait); none on failure.
std::optional<AskpassQuestion> askpass_accept(int listener);

/// Sends the answer (or none) to a waiting helper.
void askpass_reply(int connection, const std::optional<std::string>& answer);

} // namespace quorv::backend
