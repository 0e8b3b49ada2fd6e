/*
 * Maps a line ending to a view of a string literal, which stays valid for the whole program.
 */
#include "quorv-core/text/line_ending_text.h"

namespace quorv::core {

std::string_view line_ending_text(LineEnding ending)
{
    switch (ending) {
    case LineEnding::CrLf:
        return "\r\n";
    case LineEnding::Cr:
        return "\r";
    case LineEnding::Lf:
        break;
    }
    return "\n";
}

} // namespace quorv::core
