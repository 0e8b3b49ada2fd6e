/*
 * Records failed assertions in a log file. Installing copies the log's path into a static buffer
 * and registers a handler; when an assertion fails, the handler formats an entry and appends it to
 * that path. The buffer is the only link between the two, so it has to be filled before the
 * handler is registered.
 */
#include "quorv-app/instance/crash_log.h"

#include "quorv-app/cli/command_line.h"
#include "quorv-core/assert.h"
#include "quorv-core/thread.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorv::app {

namespace {

constexpr std::size_t k_message_chars_max = 2000;
// Compared with the size before the append, so a log may end up larger than this by one entry.
constexpr off_t k_rotate_above = 65'536;

/// The log path for the assertion handler, which gets no context. Written once at start-up
/// before any other thread exists.
std::array<char, 4096> s_crash_log_path{};

void log_failed_assertion(std::string_view text, std::string_view location)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 gives 0, not a negative time.
    const std::int64_t seconds =
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
    crash_log_append(s_crash_log_path.data(),
                     crash_log_entry(seconds, current_thread_name(), location, text));
}

/// The first `count` Unicode scalar values of UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character. Counting only the others puts the cut
        // in front of a lead byte, never inside a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == count)
                return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

} // namespace

std::string crash_log_entry(std::int64_t epoch_seconds, std::string_view thread,
                            std::string_view location, std::string_view message)
{
    std::string entry = "time: " + std::to_string(epoch_seconds) + "\nversion: ";
    entry += program_version;
    entry += "\nsystem: linux x86_64\nthread: ";
    entry += thread.empty() ? "(unnamed)" : thread;
    entry += "\nlocation: ";
    entry += location;
    entry += "\nmessage: ";
    entry += message.empty() ? "(no message)" : first_chars(message, k_message_chars_max);
    entry += "\n\n";
    return entry;
}

void crash_log_append(const std::filesystem::path& log_path, std::string_view entry)
{
    std::error_code error;
    std::filesystem::create_directories(log_path.parent_path(), error);
    if (error)
        return;
    ::chmod(log_path.parent_path().c_str(), 0700);
    struct stat info {};
    // A missing log fails lstat and simply skips the move.
    if (::lstat(log_path.c_str(), &info) == 0 && info.st_size > k_rotate_above) {
        std::filesystem::path old = log_path;
        old.replace_extension("log.old");
        // The rename replaces an older "crash.log.old", so one earlier log is kept. If it fails,
        // nothing is appended and the log stops growing.
        if (::rename(log_path.c_str(), old.c_str()) != 0)
            return;
    }
    // O_NOFOLLOW makes the open fail when the log itself is a symbolic link.
    const int fd =
        ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    (void)!::write(fd, entry.data(), entry.size());
    ::close(fd);
}

void install_crash_log(const std::filesystem::path& log_path)
{
    const std::string& text = log_path.native();
    // The terminator needs a byte too, so 4095 bytes is the longest path; with a longer one no
    // handler is installed.
    if (text.size() >= s_crash_log_path.size())
        return;
    std::memcpy(s_crash_log_path.data(), text.c_str(), text.size() + 1);
    set_assert_handler(&log_failed_assertion);
}

} // namespace quorv::app
