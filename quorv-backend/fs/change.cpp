/*
 * Changes files, directories and links through paths that may be local or on a remote host.
 * Operations on one path go through a shared dispatcher that picks the local function or the
 * remote one with its connection; operations on two paths first settle whether both lie on the
 * same side. Copies between hosts go through this process, while copies within one host are left
 * to that host. Tree copying recurses over these same operations and gathers its totals in one
 * report. The remote functions at the end encode their arguments, make one call and check the
 * reply.
 */
#include "quorv-backend/fs/change.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-backend/fs/local.h"
#include "quorv-backend/fs/open.h"
#include "quorv-backend/fs/save.h"
#include "quorv-backend/target.h"

#include <initializer_list>

namespace quorv::backend {

namespace {

// For operations that answer with nothing: a successful reply that still carries bytes is treated
// as malformed.
IoResult<void> expect_empty(std::string_view reply)
{
    if (!reply.empty())
        return payload_has_trailing_bytes();
    return {};
}

IoResult<void> call_empty(const RemoteConnection& connection, Opcode opcode,
                          const WireWriter& payload)
{
    QUORV_TRY(std::string reply, remote_call(connection, opcode, payload.data()));
    return expect_empty(reply);
}

// The requests whose payload is just byte strings (paths, link text, content) and whose reply
// is empty.
IoResult<void> call_empty(const RemoteConnection& connection, Opcode opcode,
                          std::initializer_list<std::string_view> fields)
{
    // The fields are written in list order, which is the order the host reads them in, so callers
    // must list them as the request defines.
    WireWriter payload;
    for (std::string_view field : fields)
        payload.bytes(field);
    return call_empty(connection, opcode, payload);
}

// Runs exactly one of the two callables. The return type is taken from `local`, so `remote` must
// return something convertible to it, and a failed connection lookup is returned as that type's
// error. `remote` gets the path without its target part.
template <typename Local, typename Remote>
auto dispatch(const std::filesystem::path& path, Local&& local, Remote&& remote)
    -> decltype(local())
{
    std::optional<RemoteSplit> split = remote_path_split(path);
    if (!split)
        return local();
    QUORV_TRY(auto connection, remote_conn_lookup(split->target));
    return remote(*connection, split->host_path);
}

} // namespace

bool paths_cross_hosts(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::optional<RemoteTarget> ta = remote_path_target(a);
    std::optional<RemoteTarget> tb = remote_path_target(b);
    if (!ta && !tb)
        return false;
    if (ta.has_value() != tb.has_value())
        return true;
    // Both are remote here, so both optionals hold a value.
    return *ta != *tb;
}

// For a local pair the result carries no paths, and callers go on with the ones they passed in.
// For a remote pair it holds the host paths and shares ownership of the connection, which keeps it
// alive during the call that follows.
IoResult<std::variant<LocalPair, RemotePair>> remote_pair_split(const std::filesystem::path& from,
                                                                const std::filesystem::path& to)
{
    std::optional<RemoteSplit> a = remote_path_split(from);
    std::optional<RemoteSplit> b = remote_path_split(to);
    if (!a && !b)
        return std::variant<LocalPair, RemotePair>(LocalPair{});
    // Tested before the connection lookup, so a mixed pair fails without one. The order of the
    // conditions also ensures that both splits exist before their targets are compared.
    if (!a || !b || a->target != b->target)
        return IoError(IoErrorKind::Unsupported);
    QUORV_TRY(auto connection, remote_conn_lookup(a->target));
    return std::variant<LocalPair, RemotePair>(
        RemotePair{std::move(connection), std::move(a->host_path), std::move(b->host_path)});
}

IoResult<std::string> backend_read_link(const std::filesystem::path& path)
{
    return dispatch(
        path, [&] { return local_read_link(path); },
        [](const RemoteConnection& c, const std::string& p) { return remote_read_link(c, p); });
}

IoResult<void> backend_create_dir(const std::filesystem::path& path, bool recursive)
{
    return dispatch(
        path, [&] { return local_create_dir(path, recursive); },
        [&](const RemoteConnection& c, const std::string& p) {
            return remote_create_dir(c, p, recursive);
        });
}

IoResult<void> backend_create_new_file(const std::filesystem::path& path, std::string_view content)
{
    return dispatch(
        path, [&] { return local_create_new_file(path, content); },
        [&](const RemoteConnection& c, const std::string& p) {
            return remote_create_new_file(c, p, content);
        });
}

IoResult<void> backend_write_file(const std::filesystem::path& path, std::string_view content)
{
    return dispatch(
        path, [&] { return local_write_file(path, content); },
        [&](const RemoteConnection& c, const std::string& p) {
            return remote_write_file(c, p, content);
        });
}

// There is no fallback to copy and remove: a rename between hosts, or between local and remote,
// fails with the unsupported error from the split.
IoResult<void> backend_rename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    QUORV_TRY(auto pair, remote_pair_split(from, to));
    if (auto* remote = std::get_if<RemotePair>(&pair))
        return remote_rename(*remote->connection, remote->from, remote->to);
    return local_rename(from, to);
}

