#pragma once

#include <cstdint>
#include <vector>

namespace quorv::app {

/// One hunk copied from a compare tab into an open document: the compare tab, the document
/// and the document's version right after the copy (or after the undo or redo that moved it).
struct CompareCopy {
    std::uint64_t compare_tab = 0;
    std::uint64_t target = 0;
    std::uint64_t version = 0;
};

/// The window's hunk copies that Undo and Redo in a compare tab take back and make again.
struct CompareWindowState {
    std::vector<CompareCopy> undo;
    std::vector<CompareCopy> redo;
};

} // namespace quorv::app
