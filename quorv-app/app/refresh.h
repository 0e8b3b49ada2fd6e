#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorv::app {

struct WindowState;

/// Re-derives everything that follows from the window's primary state: the recently used tab
/// list, the project-file notice, whether the open picker and prompt still belong to the
/// current state, and the window geometry. Called by nearly every operation that changes the
/// window, as often as it likes; event-loop thread only. Without a window on screen it stops
/// before the geometry.
void refresh_window_state(WindowState& window);

enum class ProjectFileKind : std::uint8_t {
    Quorv,
    CodeWorkspace,
    SublimeProject,
    IntellijProject,
};

/// The kind of project file the path names by its extension (in any case); an IntelliJ
/// project file only on the local disk.
std::optional<ProjectFileKind> project_file_kind(std::string_view path);

} // namespace quorv::app
