/*
 * Works out where the settings files live and loads, saves, exports and imports them. Reads go
 * through one helper that tells a missing file from an unreadable one, and settings are written by
 * an atomic replacement that starts from a private file. Where saving or importing needs a backup,
 * it is written before the settings file is replaced, so a failed backup leaves the old settings
 * in place. Both then read the new text back, so the caller gets the settings and messages that
 * belong to the file as written.
 */
#include "quorv-config/config/config_files.h"

#include "quorv-backend/fs/local.h"
#include "quorv-backend/io_error.h"
#include "quorv-config/atomic_write.h"
#include "quorv-config/config/config_writer.h"
#include "quorv-core/text/utf8.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorv::config {
namespace {

// Read and write for the owner only, as the settings can hold API keys and proxy passwords.
constexpr mode_t private_mode = 0600;

/// The whole file, or none when it does not exist. Only a regular file is read: a named pipe
/// in its place would hold the start of the program forever.
Result<std::optional<std::string>> read_whole(const std::filesystem::path& path)
{
    Result<std::string> bytes = backend::local_read_file(path);
    if (bytes.ok())
        return std::optional<std::string>(std::move(bytes).value());
    // A missing file gives an empty optional, so each caller decides what it means: loading
    // accepts it, importing refuses it.
    if (backend::io_error_is_missing(bytes.failure()))
        return std::optional<std::string>();
    return bytes.failure();
}

/// Creates the file empty and private unless it exists, so that the atomic write that follows
/// keeps that mode; the parent folders are created as the atomic write would.
Result<void> create_private_if_missing(const std::filesystem::path& path)
{
    std::error_code ignored;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ignored);
    // O_EXCL makes the check and the creation one step: an existing file is left untouched and
    // reported as EEXIST, which counts as success. If the parent folder could not be created, this
    // open fails and reports it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, private_mode);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno == EEXIST)
        return {};
    return backend::IoError::from_errno(errno).to_failure();
}

/// A plain write that creates (private) or truncates the file; an existing file keeps its mode.
Result<void> write_plain_file(const std::filesystem::path& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, private_mode);
    if (fd < 0)
        return backend::IoError::from_errno(errno).to_failure();
    std::size_t done = 0;
    while (done < bytes.size()) {
        // One call may take fewer bytes than asked. If 4096 of 10000 are taken, done becomes 4096
        // and the next call asks for the remaining 5904.
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0) {
            // Kept before close, which may overwrite errno.
            const int error = errno;
            ::close(fd);
            return backend::IoError::from_errno(error).to_failure();
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Some file systems report a failed write only on close.
    if (::close(fd) != 0)
        return backend::IoError::from_errno(errno).to_failure();
    return {};
}

Result<void> write_private_atomic(const std::filesystem::path& path, std::string_view bytes)
{
    QUORV_TRY_VOID(create_private_if_missing(path));
    return atomic_write_file(path, bytes);
}

bool is_blank(std::string_view bytes)
{
    return bytes.find_first_not_of(" \t\n\r\f") == std::string_view::npos;
}

} // namespace

// An XDG value counts only as an absolute path; otherwise the home folder is used, and without
// either there is no directory. With no XDG value, home "/home/user" and the part ".config" give
// "/home/user/.config/quorv", while the XDG value "/x" gives "/x/quorv" without the home parts.
std::optional<std::filesystem::path> product_dir_from(const char* xdg_value, const char* home,
                                                      std::initializer_list<const char*> home_parts)
{
    std::filesystem::path directory;
    if (xdg_value != nullptr && xdg_value[0] == '/') {
        directory = xdg_value;
    } else if (home != nullptr && home[0] != '\0') {
        directory = home;
        for (const char* part : home_parts)
            directory /= part;
    } else {
        return std::nullopt;
    }
    return directory / "quorv";
}

std::optional<std::filesystem::path> config_dir()
{
    return product_dir_from(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), {".config"});
}

