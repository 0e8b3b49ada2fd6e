#pragma once

#include "quorv-core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::app {

/// The object the caller saw before asking for the write: the file itself ("file"), or for a
/// new file its folder ("dir"), by device and inode.
struct ElevatedWriteSpec {
    enum class Kind {
        File,
        Dir,
    };
    Kind kind = Kind::File;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

/// "file:DEV:INO" or "dir:DEV:INO"; none for anything else.
std::optional<ElevatedWriteSpec> parse_elevated_write_spec(std::string_view text);

/// Writes `content` to `target` as a temporary file beside it that takes the old file's owner
/// and mode, is synced and renamed over it, then syncs the folder. Refuses when the folder or
/// the file is no longer the object of `spec`, or the target is a symbolic link.
Result<void> elevated_write(const std::string& target, const ElevatedWriteSpec& spec,
                            std::string_view content);

/// The mode's entry: the content comes from standard input (SOURCE "-"), never from a path
/// that would be read with raised rights. Exit status 0, 1 on a failed write, 2 on bad
/// arguments.
int run_elevated_write(std::string_view source, const std::string& target, std::string_view spec);

} // namespace quorv::app
