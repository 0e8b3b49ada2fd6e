/*
 * Names threads, starts them, and records which thread runs the event loop. The name buffer and
 * the event-loop flag are both thread-local, so each thread sets and reads its own copies without
 * a lock. A spawned thread names itself before it runs the caller's function.
 */
#include "quorv-core/thread.h"

#include "quorv-core/assert.h"
#include "quorv-core/text/utf8.h"

#include <cstring>
#include <pthread.h>
#include <system_error>

namespace quorv {

namespace {

// A plain array so that a crash handler can read it without touching the allocator.
thread_local char t_thread_name[64] = "main";
thread_local bool t_event_loop = false;

} // namespace

std::string os_thread_name(std::string_view name)
{
    std::string shortened(name);
    constexpr std::string_view prefix = "quorv-";
    // "quorv-background" has 16 bytes, one over the limit, and becomes "q-background";
    // "quorv-blocking" has 14 and stays whole.
    if (shortened.size() > os_thread_name_max && name.starts_with(prefix))
        shortened = "q-" + std::string(name.substr(prefix.size()));
    shortened.resize(core::utf8_prefix_within(shortened, os_thread_name_max));
    return shortened;
}

void set_current_thread_name(std::string_view name)
{
    // One byte stays free for the NUL, which must be written here because a string_view need not
    // end in one.
    std::size_t length = core::utf8_prefix_within(name, sizeof t_thread_name - 1);
    std::memcpy(t_thread_name, name.data(), length);
    t_thread_name[length] = '\0';
    std::string os_name = os_thread_name(name);
    pthread_setname_np(pthread_self(), os_name.c_str());
}

const char* current_thread_name()
{
    return t_thread_name;
}

Result<std::jthread> spawn_thread(std::string name, std::function<void(std::stop_token)> fn)
{
    try {
        // The name is copied into the lambda, not moved, because the catch block still needs it.
        return std::jthread(
            [thread_name = name, fn = std::move(fn)](std::stop_token stop) mutable {
                set_current_thread_name(thread_name);
                fn(std::move(stop));
            });
    } catch (const std::system_error& error) {
        return Failure::message("common-thread-start-failed",
                                {{"name", name}, {"error", error.code().message()}});
    }
}

Result<std::jthread> spawn_thread(std::string name, std::function<void()> fn)
{
    return spawn_thread(std::move(name), [fn = std::move(fn)](std::stop_token) { fn(); });
}

void mark_event_loop_thread()
{
    t_event_loop = true;
}

bool on_event_loop_thread()
{
    return t_event_loop;
}

void assert_on_event_loop()
{
    QUORV_ASSERT(t_event_loop, "called away from the event-loop thread");
}

} // namespace quorv
