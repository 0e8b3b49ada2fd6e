#pragma once

#include <cstdint>

namespace quorv::app {

struct WindowState;

/// The "Retry as Administrator" action of a refused save: the document's text goes on a pipe
/// to the program's elevated writer, started through pkexec on a job thread, which replaces
/// the file only while it is still the object seen now. The outcome arrives as a notice; on
/// success the document is marked saved at the position that was written. Local UTF-8
/// documents only. False when the document cannot be saved this way (a notice says why).
bool save_as_administrator(WindowState& window, std::uint64_t document);

} // namespace quorv::app
