/*
 * Builds the context for reading a configuration, with a resolver that maps a language name to the
 * id of a built-in language, or to none when the name is unknown.
 */
#include "quorv-app/app/config_read.h"

#include "quorv-syntax/language.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorv::app {

config::ConfigReadContext builtin_config_read_context()
{
    config::ConfigReadContext context;
    context.resolve_language = [](std::string_view name) -> std::optional<std::string> {
        const std::optional<syntax::NamedLanguage> found =
            syntax::syntax_builtin_language_by_name(name);
        if (!found)
            return std::nullopt;
        return std::string(found->language->id);
    };
    return context;
}

} // namespace quorv::app
