/*
 * Reports a failed assertion on stderr, passes the text to the installed handler if there is one,
 * then aborts, so control does not come back even when the handler returns.
 */
#include "quorv-core/assert.h"

#include "quorv-core/thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace quorv {

namespace {
std::atomic<AssertHandler> g_assert_handler{nullptr};
} // namespace

void set_assert_handler(AssertHandler handler)
{
    g_assert_handler.store(handler);
}

namespace detail {

void assert_failed(std::string_view text, std::string_view condition, std::string_view file,
                   int line)
{
    char location[512];
    std::snprintf(location, sizeof location, "%.*s:%d (%.*s) on thread %s",
                  static_cast<int>(file.size()), file.data(), line,
                  static_cast<int>(condition.size()), condition.data(), current_thread_name());
    std::fprintf(stderr, "quorv: assertion failed: %.*s at %s\n", static_cast<int>(text.size()),
                 text.data(), location);
    // One load into a local keeps the null test and the call on the same pointer while another
    // thread swaps it.
    if (AssertHandler handler = g_assert_handler.load())
        handler(text, location);
    std::abort();
}

} // namespace detail
} // namespace quorv
