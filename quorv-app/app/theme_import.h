#pragma once

#include "quorv-app/app/app_message.h"
#include "quorv-app/app/one_shot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorv::app {

struct WindowState;

/// What a theme-import job of the settings page sends, exactly once.
struct ThemeImportValue {
    enum class Kind : std::uint8_t {
        /// `box` holds the imported theme.
        Imported,
        /// `error` is the localised failure.
        Failed,
        /// `box` holds the themes found for importing; `problems` the texts about the rest.
        ThemeList,
    };
    Kind kind = Kind::Failed;
    std::unique_ptr<BoxedPayload> box;
    std::string error;
    std::vector<std::string> problems;
};

/// The settings-page row of the theme import.
inline constexpr std::uint16_t settings_row_theme_import = 102;

struct ThemeImport {
    /// Present while an import runs; a second import replaces it.
    std::optional<OneShotReceiver<ThemeImportValue>> receiver;
    /// The settings page's parts: they make an imported theme the window's custom theme, and
    /// open a theme list as a menu under the import row.
    std::function<void(WindowState& window, std::unique_ptr<BoxedPayload> theme)> apply_theme;
    std::function<void(WindowState& window, std::unique_ptr<BoxedPayload> list)> show_list;
};

/// Takes the import result when it has arrived. A job that ended without sending gives an
/// error notice; a result that arrives after the user left the import row is dropped quietly.
void theme_import_receive(WindowState& window);

} // namespace quorv::app
