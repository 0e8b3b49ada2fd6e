/*
 * Compares prompt kinds by tag, then, for the tags the switch names, by one payload field;
 * differences in the other fields do not count.
 */
#include "quorv-app/text_field/input_prompt.h"

namespace quorv::app {

bool prompt_kind_eq(const InputPromptKind& a, const InputPromptKind& b)
{
    if (a.tag != b.tag)
        return false;
    switch (a.tag) {
    case PromptTag::StashPaths:
        return a.paths == b.paths;
    case PromptTag::NewTag:
    case PromptTag::RenameBranch:
        return a.text == b.text;
    case PromptTag::VimSearch:
        return a.backward == b.backward;
    default:
        return true;
    }
}

} // namespace quorv::app
