#pragma once

#include "quorv-core/units.h"

#include <string>

namespace quorv::core {

/// One replacement of a span of text: `removed` is taken out at `start` and `inserted` is put
/// in its place. In a list of edits each start counts in the text left by the edits before it,
/// and the list is applied first to last; its inverse runs last to first. Edits own their
/// strings, so a list carries everything needed to apply and to invert it.
struct Edit {
    std::string removed;
    std::string inserted;
    CharIndex start;

    friend bool operator==(const Edit&, const Edit&) = default;
};

} // namespace quorv::core
