#pragma once

#include "quorv-core/result.h"

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace quorv {

/// The longest thread name the OS keeps, without the terminating NUL.
inline constexpr std::size_t os_thread_name_max = 15;

/// The name given to the OS for `name`: "quorv-" becomes "q-" when the full name is too long,
/// then the rest is cut at a character boundary.
std::string os_thread_name(std::string_view name);

/// Names the calling thread: the full name for crash reports, the short form for the OS.
void set_current_thread_name(std::string_view name);

/// The full name of the calling thread ("main" before any was set). Safe in a crash handler.
const char* current_thread_name();

/// Starts a named thread. `fn` takes a `std::stop_token` or nothing. The returned jthread asks
/// the thread to stop and joins it when destroyed. Fails when the OS cannot start a thread.
Result<std::jthread> spawn_thread(std::string name, std::function<void(std::stop_token)> fn);
Result<std::jthread> spawn_thread(std::string name, std::function<void()> fn);

/// Marks the calling thread as the event loop; called once at start-up.
void mark_event_loop_thread();

/// True on the thread marked by `mark_event_loop_thread`.
bool on_event_loop_thread();

/// Aborts with a crash report when called away from the event-loop thread.
void assert_on_event_loop();

} // namespace quorv
