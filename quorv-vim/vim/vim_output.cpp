/*
 * Turns the Vim engine's messages into what the window can display, and holds the two rules for
 * what goes into an engine call's output. Messages stay plain data until vim_message_failure picks
 * an id and its arguments, or passes literal text through. Requests are appended in order, with
 * one kind kept to a single entry, and command arguments are trimmed before they are stored as
 * optional text.
 */
#include "quorv-vim/vim/vim_output.h"

#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <cstdio>

namespace quorv::vim {
namespace {


std::string char_text(char32_t c)
{
    std::string text;
    core::utf8_push(text, c);
    return text;
}

// "<a> 97, Hex 61, Oct 141", as Vim's "ga" shows a character.
std::string character_info(char32_t c)
{
    // The longest result, from a full 32-bit value, is 42 characters plus the terminator, so 64
    // bytes hold it. For U+00E9 this writes " 233, Hex e9, Oct 351".
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " %u, Hex %x, Oct %o", unsigned(c), unsigned(c),
                  unsigned(c));
    return "<" + char_text(c) + ">" + numbers;
}

} // namespace

Failure vim_message_failure(const VimMessage& message, const VimReadOnlyContext& context)
{
    using enum VimMessageKind;
    switch (message.kind) {
    case Unsupported:
        return Failure::message("editor-vim-unsupported");
    case ReadOnly:
        // A diff side wins over the document's own message, and the general status text is left
        // for when neither is given.
        if (context.diff_side)
            return Failure::message("editor-vim-diff-read-only");
        if (context.document_message)
            return *context.document_message;
        return Failure::message("workspace-status-readonly");
    case TooLarge:
        return Failure::message("editor-vim-too-large");
    case RegisterEmpty:
        return Failure::message("editor-vim-register-empty",
                                {{"name", char_text(message.character)}});
    case RegisterReadOnly:
        return Failure::message("editor-vim-register-read-only",
                                {{"name", char_text(message.character)}});
    case NotFound:
        return Failure::message("editor-vim-not-found");
    case BadPattern:
        // The index counts from 0 and the shown column from 1: a count of 4 is reported as column
        // 5.
        return Failure::message("editor-vim-bad-pattern",
                                {{"column", static_cast<std::int64_t>(message.count + 1)}});
    case NoSearch:
        return Failure::message("editor-vim-no-search");
    case NoMark:
        return Failure::message("editor-vim-no-mark", {{"name", char_text(message.character)}});
    case BadCommand:
        return Failure::message("editor-vim-bad-command");
    case BadArgument:
        return Failure::message("editor-vim-bad-argument");
    case BadRange:
        return Failure::message("editor-vim-bad-range");
    case NoSubstitute:
        return Failure::message("editor-vim-no-substitute");
    case NoCommand:
        return Failure::message("editor-vim-no-command");
    case Interrupted:
        return Failure::message("editor-vim-interrupted");
    case UnknownOption:
        return Failure::message("editor-vim-unknown-option", {{"name", message.text}});
    case Substituted:
        // Zero lines means the line count was not given, so the shorter message without it is
        // used.
        if (message.lines == 0)
            return Failure::message("editor-vim-substituted",
                                    {{"count", static_cast<std::int64_t>(message.count)}});
        return Failure::message("editor-vim-substituted-lines",
                                {{"count", static_cast<std::int64_t>(message.count)},
                                 {"lines", static_cast<std::int64_t>(message.lines)}});
    case Matched:
        return Failure::message("editor-vim-matched",
                                {{"count", static_cast<std::int64_t>(message.count)},
                                 {"lines", static_cast<std::int64_t>(message.lines)}});
    case LineCountChange:
        // The sign selects the message and the count is shown without it: 4 gives "more lines"
        // with 4, -3 gives "fewer lines" with 3.
        if (message.difference > 0)
            return Failure::message("editor-vim-more-lines", {{"count", message.difference}});
        return Failure::message("editor-vim-fewer-lines", {{"count", -message.difference}});
    case Text:
        return Failure::text(message.text);
    case CharacterInfo:
        return Failure::text(character_info(message.character));
    }
    // Reached only when kind holds a value outside the enumerators. Leaving out a default case
    // lets compilers warn when a new kind is not handled above.
    return Failure::message("editor-vim-unsupported");
}

void VimOutput::request(VimRequest request)
{
    // The whole list is searched, not just its last entry, so a jump noted before other requests
    // still counts. The first one keeps its place; other kinds may repeat.
    if (request.kind == VimRequestKind::JumpMade
        && std::any_of(requests.begin(), requests.end(),
                       [](const VimRequest& r) { return r.kind == VimRequestKind::JumpMade; }))
        return;
    requests.push_back(std::move(request));
}

std::optional<std::string> ex_app_command_text(std::string_view argument)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // The emptiness test has to come first, since front() and back() are undefined on an empty
    // view. Only the view shrinks here; the characters are copied once, at the end.
    while (!argument.empty() && blank(argument.front()))
        argument.remove_prefix(1);
    while (!argument.empty() && blank(argument.back()))
        argument.remove_suffix(1);
    if (argument.empty())
        return std::nullopt;
    return std::string(argument);
}

} // namespace quorv::vim
