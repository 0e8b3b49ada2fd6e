#include "quorv-core/result.h"

#include "quorv-core/assert.h"

#include <fmt/format.h>

namespace quorv {

std::string Failure::debug_string() const
{
    if (!is_message())
        return m_text;
    std::string out = m_id;
    for (const FailureArg& arg : m_args) {
        out += ' ';
        out += arg.name;
        out += '=';
        if (const Failure* nested = arg.value.find_message())
            out += '(' + nested->debug_string() + ')';
        else
            std::visit(
                [&out](const auto& v) {
                    if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, detail::FailureBox>)
                        out += fmt::format("{}", v);
                },
                arg.value.value());
    }
    return out;
}

namespace detail {

void result_access_failed(const Failure& failure)
{
    std::string text = "value of a failed result: " + failure.debug_string();
    assert_failed(text, "ok()", __FILE__, __LINE__);
}

void result_failure_of_success()
{
    assert_failed("failure of a successful result", "!ok()", __FILE__, __LINE__);
}

} // namespace detail
} // namespace quorv
