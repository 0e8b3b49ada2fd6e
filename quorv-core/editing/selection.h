#pragma once

#include "quorv-core/units.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quorv::core {

/// One selection range: the anchor stays where the selection started, the head moves. Equal
/// ends make a caret.
struct SelRange {
    CharIndex anchor;
    CharIndex head;

    static SelRange caret(CharIndex at) { return {at, at}; }

    bool is_caret() const { return anchor == head; }
    CharIndex lower() const { return std::min(anchor, head); }
    CharIndex upper() const { return std::max(anchor, head); }

    friend bool operator==(const SelRange&, const SelRange&) = default;
};

/// A multi-range selection in text order with the index of the primary range.
struct Selection {
    std::vector<SelRange> ranges;
    std::size_t primary = 0;

    friend bool operator==(const Selection&, const Selection&) = default;
};

/// Sorts ranges by their ends and merges overlapping ones (a caret that touches a range is
/// absorbed; two non-empty ranges that only touch stay apart). The merged range that holds
/// the range at `primary` becomes the primary one and takes its direction.
Selection selection_normalize(std::vector<SelRange> ranges, std::size_t primary);

} // namespace quorv::core
