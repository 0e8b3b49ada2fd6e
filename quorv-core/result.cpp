/*
 * Builds the one-line form of a failure and reports reads of the wrong side of a Result. The
 * accessors in the header call the two reporting functions, which must not return.
 */
#include "quorv-core/result.h"

#include "quorv-core/assert.h"

#include <charconv>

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
        // A nested message recurses inside parentheses: id "x" with argument "why" holding message
        // "y" gives "x why=(y)". A moved-from box yields no message and adds nothing after the
        // equals sign.
        if (const Failure* nested = arg.value.find_message())
            out += '(' + nested->debug_string() + ')';
        else
            std::visit(
                [&out](const auto& v) {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, std::string>) {
                        out += v;
                    } else if constexpr (!std::is_same_v<V, detail::FailureBox>) {
                        // Shortest round-trip form. Not the formatting library: the static
                        // quorv-server links this file, and that library has no static archive.
                        char buffer[32];
                        // 32 bytes suffice: a 64-bit integer needs at most 20 characters and a
                        // shortest-form double 24. to_chars writes no terminator, hence the append
                        // up to end.ptr.
                        const std::to_chars_result end =
                            std::to_chars(buffer, buffer + sizeof buffer, v);
                        out.append(buffer, end.ptr);
                    }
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
