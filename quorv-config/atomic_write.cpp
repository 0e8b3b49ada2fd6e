#include "quorv-config/atomic_write.h"

#include "quorv-backend/fs/local.h"
#include "quorv-backend/fs/local_save.h"
#include "quorv-backend/target.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quorv::config {
namespace {

constexpr int temp_name_attempts = 8;

Failure write_failure(const std::filesystem::path& path, int code)
{
    const char* text = strerrordesc_np(code);
    return Failure::message("common-file-write-failed",
                            {{"path", path.string()},
                             {"error", text != nullptr ? text : "unknown error"},
                             {"code", code}});
}

Failure write_zero_failure(const std::filesystem::path& path)
{
    return Failure::message(
        "common-file-write-failed",
        {{"path", path.string()}, {"error", "failed to write whole buffer"}, {"code", 0}});
}

std::uint64_t random_u64()
{
    std::uint64_t value = 0;
    if (getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value))
        return value;
    // getrandom cannot fail on a running Linux; mix in something that differs anyway.
    return static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ULL ^
           static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&value));
}

struct TempFile {
    std::filesystem::path path;
    int fd = -1;
};

// Creates a temporary file named as the backend names them, exclusively in `directory`. The
// backend's own creation reports an IoError, which keeps neither the errno value nor the name
// tried; this write's failure carries both, so the attempts stay here.
Result<TempFile> create_temp_file_beside(const std::filesystem::path& directory,
                                         std::string_view name, bool restricted)
{
    mode_t mode = restricted ? 0600 : 0666;
    std::filesystem::path candidate;
    for (int attempt = 0; attempt < temp_name_attempts; ++attempt) {
        candidate = directory / backend::temp_file_name(name, random_u64());
        int fd;
        do {
            fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0)
            return TempFile{candidate, fd};
        if (errno != EEXIST)
            return write_failure(candidate, errno);
    }
    return write_failure(candidate, EEXIST);
}

Result<void> write_all(int fd, std::string_view bytes, const std::filesystem::path& path)
{
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return write_failure(path, errno);
        }
        if (written == 0)
            return write_zero_failure(path);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// The steps after the temporary file exists; the caller removes it when they fail.
Result<void> fill_and_replace(const TempFile& temp, std::string_view bytes,
                              std::optional<mode_t> permissions,
                              const std::filesystem::path& target)
{
    QUORV_TRY_VOID(write_all(temp.fd, bytes, target));
    while (fsync(temp.fd) != 0) {
        if (errno != EINTR)
            return write_failure(target, errno);
    }
    if (permissions) {
        while (fchmod(temp.fd, *permissions) != 0) {
            if (errno != EINTR)
                return write_failure(target, errno);
        }
    }
    if (rename(temp.path.c_str(), target.c_str()) != 0)
        return write_failure(target, errno);
    return {};
}

std::filesystem::path resolve_target(const std::filesystem::path& path)
{
    if (is_remote_path_form(path))
        return path;
    std::array<char, PATH_MAX> resolved{};
    if (realpath(path.c_str(), resolved.data()) != nullptr)
        return std::filesystem::path(resolved.data());
    return path;
}

} // namespace

bool is_remote_path_form(const std::filesystem::path& path)
{
    return backend::path_is_remote(path);
}

Result<void> atomic_write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::path target = resolve_target(path);
    std::filesystem::path directory = target.parent_path();
    if (directory.empty())
        directory = ".";
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec)
        return write_failure(target, ec.value());

    std::filesystem::path name = target.filename();
    std::string base = name.empty() || name == "." || name == ".." ? "file" : name.string();

    std::optional<mode_t> permissions;
    struct stat status {};
    if (stat(target.c_str(), &status) == 0)
        permissions = status.st_mode & 07777;

    QUORV_TRY(TempFile temp, create_temp_file_beside(directory, base, permissions.has_value()));
    Result<void> replaced = fill_and_replace(temp, bytes, permissions, target);
    if (!replaced.ok()) {
        unlink(temp.path.c_str());
        close(temp.fd);
        return replaced;
    }
    backend::fsync_path(directory);
    close(temp.fd);
    return {};
}

} // namespace quorv::config