std::optional<std::filesystem::path> cache_dir()
{
    return product_dir_from(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"), {".cache"});
}

std::optional<std::filesystem::path> config_file_path()
{
    std::optional<std::filesystem::path> directory = config_dir();
    if (!directory)
        return std::nullopt;
    return *directory / "config.json";
}

std::optional<std::filesystem::path> terminals_dir(const std::filesystem::path& state_file)
{
    // The root is tested separately because its parent path is itself and so not empty. A bare
    // "state.json" has no parent and gives none.
    if (state_file.empty() || state_file == state_file.root_path() || !state_file.has_parent_path())
        return std::nullopt;
    return state_file.parent_path() / "terminals";
}

std::filesystem::path project_config_path(const std::filesystem::path& folder)
{
    return folder / ".quorv" / "config.json";
}

std::filesystem::path config_backup_path(const std::filesystem::path& config_file)
{
    std::filesystem::path backup = config_file;
    // Replaces the extension, so "config.json" becomes "config.json.bak".
    backup.replace_extension("json.bak");
    return backup;
}

// Reports trouble as messages, never as a failure. No path or no file gives unset settings without
// a message; an unreadable file gives unset settings and one message.
ConfigReadResult config_load(const std::optional<std::filesystem::path>& path,
                             const ConfigReadContext& context)
{
    if (!path)
        return {};
    Result<std::optional<std::string>> bytes = read_whole(*path);
    if (!bytes.ok()) {
        ConfigReadResult result;
        result.messages.push_back(Failure::message(
            "config-read-failed",
            {{"error", backend::IoError::from_failure(bytes.failure()).describe()}}));
        return result;
    }
    if (!bytes.value())
        return {};
    return config_read_file(*bytes.value(), context);
}

Result<ConfigReadResult> config_save(const std::filesystem::path& path, const Config& current,
                                     const Config& baseline, const ConfigReadContext& context)
{
    // A read error ends the save here, as merging with an empty old text would lose what the file
    // holds. A missing file does count as empty text.
    QUORV_TRY(std::optional<std::string> old, read_whole(path));
    const std::string old_text = old ? std::move(*old) : std::string();
    if (config_text_needs_backup(old_text))
        QUORV_TRY_VOID(write_plain_file(config_backup_path(path), old_text));
    const std::string text = config_merge_text(current, old_text, baseline);
    QUORV_TRY_VOID(write_private_atomic(path, text));
    return config_read_file(text, context);
}

Result<void> config_export(const std::filesystem::path& config_file,
                           const std::filesystem::path& destination)
{
    QUORV_TRY(std::optional<std::string> text, read_whole(config_file));
    // With no settings file yet, the export is an empty JSON object.
    if (!text)
        return write_private_atomic(destination, "{}\n");
    if (!core::utf8_is_valid(*text))
        return backend::IoError(backend::IoErrorKind::InvalidData).to_failure();
    return write_private_atomic(destination, *text);
}

Result<ConfigImportResult> config_import(const std::filesystem::path& source,
                                         const std::filesystem::path& config_file,
                                         const ConfigReadContext& context)
{
    QUORV_TRY(std::optional<std::string> text, read_whole(source));
    if (!text)
        return backend::IoError(backend::IoErrorKind::NotFound).to_failure();
    // The source is checked before the settings file is touched: it must be valid UTF-8 and hold a
    // JSON object, so a file containing [1, 2] is refused.
    std::optional<JsonParsed> parsed;
    if (core::utf8_is_valid(*text))
        parsed = json_parse_bytes(*text);
    if (!parsed || parsed->value.find_object() == nullptr)
        return backend::IoError(backend::IoErrorKind::InvalidData).to_failure();
    QUORV_TRY(std::optional<std::string> old, read_whole(config_file));
    ConfigImportResult result;
    // A missing or blank settings file has nothing to keep, and result.backup then stays unset.
    if (old && !is_blank(*old)) {
        const std::filesystem::path backup = config_backup_path(config_file);
        QUORV_TRY_VOID(write_plain_file(backup, *old));
        result.backup = backup;
    }
    // The imported text replaces the old one as it stands, without merging. Problems with single
    // settings come back as messages in result.read and do not undo the import.
    QUORV_TRY_VOID(write_private_atomic(config_file, *text));
    result.read = config_read_file(*text, context);
    return result;
}

} // namespace quorv::config