IoResult<void> backend_remove_file(const std::filesystem::path& path)
{
    return dispatch(
        path, [&] { return local_remove_file(path); },
        [](const RemoteConnection& c, const std::string& p) { return remote_remove_file(c, p); });
}

IoResult<void> backend_remove_all(const std::filesystem::path& path)
{
    return dispatch(
        path, [&] { return local_remove_all(path); },
        [](const RemoteConnection& c, const std::string& p) { return remote_remove_all(c, p); });
}

IoResult<void> backend_set_permissions(const std::filesystem::path& path, std::uint32_t mode)
{
    return dispatch(
        path, [&] { return local_set_permissions(path, mode); },
        [&](const RemoteConnection& c, const std::string& p) {
            return remote_set_permissions(c, p, mode);
        });
}

// Only the place of the link decides where this runs. `link_text` is passed on exactly as given
// and is never split as a path, so a text such as `../b` reaches the host unchanged.
IoResult<void> backend_create_symlink(std::string_view link_text, const std::filesystem::path& link)
{
    return dispatch(
        link, [&] { return local_create_symlink(link_text, link); },
        [&](const RemoteConnection& c, const std::string& p) {
            return remote_create_symlink(c, link_text, p);
        });
}

IoResult<void> backend_copy_symlink(const std::filesystem::path& from,
                                    const std::filesystem::path& to)
{
    // This has to come before the pair split, which would reject such paths as unsupported.
    // Reading the text on one side and writing it on the other needs no direct link between the
    // hosts.
    if (paths_cross_hosts(from, to)) {
        QUORV_TRY(std::string text, backend_read_link(from));
        return backend_create_symlink(text, to);
    }
    QUORV_TRY(auto pair, remote_pair_split(from, to));
    if (auto* remote = std::get_if<RemotePair>(&pair))
        return remote_copy_symlink(*remote->connection, remote->from, remote->to);
    return local_copy_symlink(from, to);
}

IoResult<std::uint64_t> backend_copy_file(const std::filesystem::path& from,
                                          const std::filesystem::path& to,
                                          const CopyProgress& progress)
{
    // Here the callback is handed on to the copy itself, unlike the single report made below for
    // copies within one side.
    if (paths_cross_hosts(from, to))
        return file_copy_atomic(from, to, progress);
    QUORV_TRY(auto pair, remote_pair_split(from, to));
    // Null when both paths are local, which selects the local copy below.
    auto* remote = std::get_if<RemotePair>(&pair);
    QUORV_TRY(std::uint64_t copied,
              remote ? remote_copy_file(*remote->connection, remote->from, remote->to)
                     : local_copy_file(from, to));
    // A copy the host makes by itself reports once per file, which is also where it stops.
    if (progress && !progress(copied))
        return IoError(IoErrorKind::Interrupted);
    return copied;
}

