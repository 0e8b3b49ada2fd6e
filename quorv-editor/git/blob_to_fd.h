#pragma once

#include "quorv-core/cancel_token.h"
#include "quorv-core/result.h"
#include "quorv-core/wake_handle.h"
#include "quorv-editor/git/git_command.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::editor {

/// One file's content at one revision, for image and media diffs.
struct GitBlobRequest {
    GitExecutable git;
    /// The repository root, local or in remote form.
    std::filesystem::path repository;
    /// The text before ":" of the object name; empty for the index.
    std::string revision;
    /// The file, anywhere inside the repository.
    std::filesystem::path file;
    /// An untrusted repository gets the raw object without running any filter; a trusted one
    /// gets checkout filters such as line-ending conversion, with large-file smudging off.
    RepoTrust trust = RepoTrust::Untrusted;
    /// Told the bytes written so far after every chunk, on the calling thread.
    std::function<void(std::uint64_t)> on_progress;
    /// Woken after chunks, at most once per 50 ms and once more at the end when a wake-up was
    /// held back, so that a large file does not flood the event loop.
    WakeHandle progress_wake;
};

/// The git command line (after the program) that prints the request's object.
std::vector<std::string> git_blob_arguments(const GitBlobRequest& request,
                                            std::string_view repo_relative_path);

/// Streams the file's content at the revision into `fd` (owned by the caller, left open) and
/// returns the bytes written. Output goes straight through in 256 KiB chunks; 64 KiB of
/// standard error is kept for the failure text. Cancelling the token kills git's whole
/// process group at once and the call returns "editor-process-cancelled". Other failures:
/// "git-file-outside-repository", "git-run-spawn-failed" with `error`, the write error, or
/// git's own message. Blocks until git ends: run it on a background thread.
Result<std::uint64_t> git_blob_to_fd(const GitBlobRequest& request, int fd,
                                     const CancelToken& cancel);

} // namespace quorv::editor
