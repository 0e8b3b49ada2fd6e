/*
 * Splits one YAML line into indent, list dash and key without parsing the rest of the document.
 * yaml_key_line finds where the content starts and read_key decides whether a key stands there; a
 * line with content but no key still gives a result, with the key left empty.
 */
#include "quorv-editor/symbols/yaml_key_line.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/symbols/text_chars.h"

namespace quorv::editor {

namespace {

std::optional<std::string> read_key(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    const char first = text.front();
    if (first == '\'' || first == '"') {
        // A quoted key ends at the next quote of the same kind and needs a colon right after it,
        // so "a: b" in quotes may hold ": " itself.
        const std::size_t close = text.find(first, 1);
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        return std::string(text.substr(1, close - 1));
    }
    std::string_view taken;
    // The first ": " wins, so "time: 10: 30" gives "time"; "key:value" has no space after its
    // colon and gives no key.
    if (const std::size_t colon = text.find(": "); colon != std::string_view::npos)
        taken = text.substr(0, colon);
    else if (text.back() == ':')
        taken = text.substr(0, text.size() - 1);
    else
        return std::nullopt;
    taken = trim_blank_end(taken);
    if (taken.empty())
        return std::nullopt;
    switch (taken.front()) {
    case '[':
    case '{':
    case '!':
    case '#':
    case '&':
    case '*':
    case '>':
    case '|':
        return std::nullopt;
    default:
        return std::string(taken);
    }
}

} // namespace

std::optional<YamlKeyLine> yaml_key_line(std::string_view line)
{
    std::size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ')
        ++indent;
    if (indent == line.size() || line[indent] == '#')
        return std::nullopt;
    YamlKeyLine result;
    result.indent = indent;
    result.content_column = indent;
    std::size_t content = indent;
    // The dash marks an item only before a space or the line's end, so "-1: x" is a plain key
    // "-1".
    if (line[indent] == '-' && (indent + 1 == line.size() || line[indent + 1] == ' ')) {
        result.item = true;
        content = indent + 1;
        while (content < line.size() && line[content] == ' ')
            ++content;
        result.content_column = content;
        if (content == line.size())
            return result;
    }
    result.key = read_key(line.substr(content));
    return result;
}

} // namespace quorv::editor
