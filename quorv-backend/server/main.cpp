#include "quorv-backend/server/server.h"

#include <csignal>
#include <unistd.h>

int main()
{
    // A closed output pipe must end the program through a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    return quorv::backend::server_run(STDIN_FILENO, STDOUT_FILENO);
}
