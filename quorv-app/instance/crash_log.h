#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorv::app {

/// One crash.log entry: time, version, system, thread, location and the message cut to its
/// first 2000 characters, then an empty line.
std::string crash_log_entry(std::int64_t epoch_seconds, std::string_view thread,
                            std::string_view location, std::string_view message);

/// Appends `entry` to the log with one write: the folder is made (0700) when missing, a log
/// above 65,536 bytes is first moved to "crash.log.old", and a new log is created 0600.
/// Failures write nothing.
void crash_log_append(const std::filesystem::path& log_path, std::string_view entry);

/// Makes failed assertions append their entry to `log_path` before the process ends.
void install_crash_log(const std::filesystem::path& log_path);

} // namespace quorv::app
