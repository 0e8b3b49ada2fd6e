#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What a window keeps for the Open command: the questions and answers of the desktop's file
// chooser, and the chooser the window asks.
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

/// Asks the file chooser; blocking. Windows use the desktop portal unless a test puts in its
/// own.
using FileChooser = std::function<PortalFileAnswer(const PortalFileRequest&)>;

} // namespace quorv::app
