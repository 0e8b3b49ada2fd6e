#include "quorv-config/atomic_write.h"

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

// Base names are cut so that "." + name + ".quorv-" + 16 digits + ".tmp" stays within the
// usual 255-byte name limit.
constexpr std::size_t temp_name_max_base = 227;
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

std::string cut_at_char_boundary(std::string_view name, std::size_t max)
{
    if (name.size() <= max)
        return std::string(name);
    std::size_t end = max;
    // Step back over UTF-8 continuation bytes so a character is never split.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return std::string(name.substr(0, end));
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

// Creates "." + name + ".quorv-" + 16 hex digits + ".tmp" exclusively in `directory`.
Result<TempFile> create_temp_file_beside(const std::filesystem::path& directory,
                                         std::string_view name, bool restricted)
{
    std::string base = cut_at_char_boundary(name, temp_name_max_base);
    mode_t mode = restricted ? 0600 : 0666;
    std::filesystem::path candidate;
    for (int attempt = 0; attempt < temp_name_attempts; ++attempt) {
        std::array<char, 17> digits{};
        static constexpr char hex[] = "0123456789abcdef";
        std::uint64_t value = random_u64();
        for (int i = 15; i >= 0; --i) {
            digits[static_cast<std::size_t>(i)] = hex[value & 0xF];
            value >>= 4;
        }
        candidate = directory / ("." + base + ".quorv-" + digits.data() + ".tmp");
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

void fsync_path(const std::filesystem::path& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    while (fsync(fd) != 0 && errno == EINTR) {
    }
    close(fd);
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
    auto it = path.begin();
    auto end = path.end();
    const std::string_view expected[] = {"/", "dev", "null"};
    for (std::string_view component : expected) {
        if (it == end || it->native() != component)
            return false;
        ++it;
    }
    return it != end && it->native().starts_with("quorv-remote:") &&
           it->native().size() > std::string_view("quorv-remote:").size();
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
    fsync_path(directory);
    close(temp.fd);
    return {};
}

} // namespace quorv::config
