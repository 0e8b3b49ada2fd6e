#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/remote/wire.h"

#include <string>
#include <string_view>

// The remote server program's request handling. It answers the editor's frames on a pair of
// descriptors with the host's own files, using the local forms of the file operations.

namespace quorv::backend {

/// Continuation pieces held at once for requests whose own frame has not come yet; a request
/// whose pieces would go beyond it is refused with kind invalid input.
inline constexpr std::size_t server_continuation_pending_max = 64 << 20;

/// Serves requests from `input` until it ends, answering on `output`; returns the exit code.
/// `self_program` is the program's own path, run for "quorv:self" and as the prompt helper.
int server_run(int input, int output, std::string self_program);

/// The final reply payload of one single-reply request, as also carried in a batch entry.
IoResult<std::string> server_answer(Opcode opcode, std::string_view payload);

} // namespace quorv::backend
