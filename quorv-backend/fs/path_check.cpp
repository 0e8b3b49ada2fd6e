/*
 * Refuses texts that hold a NUL byte; the list form applies the same check to arguments, then
 * environment pairs, and stops at the first failure.
 */
#include "quorv-backend/fs/path_check.h"

namespace quorv::backend {

IoResult<void> check_no_nul(std::string_view text)
{
    // The view carries its length, so bytes after a NUL are searched too.
    if (text.find('\0') != std::string_view::npos)
        return IoError(IoErrorKind::InvalidInput, "a path or name holds a NUL byte");
    return {};
}

IoResult<void> check_no_nul(const std::vector<std::string>& args,
                            const std::vector<std::pair<std::string, std::string>>& env)
{
    for (const std::string& arg : args)
        QUORV_TRY_VOID(check_no_nul(arg));
    for (const auto& [name, value] : env) {
        QUORV_TRY_VOID(check_no_nul(name));
        QUORV_TRY_VOID(check_no_nul(value));
    }
    return {};
}

} // namespace quorv::backend
