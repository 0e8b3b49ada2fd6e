#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The desktop's file chooser, asked over the session bus through the desktop portal. The call
// blocks until the user answers, so it runs on a thread of its own, never on the event loop.
namespace quorv::app {

/// One question for the file chooser.
struct PortalFileRequest {
    /// "OpenFile" or "SaveFile".
    std::string method = "OpenFile";
    std::string title;
    bool directory = false;
    bool multiple = false;
    /// The name a save dialog suggests.
    std::optional<std::string> current_name;
    /// The folder the dialog starts in.
    std::optional<std::string> current_folder;
};

/// What the chooser answered.
struct PortalFileAnswer {
    enum class Kind : std::uint8_t {
        /// `paths` holds the local paths of the chosen files.
        Chosen,
        Cancelled,
        /// No session bus, no portal service, or a portal without the file chooser.
        Unavailable,
        /// The portal answered with an error; `error` tells it.
        Failed,
    };
    Kind kind = Kind::Cancelled;
    std::vector<std::string> paths;
    std::string error;
};

/// Shows the file chooser and waits for the answer, at most `limit`. Blocking.
PortalFileAnswer portal_file_chooser(const PortalFileRequest& request,
                                     std::chrono::milliseconds limit = std::chrono::hours(1));

} // namespace quorv::app
