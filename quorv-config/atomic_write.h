#pragma once

#include "quorv-core/result.h"

#include <filesystem>
#include <string_view>

namespace quorv::config {

/// Replaces the whole content of `path` so that readers and crashes see either the old or the
/// new content, through the backend's atomic save. Symbolic links are followed (the file they
/// point at is replaced, the link stays) unless another user could have placed them in a
/// folder anyone may write; an existing file keeps its permission bits, even without write
/// bits or with several hard links; missing parent folders are created.
/// Blocks for the write and two disk flushes: never call it on the event-loop thread.
/// Fails with "common-file-write-failed" (`path`: as given, `error`: the system's error text,
/// `code`: the errno value, 0 for a failure that no system call reported); the old content is
/// then untouched and no temporary file is left.
Result<void> atomic_write_file(const std::filesystem::path& path, std::string_view bytes);

/// True for the local form of a remote path: "/dev/null/quorv-remote:<target>/...". Such a
/// path is used as given, never resolved against the local file system.
bool is_remote_path_form(const std::filesystem::path& path);

} // namespace quorv::config
