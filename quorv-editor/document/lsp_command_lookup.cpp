/*
 * Builds the shell command line that looks programs up and turns its output into a list of paths.
 * Each name is quoted as one shell word and passed to a fixed script as an argument. Answers are
 * matched to names by position alone, so the parser accepts an output only when it holds as many
 * marked lines as there were names.
 */
#include "quorv-editor/document/lsp_command_lookup.h"

namespace quorv::editor {

namespace {

constexpr std::string_view found_prefix = "quorv-found:";

std::string_view trim(std::string_view text)
{
    constexpr std::string_view space = " \t\r\n\v\f";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

} // namespace

// Inside single quotes a POSIX shell takes each char literally except the quote itself, so a quote
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty
// word gives '', which still counts as an argument.
std::string shell_single_quote(std::string_view word)
{
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string program_lookup_command_line(std::span<const std::string> names)
{
    // The closing sh becomes $0 of the script, so the names start at $1.
    std::string line = "sh -c " + shell_single_quote(program_lookup_script) + " sh";
    for (const std::string& name : names)
        line += " " + shell_single_quote(name);
    return line;
}

std::optional<FoundPrograms> program_lookup_parse(std::string_view output, std::size_t names)
{
    FoundPrograms found;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        // On a last line without a line break, end is npos and substr clamps the huge length to
        // the rest of the output.
        std::string_view line = output.substr(start, end - start);
        if (line.starts_with(found_prefix)) {
            std::string_view path = trim(line.substr(found_prefix.size()));
            // An empty path still takes a slot, or the later answers would shift to the wrong
            // names.
            found.push_back(path.empty() ? std::nullopt : std::optional<std::string>(path));
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (found.size() != names)
        return std::nullopt;
    return found;
}

backend::IoResult<FoundPrograms> remote_find_programs(const backend::RemoteTarget& target,
                                                      std::span<const std::string> names)
{
    (void)target;
    (void)names;
    // FIXME: run `program_lookup_command_line` through the backend's remote processes once
    // they can be started from here.
    return backend::IoError(backend::IoErrorKind::Unsupported,
                            "programs cannot be looked up on remote hosts yet");
}

} // namespace quorv::editor
