#pragma once

#include "quorv-core/editing/edit.h"
#include "quorv-core/units.h"

#include <span>
#include <vector>

namespace quorv::core {

/// Carries char positions of a text to the text after `edits`, which must run in descending
/// order of start without overlaps (the form `edits_between_texts` gives). A position inside a
/// replaced region stays with its code: removed and inserted text are compared line by line
/// ignoring blanks, and the position lands after the same number of non-blank chars. Results are
/// in input order.
std::vector<CharIndex> map_positions_through_edits(std::span<const Edit> edits,
                                                   std::span<const CharIndex> positions);

} // namespace quorv::core
