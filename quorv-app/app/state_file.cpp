#include "quorv-app/app/state_file.h"

#include "quorv-config/atomic_write.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorv::app {

namespace {

Failure write_failure(const std::filesystem::path& path, int error)
{
    return Failure::message(
        "common-file-write-failed",
        {{"path", path.string()}, {"error", std::strerror(error)}, {"code", error}});
}

/// The whole file, or none when it cannot be read (missing included).
std::optional<std::string> read_file(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        bytes.append(chunk, std::size_t(got));
    }
    ::close(fd);
    return bytes;
}

/// Holds the state directory's lock file, exclusively, while it lives.
class StateLock {
public:
    StateLock(StateLock&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    StateLock& operator=(StateLock&&) = delete;
    ~StateLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    static Result<StateLock> take(const std::filesystem::path& directory)
    {
        std::error_code ignored;
        std::filesystem::create_directories(directory.parent_path(), ignored);
        // The state holds paths and session contents: the folder is the user's alone.
        if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
            return write_failure(directory, errno);
        const std::filesystem::path path = directory / "lock";
        StateLock lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (lock.m_fd < 0)
            return write_failure(path, errno);
        while (::flock(lock.m_fd, LOCK_EX) != 0) {
            if (errno != EINTR)
                return write_failure(path, errno);
        }
        return lock;
    }

private:
    explicit StateLock(int fd)
        : m_fd(fd)
    {
    }
    int m_fd = -1;
};

} // namespace

std::optional<std::filesystem::path> state_file_path_from(const char* xdg_state_home,
                                                          const char* home)
{
    std::filesystem::path directory;
    if (xdg_state_home != nullptr && xdg_state_home[0] == '/')
        directory = xdg_state_home;
    else if (home != nullptr && home[0] != '\0')
        directory = std::filesystem::path(home) / ".local" / "state";
    else
        return std::nullopt;
    return directory / "quorv" / "state.json";
}

std::optional<std::filesystem::path> state_file_path()
{
    return state_file_path_from(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

WindowPlacement state_file_read_placement(const std::filesystem::path& state_path)
{
    const std::optional<std::string> bytes = read_file(state_path);
    if (!bytes)
        return {};
    const std::optional<config::JsonParsed> parsed = config::json_parse_bytes(*bytes);
    if (!parsed)
        return {};
    const config::JsonValue* window = config::json_object_get(parsed->value, "window");
    if (window == nullptr)
        return {};
    return placement_from_json(*window).value_or(WindowPlacement{});
}

Result<void> state_file_store_placement(const std::filesystem::path& state_path,
                                        const WindowPlacement& placement)
{
    Result<StateLock> lock = StateLock::take(state_path.parent_path());
    if (!lock.ok())
        return lock.failure();

    config::JsonValue state = config::JsonValue::Object{};
    if (const std::optional<std::string> bytes = read_file(state_path)) {
        std::optional<config::JsonParsed> parsed = config::json_parse_bytes(*bytes);
        if (parsed && parsed->value.find_object() != nullptr) {
            state = std::move(parsed->value);
        } else {
            std::filesystem::path damaged = state_path;
            damaged += ".damaged";
            std::error_code ignored;
            std::filesystem::rename(state_path, damaged, ignored);
        }
    }
    config::JsonValue::Object& members = *state.find_object();
    if (std::optional<config::JsonValue> window = placement_to_json(placement))
        members.insert_or_assign("window", std::move(*window));
    else
        members.erase("window");
    std::string text;
    config::json_write_pretty(state, text);
    text += '\n';
    return config::atomic_write_file(state_path, text);
}

} // namespace quorv::app
