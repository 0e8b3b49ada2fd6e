#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/process/run.h"
#include "quorv-backend/remote/process.h"
#include "quorv-backend/unique_fd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace quorv::backend {

/// Why a streamed program's end counts as a failure: it exited with a status other than 0.
/// Such a failure is the program's standard error as literal text (empty when none could be
/// collected).
enum class StreamFailureKind : std::uint8_t {
    Failed,
};

/// One page of a stream: whole records (each ending with the delimiter), plus the incomplete
/// last record of the output once it has ended.
struct StreamPage {
    std::string bytes;
    /// The output has ended (or could not be read further); later pages are empty.
    bool finished = false;
};

/// A running program whose standard output is read page by page while it keeps running, for
/// outputs larger than anyone wants to wait for. Read by one thread at a time. Dropping it
/// kills a program that still runs (its whole process group, or the host's process) and
/// reaps it.
class ProcessStream {
public:
    ProcessStream(ProcessStream&& other) noexcept;
    ProcessStream& operator=(ProcessStream&&) = delete;
    ProcessStream(const ProcessStream&) = delete;
    ProcessStream& operator=(const ProcessStream&) = delete;
    ~ProcessStream();

private:
    friend IoResult<ProcessStream> process_stream_spawn(const RunCommand& command);
    friend Result<StreamPage> process_stream_read(ProcessStream& stream, char delimiter,
                                                  std::size_t max_records,
                                                  std::chrono::milliseconds time_limit);
    struct Local {
        pid_t pid = -1;
        UniqueFd out;
        UniqueFd err;
        std::string err_bytes;
        std::optional<int> status;
    };

    explicit ProcessStream(Local local);
    explicit ProcessStream(RemoteChild remote);

    IoResult<std::size_t> fill(std::chrono::steady_clock::time_point deadline);
    Result<void> end_check(std::chrono::steady_clock::time_point deadline);
    void kill_and_reap();

    std::optional<Local> m_local;
    std::optional<RemoteChild> m_remote;
    /// Read but not yet handed out.
    std::string m_buffer;
    bool m_finished = false;
};

/// Starts the program with standard input from the null device and both outputs piped, in a
/// process group of its own; a remote-form working folder starts it on that host (with the
/// variables `remote_command_from_local` keeps). Standard error is kept up to 64 MiB for the
/// failure of a program that exits with a status other than 0; beyond that it is not read.
IoResult<ProcessStream> process_stream_spawn(const RunCommand& command);

/// Reads up to `max_records` records ending with `delimiter` within `time_limit`. A page that
/// takes longer kills the program (kind timed out) and finishes the stream. Once the output
/// ends the program's exit is checked, on this read and every later one: an exit status other
/// than 0 fails with `StreamFailureKind::Failed`; a read error fails with its kind (over the
/// host's output limit: kind file too large). A maximum of 0 reads nothing.
Result<StreamPage> process_stream_read(ProcessStream& stream, char delimiter,
                                       std::size_t max_records,
                                       std::chrono::milliseconds time_limit);

} // namespace quorv::backend