// Tracks the level below the root while walking the text, starting from the directory that holds
// the link. From depth 1, `../a` goes 1, 0, 1 and passes, while `../../a` fails at the second
// `..`. Empty and absolute texts are refused at once.
bool link_text_stays_inside(std::string_view link_text, std::size_t depth)
{
    if (link_text.empty() || link_text.front() == '/')
        return false;
    std::size_t level = depth;
    std::size_t pos = 0;
    // The bound includes the size itself, so a text ending in a slash yields one last empty piece,
    // which changes nothing. The position then moves past the size and the loop ends.
    while (pos <= link_text.size()) {
        std::size_t end = link_text.find('/', pos);
        if (end == std::string_view::npos)
            end = link_text.size();
        std::string_view piece = link_text.substr(pos, end - pos);
        if (piece == "..") {
            // Fails as soon as the climb passes the root, even if later pieces would lead back:
            // `a/../../b` at depth 0 goes 1, 0 and is refused.
            if (level == 0)
                return false;
            --level;
        } else if (!piece.empty() && piece != ".") {
            ++level;
        }
        pos = end + 1;
    }
    return true;
}

namespace {

// Copies one entry and, for a directory, everything listed below it. `depth` is 0 for the entry
// the copy started from and 1 for its direct children. The first error ends the whole recursion,
// and what was already created stays in place.
IoResult<void> copy_tree_entry(const std::filesystem::path& from, const std::filesystem::path& to,
                               FileKind kind, std::size_t depth, bool guard_links,
                               const CopyProgress& progress, CopyTreeReport& report)
{
    switch (kind) {
    case FileKind::Directory: {
        // The directory is made before its entries are listed, since the children are copied into
        // it.
        QUORV_TRY_VOID(backend_create_dir(to, false));
        QUORV_TRY(DirEntries entries, backend_read_dir(from));
        // The loop stops when the listing has no more entries. An entry can itself be an error,
        // which ends the copy instead of being skipped.
        while (std::optional<IoResult<DirEntry>> entry = entries.next()) {
            QUORV_TRY(DirEntry item, std::move(*entry));
            QUORV_TRY_VOID(copy_tree_entry(path_join(from, item.name), path_join(to, item.name),
                                           item.kind, depth + 1, guard_links, progress, report));
        }
        return {};
    }
    case FileKind::Symlink: {
        if (guard_links) {
            // The text that is checked is the same one written below; `backend_copy_symlink` would
            // read the link a second time. A link at `a/l` has depth 2 and is checked from 1, so
            // `../b` is kept and `../../b` is skipped.
            QUORV_TRY(std::string text, backend_read_link(from));
            // The link sits in the directory at `depth - 1` below the root.
            if (!link_text_stays_inside(text, depth == 0 ? 0 : depth - 1)) {
                // A refused link is recorded and does not count as a failure, so callers must look
                // at the report to learn that the copy is incomplete.
                report.skipped_links.push_back(from);
                return {};
            }
            return backend_create_symlink(text, to);
        }
        // Without the guard the link is copied whatever its text, absolute or climbing.
        return backend_copy_symlink(from, to);
    }
    case FileKind::File: {
        QUORV_TRY(std::uint64_t copied, backend_copy_file(from, to, progress));
        report.bytes += copied;
        return {};
    }
    case FileKind::Other:
        break;
    }
    // Devices, sockets and pipes have no content to copy.
    return {};
}

} // namespace

