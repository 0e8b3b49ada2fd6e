/*
 * Gives the text of a line held either as a rope slice or as an owned string, trying the slice
 * first.
 */
#include "quorv-core/text/text_line.h"

namespace quorv::core {

std::string TextLine::to_string() const
{
    if (const RopeSlice* slice = find_rope_slice())
        return slice->to_string();
    return *find_owned();
}

RopeSlice text_line_as_rope_slice(const TextLine& line)
{
    if (const RopeSlice* slice = line.find_rope_slice())
        return *slice;
    return RopeSlice::borrowed(*line.find_owned());
}

} // namespace quorv::core
