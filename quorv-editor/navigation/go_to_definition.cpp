/*
 * Picks one outcome for the name at the caret from the definition candidates of the document. A
 * caret standing on a candidate leads to usages, either within the enclosing function or across
 * the workspace. Otherwise the nearest suitable candidate becomes a jump target, unless the name
 * is a member whose receiver seems to have a type from another file; then a workspace search comes
 * first and the target is kept as its fallback. With neither target nor type, the workspace search
 * is what remains. The choices rely on candidates being in document order.
 */
#include "quorv-editor/navigation/go_to_definition.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/document/rope_line_reader.h"
#include "quorv-editor/navigation/definition_lines.h"
#include "quorv-editor/symbols/text_chars.h"

#include <algorithm>
#include <array>

namespace quorv::editor {

namespace {

// Receivers that say nothing about a type by their spelling. "Self" has to be listed because its
// capital would otherwise make it pass for a type name in receiver_type.
constexpr std::array<std::string_view, 8> k_untyped_receivers = {"",     "me",   "cls",  "this",
                                                                 "self", "Self", "base", "super"};

// Looks at the first character only. Beyond ASCII, a character counts as upper case when it is
// cased and lowercasing changes it: "É" passes, while "é" is cased but stays the same and fails.
bool starts_upper(std::u32string_view word)
{
    if (word.empty())
        return false;
    const char32_t c = word.front();
    if (c < 0x80)
        return c >= 'A' && c <= 'Z';
    const std::string one = encode_chars(word.substr(0, 1));
    return core::unicode_is_cased(c) && core::unicode_to_lower(one) != one;
}

// Collects the lines that use a local name, leaving out the caret's own line. If no enclosing
// function is found, the occurrences of the whole document stay in.
std::vector<TextPosition> local_usages(const DefinitionRequest& request, const UsageQuery& query,
                                       bool parameter)
{
    const core::Rope& text = *request.text;
    // A parameter usually stands on its function's own first line, whose range the
    // enclosing-range rule leaves out; its function is the one that begins there.
    std::optional<LineRangeCandidate> range;
    if (parameter)
        range = enclosing_function_range(text, *request.language, request.scopes,
                                         request.caret.line + 1);
    if (!range)
        range =
            enclosing_function_range(text, *request.language, request.scopes, request.caret.line);
    std::vector<TextPosition> occurrences = usage_occurrences(query, text);
    if (range) {
        std::erase_if(occurrences, [&range](const TextPosition& at) {
            return at.line < range->first || at.line > range->last;
        });
    }
    // Has to run after the range cut, because the flags are matched to the occurrences by index;
    // erasing entries afterwards would shift them apart.
    const std::vector<bool> passes = usage_filter(query, text, *request.language, occurrences);
    std::vector<TextPosition> kept;
    for (std::size_t k = 0; k < occurrences.size(); ++k) {
        if (!passes[k] || occurrences[k].line == request.caret.line)
            continue;
        // Entries of one line merge into its first.
        if (!kept.empty() && kept.back().line == occurrences[k].line)
            continue;
        // Comparing with the last kept entry is enough to merge a line only while the occurrences
        // arrive in line order.
        kept.push_back(occurrences[k]);
    }
    return kept;
}

// Guesses the type of the object before the name at the caret. For "user.save" it finds the
// receiver "user", then looks for a line that declares it, such as "User user;", and returns
// "User". The result is a textual guess, and nullopt means that there is no member access or no
// clue.
std::optional<std::string> receiver_type(const DefinitionRequest& request, std::u32string_view name)
{
    const core::Rope& text = *request.text;
    std::string line_text;
    rope_line_text(text, request.caret.line, line_text);
    const std::u32string line = decode_chars(line_text);
    const std::uint64_t n = name.size();
    const std::uint64_t column = std::min<std::uint64_t>(request.caret.column, line.size());
    std::optional<std::uint64_t> start;
    // The caret may be anywhere in the name or just behind it, so the start lies at most n
    // characters back. With a name of 4 and the caret at 9, columns 5 to 9 are tried.
    for (std::uint64_t index = column >= n ? column - n : 0; index <= column; ++index) {
        if (line_name_at(line, name, index)) {
            start = index;
            break;
        }
    }
    if (!start)
        return std::nullopt;
    std::u32string_view before = std::u32string_view(line).substr(0, *start);
    bool separated = false;
    for (std::u32string_view separator : {U".", U"::", U"->"}) {
        if (before.size() >= separator.size() &&
            before.substr(before.size() - separator.size()) == separator) {
            before.remove_suffix(separator.size());
            separated = true;
            break;
        }
    }
    if (!separated)
        return std::nullopt;
    // Drops the mark left over from "a?.b" or "a!.b", which would otherwise stop the identifier
    // scan at once.
    if (!before.empty() && (before.back() == '?' || before.back() == '!'))
        before.remove_suffix(1);
    // Takes just the last link of a chain: for "a.b.c" the receiver of "c" is "b".
    std::size_t word_start = before.size();
    while (word_start > 0 && is_ident_char(before[word_start - 1]))
        --word_start;
    const std::u32string_view receiver = before.substr(word_start);
    const std::string receiver_utf8 = encode_chars(receiver);
    if (std::find(k_untyped_receivers.begin(), k_untyped_receivers.end(), receiver_utf8) !=
        k_untyped_receivers.end())
        return std::nullopt;
    // A capitalised receiver is taken to be the type itself, so "Config::load" gives "Config"
    // without a scan.
    if (starts_upper(receiver))
        return receiver_utf8;

    // Three shapes of declaration, each with its own group. Group a covers a type before the name,
    // as in "User* user;". Group b covers a type after a colon, as in "user: &mut models::User".
    // Group c covers a constructed value, as in "user = new User(". In each case the type has to
    // start with a capital A to Z, and qualifiers before it in b and c are left out.
    const std::string r = regex_escape(receiver_utf8);
    Result<search::CaptureRegex> regex = search::CaptureRegex::compile(
        R"re((?:\b(?P<a>[A-Z]\w*)(?:<[^;(){}=]*>)?(?:\[\])?[*&\s]+)re" + r +
        R"re(\s*(?:[;=,)]|$)|\b)re" + r +
        R"re(\s*:\s*(?:&\s*(?:mut\s+)?|\*)?(?:\w+(?:::|\.))*(?P<b>[A-Z]\w*)|\b)re" + r +
        R"re(\s*:?=\s*(?:new\s+)?(?:\w+(?:::|\.))*(?P<c>[A-Z]\w*)\s*[(:{<]))re");
    if (!regex.ok())
        return std::nullopt;
    const search::CaptureRegex& pattern = regex.value();
    const std::array<std::optional<std::size_t>, 3> groups = {
        pattern.group_number("a"), pattern.group_number("b"), pattern.group_number("c")};
    std::optional<std::string> type;
    std::string current;
    RopeLineReader lines(text);
    for (std::uint64_t index = 0; lines.next(current); ++index) {
        if (type && index > request.caret.line)
            break;
        // A cheap substring test that spares the regex on lines without the receiver.
        if (current.find(receiver_utf8) == std::string::npos)
            continue;
        const std::optional<search::CaptureMatch> match = pattern.match(current);
        if (!match)
            continue;
        for (const std::optional<std::size_t>& group : groups) {
            if (group) {
                if (std::optional<std::string_view> found = match->text(current, *group)) {
                    type = std::string(*found);
                    break;
                }
            }
        }
    }
    return type;
}

std::optional<TextPosition> local_target(const std::vector<DefinitionCandidate>& candidates,
                                         TextPosition caret, std::uint64_t n)
{
    const auto holds_caret = [caret, n](const DefinitionCandidate& c) {
        return c.line == caret.line && c.column <= caret.column && caret.column <= c.column + n;
    };
    const DefinitionCandidate* best = nullptr;
    const DefinitionCandidate* first_below = nullptr;
    for (const DefinitionCandidate& c : candidates) {
        if (holds_caret(c))
            continue;
        if (c.line <= caret.line)
            best = &c; // later ones on the same line win
        else if (first_below == nullptr)
            first_below = &c;
    }
    const DefinitionCandidate* chosen = best != nullptr ? best : first_below;
    if (chosen == nullptr)
        return std::nullopt;
    return TextPosition{chosen->line, chosen->column};
}

} // namespace

int path_stem_matches_name(std::string_view path, std::string_view name)
{
    const std::size_t slash = path.rfind('/');
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (file.empty())
        return 2;
    // Only the last extension is cut, so "user.test.ts" has the stem "user.test" and gives 0 for
    // "user". A leading dot starts no extension: ".profile" is its own stem.
    const std::size_t dot = file.rfind('.');
    const std::string_view stem =
        dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot);
    if (stem == name)
        return 1;
    return file.find(name) != std::string_view::npos ? 0 : 2;
}

