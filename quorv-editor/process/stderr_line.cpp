/*
 * Formats a failure with the installed function, or its debug text when none is installed, and
 * writes it as one line.
 */
#include "quorv-editor/process/stderr_line.h"

#include <cstdio>
#include <mutex>

namespace quorv::editor {

namespace {

std::mutex formatter_mutex;

std::function<std::string(const Failure&)>& formatter()
{
    static std::function<std::string(const Failure&)> installed;
    return installed;
}

} // namespace

void write_stderr_line(const Failure& line)
{
    std::string text;
    {
        std::lock_guard lock(formatter_mutex);
        // The formatter runs with the mutex held, so it must not call either public function here:
        // `std::mutex` is not recursive.
        text = formatter() ? formatter()(line) : line.debug_string();
    }
    // Joined to the text so that the whole line goes out in one `fwrite`.
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void set_stderr_line_formatter(std::function<std::string(const Failure&)> format)
{
    std::lock_guard lock(formatter_mutex);
    formatter() = std::move(format);
}

} // namespace quorv::editor
