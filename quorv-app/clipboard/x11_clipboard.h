#pragma once

#include "quorv-app/clipboard/clipboard_service.h"
#include "quorv-core/result.h"

#include <cstddef>
#include <memory>
#include <string>

// The X11 selections on a private connection of their own; the X protocol headers stay in the
// source file.
namespace quorv::app {

struct X11ClipboardOptions {
    /// The display to connect to; empty for $DISPLAY.
    std::string display;
    ClipboardLimits limits;
    /// Content above this size is served and sent in pieces of this size (incremental
    /// transfers), so that no single request grows past what the server accepts.
    std::size_t chunk = std::size_t(256) << 10;
};

/// The clipboard and primary selection of an X11 display. One thread ("quorv-clipboard")
/// owns a private connection, opened at the first read or write (and again after it broke):
/// it asks owners for their content, and serves the content of this process's writes until
/// another program takes the selection. The thread is joined when the service is destroyed;
/// reads still waiting then answer `Unavailable`.
Result<std::shared_ptr<ClipboardService>> x11_clipboard_open(X11ClipboardOptions options);

} // namespace quorv::app
