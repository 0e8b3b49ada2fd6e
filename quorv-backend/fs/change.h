#pragma once

#include "quorv-backend/fs/local_save.h"
#include "quorv-backend/io_error.h"
#include "quorv-backend/remote/connection.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Creating, writing, moving, copying, linking and removing files for local and remote-form
// paths. Operations on two paths stay within one host.

namespace quorv::backend {

/// False when both paths are local; true when one is remote, or both are on different targets.
bool paths_cross_hosts(const std::filesystem::path& a, const std::filesystem::path& b);

struct LocalPair {};
struct RemotePair {
    std::shared_ptr<RemoteConnection> connection;
    std::string from;
    std::string to;
};

/// Both local, or both on one host (with its connection); any other pair fails with kind
/// unsupported.
IoResult<std::variant<LocalPair, RemotePair>> remote_pair_split(const std::filesystem::path& from,
                                                                const std::filesystem::path& to);

IoResult<std::string> backend_read_link(const std::filesystem::path& path);
IoResult<void> backend_create_dir(const std::filesystem::path& path, bool recursive);
/// Fails when the file exists; a failed local write leaves no file behind.
IoResult<void> backend_create_new_file(const std::filesystem::path& path, std::string_view content);
IoResult<void> backend_write_file(const std::filesystem::path& path, std::string_view content);
IoResult<void> backend_rename(const std::filesystem::path& from, const std::filesystem::path& to);
IoResult<void> backend_remove_file(const std::filesystem::path& path);
/// Removes a directory with everything below it (links inside are not followed), or a file.
IoResult<void> backend_remove_all(const std::filesystem::path& path);
IoResult<void> backend_set_permissions(const std::filesystem::path& path, std::uint32_t mode);
IoResult<void> backend_create_symlink(std::string_view link_text,
                                      const std::filesystem::path& link);
/// Re-creates the source link (its text unchanged) at the destination.
IoResult<void> backend_copy_symlink(const std::filesystem::path& from,
                                    const std::filesystem::path& to);
/// Copies a regular file: across hosts through `file_copy_atomic`, on one host by the host
/// itself, which reports its bytes to `progress` once, at the end (a false answer then fails
/// with kind interrupted, the copy made). Returns the bytes copied.
IoResult<std::uint64_t> backend_copy_file(const std::filesystem::path& from,
                                          const std::filesystem::path& to,
                                          const CopyProgress& progress);

/// What copying a tree did.
struct CopyTreeReport {
    std::uint64_t bytes = 0;
    /// Source links that were not re-created: copied from another host, their text was
    /// absolute or climbed out of the copied tree, so a later save could write through them
    /// outside it.
    std::vector<std::filesystem::path> skipped_links;
};

/// Copies a directory tree (or one file or link) to `to`, which must not exist yet.
IoResult<CopyTreeReport> backend_copy_tree(const std::filesystem::path& from,
                                           const std::filesystem::path& to,
                                           const CopyProgress& progress);

/// True when a link at `depth` directories below a tree's root, with this text, points inside
/// the tree (a relative text that never climbs above the root).
bool link_text_stays_inside(std::string_view link_text, std::size_t depth);

IoResult<std::string> remote_read_link(const RemoteConnection& connection, std::string_view path);
IoResult<void> remote_create_dir(const RemoteConnection& connection, std::string_view path,
                                 bool recursive);
IoResult<void> remote_create_new_file(const RemoteConnection& connection, std::string_view path,
                                      std::string_view content);
IoResult<void> remote_write_file(const RemoteConnection& connection, std::string_view path,
                                 std::string_view content);
IoResult<void> remote_rename(const RemoteConnection& connection, std::string_view from,
                             std::string_view to);
IoResult<std::uint64_t> remote_copy_file(const RemoteConnection& connection, std::string_view from,
                                         std::string_view to);
IoResult<void> remote_copy_symlink(const RemoteConnection& connection, std::string_view from,
                                   std::string_view to);
IoResult<void> remote_remove_file(const RemoteConnection& connection, std::string_view path);
IoResult<void> remote_remove_all(const RemoteConnection& connection, std::string_view path);
IoResult<void> remote_set_permissions(const RemoteConnection& connection, std::string_view path,
                                      std::uint32_t mode);
IoResult<void> remote_create_symlink(const RemoteConnection& connection, std::string_view link_text,
                                     std::string_view link);

} // namespace quorv::backend