DefinitionOutcome go_to_definition_or_usages(const DefinitionRequest& request)
{
    DefinitionOutcome outcome;
    if (request.text == nullptr || request.language == nullptr)
        return outcome;
    const syntax::LanguageDef& language = *request.language;
    const bool case_insensitive = definition_case_insensitive(request.name, language);
    std::optional<DefinitionQuery> query =
        definition_query_new(request.name, DefinitionLocals::With, case_insensitive);
    std::optional<UsageQuery> usage = usage_query_new(request.name, language);
    if (!query || !usage)
        return outcome;
    // Holds characters rather than UTF-8 bytes, so n is in the same unit as the columns: "mañana"
    // is 6 long, not 7. It is a copy, which keeps it independent of usage, moved into the outcome
    // later.
    const std::u32string name = usage->name;
    const std::uint64_t n = name.size();
    const TextPosition caret = request.caret;
    // For a large text the list stays empty, which skips the caret check and the jump and leads on
    // to the workspace search.
    const std::vector<DefinitionCandidate> candidates =
        request.large ? std::vector<DefinitionCandidate>()
                      : definition_candidates(*query, *request.text, language);

    const auto on_caret = std::find_if(
        candidates.begin(), candidates.end(), [caret, n](const DefinitionCandidate& c) {
            return c.line == caret.line && c.column <= caret.column && caret.column <= c.column + n;
        });
    if (on_caret != candidates.end()) {
        const bool earlier_exists = candidates.front().line < caret.line;
        const bool assignment = on_caret->kind == DefinitionKind::Assignment;
        if (!(assignment && earlier_exists)) {
            // A parameter is local wherever it stands, a binding or assignment only when indented,
            // and a Definition never, even when indented.
            const bool local = on_caret->kind == DefinitionKind::Parameter ||
                               (on_caret->kind != DefinitionKind::Definition && on_caret->indented);
            if (local) {
                if (request.large)
                    return outcome;
                outcome.kind = DefinitionOutcome::Kind::LocalUsages;
                outcome.usages =
                    local_usages(request, *usage, on_caret->kind == DefinitionKind::Parameter);
                return outcome;
            }
            // Without a folder a global definition falls through, and another candidate in the
            // document may become the target.
            if (request.folder_open) {
                outcome.kind = DefinitionOutcome::Kind::WorkspaceUsages;
                outcome.usage_query = std::move(usage);
                return outcome;
            }
        }
    }

    const std::optional<TextPosition> target = local_target(candidates, caret, n);
    std::optional<TypeHint> hint;
    if (request.folder_open && !request.large) {
        std::optional<std::string> type = receiver_type(request, name);
        // A type named like this file, such as "User" in "User.ts", is presumably defined here, so
        // the hint is dropped and the local target stands. The comparison is case-sensitive.
        if (type && request.path && path_stem_matches_name(*request.path, *type) == 1)
            type.reset();
        if (type) {
            // The hint is dropped as well when the document itself defines the type. The local
            // patterns are left out of this query.
            std::optional<DefinitionQuery> type_query =
                definition_query_new(*type, DefinitionLocals::Without, false);
            if (type_query && !definition_candidates(*type_query, *request.text, language).empty())
                type.reset();
        }
        if (type)
            hint = TypeHint{std::move(*type), target};
    }
    // A hint outranks a target found in the document, which then travels inside the hint as the
    // fallback.
    if (target && !hint) {
        outcome.kind = DefinitionOutcome::Kind::JumpTo;
        outcome.target = *target;
        outcome.length = n;
        return outcome;
    }
    outcome.kind = DefinitionOutcome::Kind::WorkspaceDefinition;
    // Can be true without any target, namely when the sole candidate is the one under the caret.
    outcome.had_candidates = !candidates.empty();
    outcome.type_hint = std::move(hint);
    outcome.usage_query = std::move(usage);
    return outcome;
}

} // namespace quorv::editor
