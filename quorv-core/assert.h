#pragma once

#include <string_view>

namespace quorv {

/// Called with the assertion text before the process aborts; the application installs one that
/// writes crash.log. It must be async-signal tolerant: no allocation is guaranteed to work.
using AssertHandler = void (*)(std::string_view text, std::string_view location);

/// Installs the handler for failed assertions (null restores the default, stderr only).
void set_assert_handler(AssertHandler handler);

namespace detail {
[[noreturn]] void assert_failed(std::string_view text, std::string_view condition,
                                std::string_view file, int line);
} // namespace detail

} // namespace quorv

/// An invariant that stays checked in release builds; its text reaches crash.log.
#define QUORV_ASSERT(condition, text)                                                         \
    do {                                                                                      \
        if (!(condition)) [[unlikely]]                                                        \
            ::quorv::detail::assert_failed((text), #condition, __FILE__, __LINE__);           \
    } while (false)
