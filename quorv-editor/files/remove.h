#pragma once

#include "quorv-backend/io_error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorv::editor {

/// Removes a path for good: a local folder with everything below it, walked through directory
/// descriptors so that no symbolic link inside is followed and no component can be swapped for
/// one halfway; a link or any other file is unlinked itself. A remote path is removed on its
/// host. Blocks: run it on a background thread.
backend::IoResult<void> delete_path_now(const std::filesystem::path& path);

/// Checks, just before removing, that `path` lies strictly below one of `roots` once both are
/// normalised: ".." components are refused, and a local path's parent is resolved (its last
/// component is not, so a link is judged by where it sits, not where it points). A root
/// itself is refused. Fails with kind invalid input ("common-trash-invalid-path").
backend::IoResult<void> check_removal_inside(const std::filesystem::path& path,
                                             std::span<const std::filesystem::path> roots);

enum class RemovalKind : std::uint8_t {
    Trash,
    Delete,
};

/// What a removal request did with one path: the failure, or how it was removed. A remote
/// path asked to go to the trash is deleted (hosts have no trash), and says so.
struct RemovalOutcome {
    std::string path;
    std::optional<Failure> error;
    RemovalKind done = RemovalKind::Delete;
};

/// Moves a local path to the desktop trash; supplied by the application.
using TrashFunction = std::function<Result<void>(const std::filesystem::path&)>;

/// Removes each path in order: permanently when `kind` is delete or the path is remote,
/// else through `trash`. Each path is checked with `check_removal_inside` first. One outcome
/// per path, in order. Blocks: run it on a background thread.
std::vector<RemovalOutcome> trash_each_path(std::span<const std::string> paths, RemovalKind kind,
                                            std::span<const std::filesystem::path> roots,
                                            const TrashFunction& trash);

} // namespace quorv::editor
