/*
 * Builds read-only tabs for content that is not an edited file, and opens them in a document set.
 * Opening a text or a diff first looks for a tab to reuse among open and parked documents,
 * replaces its content under the same id, then unparks and activates it; failing that, a document
 * with a fresh id is inserted. Keeping the id matters because pane records refer to documents by
 * id.
 */
#include "quorv-editor/panes/special_tab.h"

#include "quorv-editor/panes/panes.h"

namespace quorv::editor {

namespace {

Document special_doc(std::uint64_t id, std::string title, core::Rope text)
{
    Document doc = doc_new(id, std::move(text));
    doc.special_title = std::move(title);
    doc.read_only = true;
    return doc;
}

bool reusable_by_title(const Document& doc, const std::string& title)
{
    // A tab with a path or a terminal is passed over even when its title matches, so its content
    // is not overwritten.
    return !doc.terminal_tab && !doc.path && doc.special_title && *doc.special_title == title;
}

// Puts the reused tab among the open tabs and makes it active.
std::size_t unpark_and_activate(DocumentSet& set, std::size_t index)
{
    // The pane is looked up before unparking so that the tab can start from the view it had there.
    // The 0 is a filler that goes unused when no pane holds the tab.
    const std::optional<std::uint32_t> pane = pane_holding(set, set.docs[index].id);
    const std::size_t open = docs_unpark(set, index, pane.has_value(), pane.value_or(0));
    set.active = open;
    return open;
}

std::size_t insert_and_activate(DocumentSet& set, Document doc)
{
    const std::size_t index = docs_insert_open(set, std::move(doc));
    set.active = index;
    return index;
}

} // namespace

Document doc_new_virtual(std::uint64_t id, std::string title, std::string_view text)
{
    return special_doc(id, std::move(title), core::Rope(text));
}

Document doc_new_diff_view(std::uint64_t id, std::string title, std::unique_ptr<DiffViewState> view)
{
    // The text is taken while this function still owns the view; the next step moves it into the
    // document.
    Document doc = special_doc(id, std::move(title), view->combined_text());
    doc.diff_view = std::move(view);
    return doc;
}

Document doc_new_log_view(std::uint64_t id, std::string title, std::unique_ptr<LogViewState> view)
{
    Document doc = special_doc(id, std::move(title), core::Rope());
    doc.log_view = std::move(view);
    return doc;
}

Document doc_new_output_view(std::uint64_t id, std::string title, OutputContent content)
{
    Document doc = special_doc(id, std::move(title), core::Rope());
    doc.output_view = std::move(content);
    return doc;
}

std::size_t docs_open_virtual(DocumentSet& set, std::string title, std::string_view text)
{
    // The search covers all documents, parked ones included, so a tab that lives in another pane
    // is brought into the current one.
    for (std::size_t k = 0; k < set.docs.size(); ++k) {
        if (!reusable_by_title(set.docs[k], title))
            continue;
        doc_replace(set.docs[k], doc_new_virtual(set.docs[k].id, std::move(title), text));
        return unpark_and_activate(set, k);
    }
    return insert_and_activate(set, doc_new_virtual(++set.next_id, std::move(title), text));
}

std::size_t docs_open_terminal_tab(DocumentSet& set, std::string title)
{
    // No search for a matching title here: two terminals may share one.
    Document doc = special_doc(++set.next_id, std::move(title), core::Rope());
    doc.terminal_tab = true;
    return insert_and_activate(set, std::move(doc));
}

std::size_t docs_open_diff_view(DocumentSet& set, bool by_id, std::uint64_t id, std::string title,
                                std::unique_ptr<DiffViewState> view, bool skip,
                                std::uint64_t skip_id)
{
    std::array<std::uint8_t, 2> options = view->options();
    // A change of the first option gets its own rebuild before the second option is set. When the
    // first already matches, the rows are built once, below.
    if (options[0] != set.diff_defaults[0]) {
        options[0] = set.diff_defaults[0];
        view->set_options(options);
        view->build_rows();
    }
    options[1] = set.diff_defaults[1];
    view->set_options(options);
    view->reset_position();
    view->build_rows();
    // Has to follow the build, since the first item is sought in the new rows.
    view->move_to_first_item();

    if (by_id && !(skip && skip_id == id)) {
        for (std::size_t k = 0; k < set.docs.size(); ++k) {
            // An id that belongs to something other than a diff does not count, and the search by
            // title follows.
            if (set.docs[k].id != id || !set.docs[k].diff_view)
                continue;
            doc_replace(set.docs[k], doc_new_diff_view(id, std::move(title), std::move(view)));
            // A parked tab cannot be active where it stands.
            return unpark_and_activate(set, k);
        }
    }
    for (std::size_t k = 0; k < set.docs.size(); ++k) {
        // The match is by title alone, so a virtual text with this title is turned into the diff.
        if ((skip && set.docs[k].id == skip_id) || !reusable_by_title(set.docs[k], title))
            continue;
        doc_replace(set.docs[k],
                    doc_new_diff_view(set.docs[k].id, std::move(title), std::move(view)));
        return unpark_and_activate(set, k);
    }
    return insert_and_activate(set,
                               doc_new_diff_view(++set.next_id, std::move(title), std::move(view)));
}

std::pair<bool, std::size_t> docs_update_diff_view(std::vector<Document>& docs, std::uint64_t id,
                                                   std::string title,
                                                   std::unique_ptr<DiffViewState> view)
{
    for (std::size_t k = 0; k < docs.size(); ++k) {
        Document& doc = docs[k];
        if (doc.id != id || !doc.diff_view)
            continue;
        // Runs before the replacement, while the document still owns the old view.
        diff_view_carry_state(*view, *doc.diff_view);
        // The replacement document brings its own scroll, so the old values are kept aside and put
        // back.
        const double scroll_top = doc.scroll_top;
        const float scroll_x = doc.scroll_x;
        doc_replace(doc, doc_new_diff_view(id, std::move(title), std::move(view)));
        doc.scroll_top = scroll_top;
        doc.scroll_x = scroll_x;
        return {true, k};
    }
    return {false, docs.size()};
}

void diff_view_carry_state(DiffViewState& new_view, const DiffViewState& old_view)
{
    new_view.carry_state_from(old_view);
    // The rows are built after the carry so that they reflect the state taken over.
    new_view.build_rows();
}

void log_view_reset(LogViewState& state, std::string query, std::string filter)
{
    LogViewState fresh;
    fresh.query = std::move(query);
    fresh.filter = std::move(filter);
    // Counting on from the old numbers, 3 to 4 for example, instead of restarting lets a result
    // stamped with the old generation be told apart.
    fresh.load_generation = state.load_generation + 1;
    fresh.detail_generation = state.detail_generation + 1;
    state = std::move(fresh);
}

} // namespace quorv::editor
