/*
 * Starts the server on standard input and output, or acts as the askpass helper when the relay
 * variable is set in its environment. Other arguments are refused with exit code 2.
 */
#include "quorv-backend/server/askpass.h"
#include "quorv-backend/server/server.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string own_program(const char* argv0)
{
    char buffer[PATH_MAX];
    // readlink adds no terminating NUL, so the text is built from the returned length; on failure
    // argv[0] is used.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0)
        return std::string(buffer, static_cast<std::size_t>(length));
    return argv0 ? argv0 : "quorv-server";
}

} // namespace

int main(int argc, char** argv)
{
    // A closed output pipe must end the program through a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::string socket_variable(quorv::backend::askpass_socket_variable);
    // Askpass programs are called with the prompt as their one argument.
    if (const char* socket = std::getenv(socket_variable.c_str()); socket && argc <= 2) {
        const char* hint = std::getenv("SSH_ASKPASS_PROMPT");
        return quorv::backend::askpass_main(socket, argc == 2 ? argv[1] : "", hint ? hint : "");
    }
    if (argc > 1) {
        std::fprintf(stderr, "quorv-server: unknown command %s\n", argv[1]);
        return 2;
    }
    return quorv::backend::server_run(STDIN_FILENO, STDOUT_FILENO, own_program(argv[0]));
}
