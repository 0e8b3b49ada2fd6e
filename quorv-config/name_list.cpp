/*
 * Splits comma-separated text into trimmed names, stripping one pair of matching quotes and
 * dropping empty pieces. The result holds views, so the characters behind them must outlive it.
 */
#include "quorv-config/name_list.h"

#include "quorv-config/config/value_parse.h"

namespace quorv::config {
namespace {

bool quoted_by(std::string_view piece, char quote)
{
    // The size check stops a lone quote from matching as both ends, which would make size() - 2
    // wrap around.
    return piece.size() >= 2 && piece.front() == quote && piece.back() == quote;
}

} // namespace

std::vector<std::string_view> split_name_list(std::optional<std::string_view> text)
{
    std::vector<std::string_view> items;
    if (!text)
        return items;
    std::string_view rest = *text;
    for (;;) {
        const std::size_t comma = rest.find(',');
        std::string_view piece = config_trim(rest.substr(0, comma));
        if (quoted_by(piece, '"') || quoted_by(piece, '\''))
            piece = config_trim(piece.substr(1, piece.size() - 2));
        if (!piece.empty())
            items.push_back(piece);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return items;
}

} // namespace quorv::config