IoResult<CopyTreeReport> backend_copy_tree(const std::filesystem::path& from,
                                           const std::filesystem::path& to,
                                           const CopyProgress& progress)
{
    // Does not follow links, so if `from` is itself a link, the link is copied and not the tree it
    // points to.
    QUORV_TRY(BackendMetadata metadata, backend_symlink_metadata(from));
    // Links are checked only when the source is remote and the destination is elsewhere, either
    // local or on another target. Copies from local to remote and within one host keep all their
    // links.
    bool guard_links = path_is_remote(from) && paths_cross_hosts(from, to);
    CopyTreeReport report;
    // On an error, including an interruption by `progress`, the report is lost and only the error
    // is returned.
    QUORV_TRY_VOID(copy_tree_entry(from, to, metadata.kind, 0, guard_links, progress, report));
    return report;
}

IoResult<std::string> remote_read_link(const RemoteConnection& connection, std::string_view path)
{
    WireWriter payload;
    payload.bytes(path);
    QUORV_TRY(std::string reply, remote_call(connection, Opcode::ReadLink, payload.data()));
    WireCursor cursor(reply);
    QUORV_TRY(std::string_view text, cursor.bytes());
    QUORV_TRY_VOID(cursor.finish());
    // `text` is a view into `reply`, which is destroyed on return, so the result has to be a copy.
    return std::string(text);
}

IoResult<void> remote_create_dir(const RemoteConnection& connection, std::string_view path,
                                 bool recursive)
{
    WireWriter payload;
    // The flag follows the path, so the payload is not just byte strings and is built here instead
    // of through the field list.
    payload.bytes(path).flag(recursive);
    return call_empty(connection, Opcode::CreateDir, payload);
}

IoResult<void> remote_create_new_file(const RemoteConnection& connection, std::string_view path,
                                      std::string_view content)
{
    // The content travels whole in a single request, next to the path.
    return call_empty(connection, Opcode::CreateNewFile, {path, content});
}

IoResult<void> remote_write_file(const RemoteConnection& connection, std::string_view path,
                                 std::string_view content)
{
    return call_empty(connection, Opcode::WriteFile, {path, content});
}

IoResult<void> remote_rename(const RemoteConnection& connection, std::string_view from,
                             std::string_view to)
{
    return call_empty(connection, Opcode::Rename, {from, to});
}

// Unlike its neighbours this expects a reply, the u64 number of bytes copied, so it decodes the
// payload itself. The file's content does not pass through this process.
IoResult<std::uint64_t> remote_copy_file(const RemoteConnection& connection, std::string_view from,
                                         std::string_view to)
{
    WireWriter payload;
    payload.bytes(from).bytes(to);
    QUORV_TRY(std::string reply, remote_call(connection, Opcode::CopyFile, payload.data()));
    WireCursor cursor(reply);
    QUORV_TRY(std::uint64_t copied, cursor.u64());
    QUORV_TRY_VOID(cursor.finish());
    return copied;
}

IoResult<void> remote_copy_symlink(const RemoteConnection& connection, std::string_view from,
                                   std::string_view to)
{
    // The host reads and re-creates the link in one request, so the text never comes back here.
    return call_empty(connection, Opcode::CopySymlink, {from, to});
}

IoResult<void> remote_remove_file(const RemoteConnection& connection, std::string_view path)
{
    return call_empty(connection, Opcode::RemoveFile, {path});
}

IoResult<void> remote_remove_all(const RemoteConnection& connection, std::string_view path)
{
    return call_empty(connection, Opcode::RemoveAll, {path});
}

IoResult<void> remote_set_permissions(const RemoteConnection& connection, std::string_view path,
                                      std::uint32_t mode)
{
    WireWriter payload;
    payload.bytes(path).u32(mode);
    return call_empty(connection, Opcode::SetPermissions, payload);
}

IoResult<void> remote_create_symlink(const RemoteConnection& connection, std::string_view link_text,
                                     std::string_view link)
{
    // The link text comes first and the new link's path second. Both are plain byte strings, so
    // the compiler would not notice if they were swapped.
    return call_empty(connection, Opcode::CreateSymlink, {link_text, link});
}

} // namespace quorv::backend
