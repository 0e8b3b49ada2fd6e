#include "quorv-app/editor_commands/project_config.h"

#include "quorv-app/app/config_read.h"
#include "quorv-app/app/window_state.h"
#include "quorv-config/project/project_config.h"
#include "quorv-editor/process/stderr_line.h"

namespace quorv::app {

std::optional<std::string> window_project_root(const WindowState& window)
{
    if (!window.docs.workspace)
        return std::nullopt;
    return window.docs.workspace->root;
}

std::optional<config::Config> project_config_read_reporting(const std::string& root)
{
    const config::ConfigReadContext context = builtin_config_read_context();
    std::optional<config::ConfigReadResult> read = config::project_config_read(root, context);
    if (!read)
        return std::nullopt;
    // The problems go to standard error, not to the interface: the file is read at every save
    // and a notice each time would be noise.
    for (Failure& problem : read->messages)
        editor::write_stderr_line(
            Failure::message("editor-project-config-problem", {{"message", std::move(problem)}}));
    return std::move(read->config);
}

} // namespace quorv::app
