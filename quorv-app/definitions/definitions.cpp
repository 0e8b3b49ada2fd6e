/*
 * Finds where the name at the caret is defined or used and takes the user there. Going to a
 * definition first asks the open document, which may answer at once, and turns to a search of the
 * workspace folder when the answer lies elsewhere; finding references goes straight to that
 * search. The search runs on a job, and its result returns as a window action that is checked
 * against the window's search state. Both ways end in places_show, which jumps to a single place
 * or offers several in a menu. Lines and columns count from 0 until a label is made.
 */
#include "quorv-app/definitions/definitions.h"

#include "quorv-app/app/document_load.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/definitions/choice_menu.h"
#include "quorv-app/definitions/regular_file.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/editor_commands/caret_hint.h"
#include "quorv-app/workspace/compare_kinds.h"
#include "quorv-core/job_executor.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/document/document_path.h"
#include "quorv-editor/navigation/go_to_definition.h"
#include "quorv-editor/navigation/word_range.h"
#include "quorv-i18n/localization.h"
#include "quorv-syntax/word_class.h"

#include <map>

namespace quorv::app {

namespace {

/// Files read for the lines the places menu shows; larger ones show the name alone.
constexpr std::uint64_t place_file_limit = 16 * 1024 * 1024;

// Decodes UTF-8 into code points, because the word test of a language works on characters and not
// on bytes. The decoder moves `pos` forward itself.
std::u32string to_u32(std::string_view text)
{
    std::u32string chars;
    std::size_t pos = 0;
    while (pos < text.size())
        chars.push_back(core::utf8_decode(text, pos));
    return chars;
}

// What a search found (or did not) is said at the caret, where the user asked; a notice
// when the active tab shows no plain text.
void show_message(WindowState& window, std::string_view id, const std::string& name)
{
    editor_show_caret_message(window, i18n::format_localized_message_current(id, {{"name", name}}));
}

// The active document if its tab shows the plain text editor, else null. The commands and the
// search result all go through it, so a compare tab neither starts a search nor receives one.
editor::Document* plain_document(WindowState& window)
{
    editor::Document* doc = editor_text_document(window);
    return doc != nullptr && tab_shows_text_editor(*doc) ? doc : nullptr;
}

/// The places of the found locations, each with its line's text (leading blanks dropped) read
/// once per file.
std::vector<PlaceEntry> places_with_lines(const std::vector<editor::WorkspaceLocation>& found,
                                          const std::string& name)
{
    std::map<std::string, std::optional<std::string>> files;
    std::vector<PlaceEntry> places;
    for (const editor::WorkspaceLocation& location : found) {
        // `added` is true only for the first location in a file, so a file with many hits is read
        // once. A file that could not be read is remembered as well and not tried again.
        auto [file, added] = files.try_emplace(location.path);
        if (added)
            file->second = read_regular_file(location.path, place_file_limit);
        PlaceEntry place{location.path, location.line, location.column, name};
        if (file->second) {
            const std::string& bytes = *file->second;
            std::size_t start = 0;
            for (std::uint64_t line = 0; line < location.line && start != std::string::npos;
                 ++line) {
                start = bytes.find('\n', start);
                if (start != std::string::npos)
                    ++start;
            }
            if (start != std::string::npos) {
                const std::size_t end = bytes.find('\n', start);
                std::string line =
                    bytes.substr(start, end == std::string::npos ? end : end - start);
                // Files with CRLF line ends leave a carriage return here, since the line was cut
                // at the line feed.
                while (!line.empty() && (line.back() == '\r'))
                    line.pop_back();
                const std::size_t first = line.find_first_not_of(" \t");
                place.text = first == std::string::npos ? std::string() : line.substr(first);
            }
        }
        places.push_back(std::move(place));
    }
    return places;
}

// What the job hands back: the places with their line texts, and the generation that tells which
// search they belong to.
struct SearchOutcome {
    std::uint64_t generation = 0;
    std::vector<PlaceEntry> places;
};

// Accepts the result of a search on the window, or drops it silently when it is out of date.
// `current_path` and `caret_line` are those from the start of the search.
void apply_search(WindowState& window, editor::WorkspaceSearchKind kind, const std::string& name,
                  const std::optional<std::string>& current_path, std::uint64_t caret_line,
                  SearchOutcome outcome)
{
    // Each new search raises the generation, so the result of an older one fails here and leaves
    // the state of the newer one untouched.
    if (outcome.generation != window.definitions.generation || !window.definitions.identity)
        return;
    const auto identity = *window.definitions.identity;
    // Cleared before the document is checked, because this search is over whether or not its
    // result is still wanted.
    window.definitions.identity.reset();
    // Moving the caret or switching documents while the search ran drops its result.
    const editor::Document* doc = plain_document(window);
    if (doc == nullptr || doc->id != identity.first || doc->selection.head != identity.second)
        return;
    std::vector<PlaceEntry> places;
    for (PlaceEntry& place : outcome.places) {
        const bool in_current = current_path && place.path == *current_path;
        // The document's own definitions were looked at before the search; its own use at
        // the caret is no other usage.
        if (kind == editor::WorkspaceSearchKind::Definitions
                ? in_current
                : in_current && place.line == caret_line)
            continue;
        places.push_back(std::move(place));
    }
    // Tested after the filter: a search that found only the use at the caret counts as having
    // found nothing.
    if (places.empty()) {
        show_message(window,
                     kind == editor::WorkspaceSearchKind::Definitions
                         ? "editor-definition-not-found"
                         : "editor-usages-not-found",
                     name);
        return;
    }
    places_show(window, std::move(places), core::utf8_char_count(name));
}

// Starts a search for `name` over the workspace folder and returns without waiting for it.
// `type_hint` is passed on in the request and is empty except for some definitions.
void start_search(WindowState& window, const editor::Document& doc,
                  editor::WorkspaceSearchKind kind, const std::string& name,
                  std::optional<std::string> type_hint)
{
    // Without a folder there is nothing to search. For a definition that is simply not found,
    // while usages ask for a folder to be opened.
    if (!window.docs.workspace) {
        if (kind == editor::WorkspaceSearchKind::Definitions)
            show_message(window, "editor-definition-not-found", name);
        else
            show_notice(window,
                        i18n::format_localized_message_current("editor-open-folder-first", {}));
        return;
    }
    editor::WorkspaceSearchRequest request;
    request.kind = kind;
    request.roots = {window.docs.workspace->root};
    request.name = name;
    request.language = syntax::syntax_builtin_language_by_id(doc.language.id);
    request.type_hint = std::move(type_hint);
    // Raising the generation makes any search still running obsolete. Together with the identity
    // set next it must be in place before the job starts, since apply_search compares against
    // both.
    request.generation = ++window.definitions.generation;
    window.definitions.identity = std::pair(doc.id, doc.selection.head);
    // Path and line are copied now, because `doc` is only a reference and the document may be gone
    // when the result arrives.
    const std::optional<std::string> current_path = doc.path;
    const std::uint64_t caret_line = core::text_char_to_line(doc.text, doc.selection.head).value();
    auto slot = std::make_shared<std::optional<SearchOutcome>>();
    AppMessage wake(
        AppMessageKind::RunOnWindow,
        AppPayload(
            make_window_action([slot, kind, name, current_path, caret_line](WindowState& target) {
                if (*slot)
                    apply_search(target, kind, name, current_path, caret_line, std::move(**slot));
            })));
    run_window_job(
        window, file_job_place(window),
        [slot, request = std::move(request)] {
            // The search already runs on a job, so its parts are carried out in place and not
            // handed to further jobs.
            InlineExecutor executor;
            // Nothing cancels this token: a search that has been overtaken runs to its end, and
            // its generation is what discards it.
            const CancelToken cancel;
            editor::WorkspaceSearchResult result =
                editor::workspace_search_run(request, executor, cancel);
            std::vector<editor::WorkspaceLocation> found = std::move(result.locations);
            // Only definitions are narrowed to languages related to the document's; usages are
            // kept from all files.
            if (request.kind == editor::WorkspaceSearchKind::Definitions && request.language)
                found = editor::keep_language_family(std::move(found), request.language->id);
            *slot = SearchOutcome{result.generation, places_with_lines(found, request.name)};
        },
        std::move(wake));
}

std::string place_label(const WindowState& window, const PlaceEntry& place)
{
    std::string path = place.path;
    if (window.docs.workspace)
        if (std::optional<std::string> relative =
                editor::path_strip_prefix(place.path, window.docs.workspace->root);
            relative && !relative->empty())
            path = *relative;
    return path + ":" + std::to_string(place.line + 1);
}

} // namespace

// Takes the selected text, or the word around the caret when nothing is selected, and returns it
// if it is a single name. If not, it says so at the caret before returning nothing, so callers
// need no message of their own.
std::optional<std::string> name_at_caret(WindowState& window)
{
    editor::Document* doc = plain_document(window);
    if (doc == nullptr)
        return std::nullopt;
    const syntax::LanguageDef* language = syntax::syntax_builtin_language_by_id(doc->language.id);
    core::CharSpan span{doc->selection.lower(), doc->selection.upper()};
    if (doc->selection.is_caret())
        span = editor::doc_word_range_at(doc->text, doc->selection.head);
    std::string name;
    // Names longer than a line's worth are no identifiers; they are not read whole.
    if (span.end > span.start && (span.end - span.start).value() <= 1024)
        name = core::text_slice_to_string(doc->text, span.start, span.end);
    // A name left empty, because there was no word or it was too long, fails the test below and
    // gets the same message.
    const std::u32string chars = to_u32(name);
    const bool is_name =
        !chars.empty() &&
        (language != nullptr ? syntax::lang_is_word(*language, chars)
                             : std::all_of(chars.begin(), chars.end(), [](char32_t c) {
                                   // For a document without a known language. Characters above
                                   // 0x7F count as part of a name and are taken before isalnum is
                                   // asked, so that function sees ASCII values only.
                                   return c == '_' || c > 0x7F || std::isalnum(int(c)) != 0;
                               }));
    if (!is_name) {
        editor_show_caret_message(
            window, i18n::format_localized_message_current("editor-definition-no-name", {}));
        return std::nullopt;
    }
    return name;
}

// Looks in the document first and starts a workspace search only when that lookup asks for one.
void cmd_go_to_definition(WindowState& window)
{
    const std::optional<std::string> name = name_at_caret(window);
    editor::Document* doc = plain_document(window);
    if (!name || doc == nullptr)
        return;
    const core::Rope* rope = doc->text.find_rope();
    const syntax::LanguageDef* language = syntax::syntax_builtin_language_by_id(doc->language.id);
    // The lookup within the document needs both rope text and a known language. Lacking either,
    // the workspace is searched by name alone.
    if (rope == nullptr || language == nullptr) {
        start_search(window, *doc, editor::WorkspaceSearchKind::Definitions, *name, std::nullopt);
        return;
    }
    const core::LineCol caret = core::text_char_to_line_col(doc->text, doc->selection.head);
    editor::DefinitionRequest request;
    // The request points into the document, which is fine because the call below finishes before
    // anything can change it.
    request.text = rope;
    request.language = language;
    request.name = *name;
    request.caret = {caret.line.value(), caret.column.value()};
    request.folder_open = window.docs.workspace.has_value();
    request.path = doc->path;
    const editor::DefinitionOutcome outcome = editor::go_to_definition_or_usages(request);
    // Counted in characters, not bytes, as the selection made at the target is: a name such as
    // "größe" has 7 bytes but 5 characters.
    const std::uint64_t length = core::utf8_char_count(*name);
    switch (outcome.kind) {
    case editor::DefinitionOutcome::Kind::Nothing:
        show_message(window, "editor-definition-not-found", *name);
        return;
    case editor::DefinitionOutcome::Kind::JumpTo:
        // The target lies in this document, so no file is opened. The length comes from the
        // outcome and not from the name.
        editor_go_to_selection(window, outcome.target.line, outcome.target.column, outcome.length);
        return;
    case editor::DefinitionOutcome::Kind::LocalUsages: {
        std::vector<PlaceEntry> places;
        // A document without a file gives an empty path, which editor_goto_location takes to mean
        // the active tab.
        for (const editor::TextPosition& at : outcome.usages)
            places.push_back({doc->path.value_or(std::string()), at.line, at.column, *name});
        if (places.empty())
            show_message(window, "editor-usages-not-found", *name);
        else
            places_show(window, std::move(places), length);
        return;
    }
    // Here the lookup found that the usages, and not a definition, are wanted from the whole
    // workspace.
    case editor::DefinitionOutcome::Kind::WorkspaceUsages:
        start_search(window, *doc, editor::WorkspaceSearchKind::Usages, *name, std::nullopt);
        return;
    // A type found by the lookup is passed along by name to guide the search.
    case editor::DefinitionOutcome::Kind::WorkspaceDefinition:
        start_search(window, *doc, editor::WorkspaceSearchKind::Definitions, *name,
                     outcome.type_hint ? std::optional<std::string>(outcome.type_hint->type_name)
                                       : std::nullopt);
        return;
    }
}

void cmd_find_references(WindowState& window)
{
    // Asked before the name is read, so without a folder the user hears about the folder even if
    // the caret is on no name.
    if (!window.docs.workspace) {
        show_notice(window, i18n::format_localized_message_current("editor-open-folder-first", {}));
        return;
    }
    const std::optional<std::string> name = name_at_caret(window);
    if (const editor::Document* doc = plain_document(window); name && doc != nullptr)
        start_search(window, *doc, editor::WorkspaceSearchKind::Usages, *name, std::nullopt);
}

// Goes to a place and selects `length` characters there, opening its file first if another tab is
// active.
void editor_goto_location(WindowState& window, const PlaceEntry& place, std::uint64_t length)
{
    const editor::Document* active = editor_active_document(window);
    // An active tab without a file has no path and so differs from any place that has one. An
    // empty place path skips the opening and stays in the active tab.
    if (!place.path.empty() && (active == nullptr || active->path != place.path)) {
        const std::size_t index =
            editor::docs_open_path(window.docs, editor::path_normalize(place.path));
        start_document_load(window, index);
        refresh_window_state(window);
    }
    editor_go_to_selection(window, place.line, place.column, length);
    mark_redraw(window);
}

// Jumps straight to a single place and lets the user choose among several. An empty list would
// open a menu without rows, so the callers here report that case themselves.
void places_show(WindowState& window, std::vector<PlaceEntry> places, std::uint64_t length)
{
    if (places.size() == 1) {
        editor_goto_location(window, places.front(), length);
        return;
    }
    std::vector<ChoiceRow> rows;
    for (const PlaceEntry& place : places)
        rows.push_back({place_label(window, place), place.text});
    // The rows were made in the order of `places`, which now moves into the action, so the chosen
    // row is the index of its place.
    choice_menu_open(window, std::move(rows),
                     [places = std::move(places), length](WindowState& target, std::size_t row) {
                         editor_goto_location(target, places[row], length);
                     });
}

} // namespace quorv::app
