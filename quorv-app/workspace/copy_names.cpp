#include "quorv-app/workspace/copy_names.h"

#include <string>

namespace quorv::app {

editor::CopyNameTemplate localised_copy_names(i18n::UiLanguage language)
{
    return [language](std::uint64_t n) {
        // The stem and extension stand in as NUL and "/", which no file name holds; the caller
        // puts the real ones in, so the translation only decides where they go.
        const std::string stem(1, '\0');
        if (n == 1)
            return i18n::format_localized_message(language, "editor-paste-copy-name",
                                                  {{"stem", stem}, {"ext", "/"}});
        return i18n::format_localized_message(
            language, "editor-paste-copy-name-numbered",
            {{"stem", stem}, {"number", static_cast<std::int64_t>(n)}, {"ext", "/"}});
    };
}

} // namespace quorv::app
