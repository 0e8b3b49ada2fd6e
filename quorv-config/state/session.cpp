/*
 * Converts a workspace session between SessionEntry and JSON: open files, data kept per file, pane
 * layout, terminal and tool panels. state_write_session and state_read_session are the entry
 * points, and each nested part has its own write and read function, which must agree on member
 * names. Many members are left out when they hold nothing of note, and the readers turn a missing
 * or malformed one into a default, so a damaged part does not cost the whole session. Old place
 * maps are only read, and reach the caller through a separate list.
 */
#include "quorv-config/state/session.h"

#include "quorv-config/state/bounds.h"
#include "quorv-config/state/records.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorv::config {
namespace {

// Bounds the recursion of session_read_pane_tree. The root has depth 0 and the test is "greater
// than", so depths 0 to 32 are read, which makes 33 levels. One deeper node refuses the whole
// tree.
constexpr int pane_tree_max_depth = 32;

// These names are the stored form, so each must match what tool_from_name accepts. The return
// after the switch covers a value outside the enumerators.
const char* tool_name(ToolKind kind)
{
    switch (kind) {
    case ToolKind::Outline:
        return "outline";
    case ToolKind::Search:
        return "search";
    case ToolKind::Bookmarks:
        return "bookmarks";
    }
    return "outline";
}

// The match is exact, including case. Null, which state_json_string gives for a missing member,
// and an unknown name both yield nothing: read_aux then skips the tab, and session_read_panel
// leaves `shown` unset.
std::optional<ToolKind> tool_from_name(const std::string* name)
{
    if (name == nullptr)
        return std::nullopt;
    if (*name == "outline")
        return ToolKind::Outline;
    if (*name == "search")
        return ToolKind::Search;
    if (*name == "bookmarks")
        return ToolKind::Bookmarks;
    return std::nullopt;
}

template <typename T, typename Write>
std::optional<JsonValue> write_path_map(const PathKeyed<T>& entries, Write write)
{
    // No value, as opposed to an empty object, tells the caller to leave the member out
    // altogether.
    if (entries.empty())
        return std::nullopt;
    JsonValue::Object object;
    // Two paths with the same lossy text share a key: the later entry wins.
    for (const auto& [path, value] : entries)
        object.insert_or_assign(state_path_text(path), write(value));
    return JsonValue(std::move(object));
}

/// Reads an object of path -> array, keeping entries whose key is not empty and whose array
/// gives at least one element through `take`.
template <typename T, typename Take>
PathKeyed<std::vector<T>> read_path_arrays(const JsonValue* value, Take take)
{
    PathKeyed<std::vector<T>> entries;
    const JsonValue::Object* object = value != nullptr ? value->find_object() : nullptr;
    if (object == nullptr)
        return entries;
    for (const auto& [key, member] : *object) {
        const JsonValue::Array* array = member.find_array();
        if (key.empty() || array == nullptr)
            continue;
        std::vector<T> items;
        for (const JsonValue& element : *array) {
            // Elements are judged one by one, so a bad one does not spoil its neighbours: for
            // bookmarks, [3, "x", 8] gives 3 and 8.
            if (std::optional<T> item = take(element))
                items.push_back(std::move(*item));
        }
        if (!items.empty())
            entries.emplace_back(key, std::move(items));
    }
    return entries;
}

// An empty text counts as missing here, unlike in read_optional_string, so each path that is kept
// has a non-empty value.
PathKeyed<std::string> read_path_texts(const JsonValue* value)
{
    PathKeyed<std::string> entries;
    const JsonValue::Object* object = value != nullptr ? value->find_object() : nullptr;
    if (object == nullptr)
        return entries;
    for (const auto& [key, member] : *object) {
        const std::string* text = member.find_string();
        if (!key.empty() && text != nullptr && !text->empty())
            entries.emplace_back(key, *text);
    }
    return entries;
}

// Elements that are not strings are dropped and later ones move up; empty strings are kept. Where
// a bad element must hold its place, read_terminal uses its own `texts` instead.
std::vector<std::string> read_string_list(const JsonValue* value)
{
    std::vector<std::string> list;
    const JsonValue::Array* array = value != nullptr ? value->find_array() : nullptr;
    if (array == nullptr)
        return list;
    for (const JsonValue& element : *array) {
        if (const std::string* text = element.find_string())
            list.push_back(*text);
    }
    return list;
}

// Keeps a present but empty string apart from a missing one: the first gives an optional holding
// "", the second an empty optional.
std::optional<std::string> read_optional_string(const JsonValue& object, std::string_view key)
{
    const std::string* text = state_json_string(object, key);
    return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

// Reads the older form, an object of path to [number, offset], with the same checks as the "view"
// pair of a place. It appends, so one list can collect from several members and sessions. A bad
// pair skips that path alone.
void read_legacy_places(const JsonValue* value, std::vector<LegacyPlace>& places)
{
    const JsonValue::Object* object = value != nullptr ? value->find_object() : nullptr;
    if (object == nullptr)
        return;
    for (const auto& [key, member] : *object) {
        const JsonValue::Array* pair = member.find_array();
        if (key.empty() || pair == nullptr || pair->size() != 2)
            continue;
        const std::optional<std::uint64_t> number = state_json_whole((*pair)[0]);
        const double* offset = (*pair)[1].find_number();
        if (!number || offset == nullptr || !std::isfinite(*offset))
            continue;
        places.push_back(LegacyPlace{key, *number, state_narrow_float(*offset)});
    }
}

// A list without elements counts as all empty too, so write_terminal leaves out the member in both
// cases.
bool texts_all_empty(const std::vector<std::string>& texts)
{
    for (const std::string& text : texts) {
        if (!text.empty())
            return false;
    }
    return true;
}

// Copies the texts one for one, blanks included, so that each keeps its position.
JsonValue session_texts_value(const std::vector<std::string>& texts)
{
    return JsonValue::Array(texts.begin(), texts.end());
}

JsonValue write_panes(const SessionPanes& layout)
{
    JsonValue::Array panes;
    for (const SessionPane& pane : layout.panes) {
        JsonValue::Object object{{"tabs", JsonValue::Array(pane.tabs.begin(), pane.tabs.end())}};
        if (pane.active)
            object.emplace("active", *pane.active);
        panes.emplace_back(std::move(object));
    }
    JsonValue::Object object{{"focused", layout.focused},
                             {"panes", std::move(panes)},
                             {"tree", state_write_pane_tree(layout.tree)}};
    // Written only when true, since the reader takes a missing flag as false. "focused", "panes"
    // and "tree" are written each time, and read_panes gives no layout without the last two.
    if (layout.expanded)
        object.emplace("expanded", true);
    return object;
}

// The structure is all or nothing: a missing "panes" array, a pane without "tabs" or an unreadable
// tree drops the layout. Details are lenient: bad tab numbers are skipped and a bad "focused"
// becomes 0. Tab, active, focused and leaf numbers are not compared with the sizes of the lists,
// so code that uses the layout has to check their range.
std::optional<SessionPanes> read_panes(const JsonValue* value)
{
    const JsonValue* list = value != nullptr ? json_object_get(*value, "panes") : nullptr;
    if (list == nullptr || list->find_array() == nullptr)
        return std::nullopt;
    SessionPanes layout;
    for (const JsonValue& element : *list->find_array()) {
        const JsonValue* tabs = json_object_get(element, "tabs");
        // Skipping just this pane would shift the ones after it, and pane numbers stored elsewhere
        // in the layout would then mean other panes.
        if (tabs == nullptr || tabs->find_array() == nullptr)
            return std::nullopt;
        SessionPane pane;
        for (const JsonValue& tab : *tabs->find_array()) {
            if (const std::optional<std::uint64_t> position = state_json_non_negative(tab))
                pane.tabs.push_back(*position);
        }
        if (const JsonValue* active = json_object_get(element, "active"))
            pane.active = state_json_non_negative(*active);
        layout.panes.push_back(std::move(pane));
    }
    const JsonValue* tree = json_object_get(*value, "tree");
    std::optional<PaneNode> root =
        tree != nullptr ? session_read_pane_tree(*tree, 0) : std::nullopt;
    // The panes alone do not say how they are arranged, so without a tree the panes read so far
    // are given up as well.
    if (!root)
        return std::nullopt;
    layout.tree = std::move(*root);
    if (const JsonValue* focused = json_object_get(*value, "focused"))
        layout.focused = state_json_non_negative(*focused).value_or(0);
    layout.expanded = state_json_bool(*value, "expanded");
    return layout;
}

JsonValue write_terminal(const SessionTerminal& terminal)
{
    JsonValue::Object object{{"active", terminal.active},
                             {"height", double(terminal.height)},
                             {"open", terminal.open},
                             {"tabs", state_write_path_list(terminal.tabs)},
                             {"width", double(terminal.width)}};
    if (terminal.maximized)
        object.emplace("maximized", true);
    if (terminal.other_open)
        object.emplace("otherOpen", true);
    if (terminal.other_maximized)
        object.emplace("otherMaximized", true);
    // Three states matter here: unset, false and true. So false is written too, unlike for the
    // plain flags above.
    if (terminal.right)
        object.emplace("right", *terminal.right);
    // One non-blank text is enough to write the whole list. With the names "" and "build" both go
    // out, so "build" stays in second position.
    if (!texts_all_empty(terminal.names))
        object.emplace("names", session_texts_value(terminal.names));
    if (!texts_all_empty(terminal.shells))
        object.emplace("shells", session_texts_value(terminal.shells));
    if (!texts_all_empty(terminal.outputs))
        object.emplace("outputs", session_texts_value(terminal.outputs));
    // A single group with neither an editor nor the other dock adds nothing to the tab list, so it
    // is not written. read_terminal discards the same shape, and the two conditions should change
    // together.
    const bool groups_matter =
        terminal.groups.size() >= 2 ||
        (terminal.groups.size() == 1 &&
         (terminal.groups[0].editor.has_value() || terminal.groups[0].other_dock));
    if (groups_matter) {
        JsonValue::Array groups;
        for (const SessionTermGroup& group : terminal.groups) {
            JsonValue::Object item{{"share", double(group.share)}, {"tabs", group.tabs}};
            // At most one of the two members is written, the editor binding first. read_term_group
            // applies the same precedence.
            if (group.editor) {
                item.emplace("editor", JsonValue::Object{{"active", group.editor->active},
                                                         {"pane", group.editor->pane},
                                                         {"tab", group.editor->tab}});
            } else if (group.other_dock) {
                item.emplace("otherDock", true);
            }
            groups.emplace_back(std::move(item));
        }
        object.emplace("groups", std::move(groups));
    }
    return object;
}

// Accepts ASCII letters, digits and hyphens, so "run-2" passes while a text with a dot, slash or
// space fails. The ranges are compared directly, so the locale has no influence. An empty text
// passes, and for `texts` that is the same as no name.
bool is_output_name(const std::string& text)
{
    for (const char c : text) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

/// A whole number below 2^64, or none.
std::optional<std::uint64_t> read_index(const JsonValue* value)
{
    const double* number = value != nullptr ? value->find_number() : nullptr;
    // Unlike state_json_whole, this refuses large values instead of saturating them: 2^64 and
    // infinity give nothing. NaN fails because it differs from its own truncation. The upper bound
    // also keeps the cast below defined.
    if (number == nullptr || *number < 0 || *number != std::trunc(*number) || *number >= two_to_64)
        return std::nullopt;
    return static_cast<std::uint64_t>(*number);
}

std::optional<SessionTermGroup> read_term_group(const JsonValue& element)
{
    const JsonValue* tabs = json_object_get(element, "tabs");
    const double* count = tabs != nullptr ? tabs->find_number() : nullptr;
    // Here "tabs" is a count, not a list. The negated comparison refuses NaN along with 0 and 0.5,
    // while 2.9 passes and is cut to 2 below.
    if (count == nullptr || !(*count >= 1))
        return std::nullopt;
    SessionTermGroup group;
    group.tabs = state_saturating_u64(*count);
    const JsonValue* share = json_object_get(element, "share");
    const double* ratio = share != nullptr ? share->find_number() : nullptr;
    // A missing, zero, negative or infinite share becomes 1 and the group is kept; only a bad
    // count drops a group.
    group.share =
        ratio != nullptr && std::isfinite(*ratio) && *ratio > 0 ? state_narrow_float(*ratio) : 1.0F;
    if (const JsonValue* editor = json_object_get(element, "editor");
        editor != nullptr && editor->find_object() != nullptr) {
        const std::optional<std::uint64_t> pane = read_index(json_object_get(*editor, "pane"));
        const std::optional<std::uint64_t> tab = read_index(json_object_get(*editor, "tab"));
        const JsonValue* active = json_object_get(*editor, "active");
        // Both numbers are required. "active" may be missing, which means false, but a value of
        // another type rejects the binding.
        if (pane && tab && (active == nullptr || active->find_bool() != nullptr)) {
            group.editor =
                TermEditorBinding{*pane, *tab, active != nullptr && *active->find_bool()};
            // Returning here leaves other_dock at its default, so a group bound to an editor
            // ignores "otherDock". An unusable binding falls through, and the flag is read after
            // all.
            return group;
        }
    }
    group.other_dock = state_json_bool(element, "otherDock");
    return group;
}

std::optional<SessionTerminal> read_terminal(const JsonValue* value)
{
    const JsonValue* tabs = value != nullptr ? json_object_get(*value, "tabs") : nullptr;
    if (tabs == nullptr || tabs->find_array() == nullptr)
        return std::nullopt;
    SessionTerminal terminal;
    terminal.tabs = read_string_list(tabs);
    // Without a tab the other members have nothing to apply to. The clamp of `active` further down
    // also relies on this: with no tabs, `size() - 1` would wrap round to the largest value.
    if (terminal.tabs.empty())
        return std::nullopt;
    auto texts = [&](std::string_view key, bool outputs) {
        std::vector<std::string> list;
        const JsonValue* member = json_object_get(*value, key);
        if (member == nullptr || member->find_array() == nullptr)
            return list;
        for (const JsonValue& element : *member->find_array()) {
            const std::string* text = element.find_string();
            const bool take = text != nullptr && (!outputs || is_output_name(*text));
            // A refused element becomes a blank instead of being dropped, so the texts after it
            // keep their positions: ["a", 5, "c"] gives "a", "" and "c". The list is not fitted to
            // the number of tabs, so it may be shorter or longer.
            list.push_back(take ? *text : std::string());
        }
        return list;
    };
    terminal.names = texts("names", false);
    terminal.shells = texts("shells", false);
    terminal.outputs = texts("outputs", true);
    if (const JsonValue* groups = json_object_get(*value, "groups");
        groups != nullptr && groups->find_array() != nullptr) {
        std::uint64_t total = 0;
        for (const JsonValue& element : *groups->find_array()) {
            if (std::optional<SessionTermGroup> group = read_term_group(element)) {
                // The sum stops at the maximum instead of wrapping. Otherwise a count that was
                // saturated to 2^64 - 1 followed by a count of 4 would add up to 3 and pass for a
                // terminal with three tabs.
                total = group->tabs > std::numeric_limits<std::uint64_t>::max() - total
                            ? std::numeric_limits<std::uint64_t>::max()
                            : total + group->tabs;
                terminal.groups.push_back(std::move(*group));
            }
        }
        const bool lone_plain = terminal.groups.size() == 1 && !terminal.groups[0].editor &&
                                !terminal.groups[0].other_dock;
        // The counts must cover the tab list exactly. With three tabs, groups of 2 and 1 stay,
        // while 2 and 2 are cleared; a group skipped as unreadable usually breaks the sum too.
        // Clearing loses only the grouping, not the tabs.
        if (total != terminal.tabs.size() || lone_plain)
            terminal.groups.clear();
    }
    // Held within the tab list, so the result is a valid index: 7 with three tabs becomes 2, and a
    // value that is no usable number becomes 0.
    if (const JsonValue* active = json_object_get(*value, "active"))
        terminal.active = std::min<std::uint64_t>(state_json_non_negative(*active).value_or(0),
                                                  terminal.tabs.size() - 1);
    terminal.open = state_json_bool(*value, "open");
    terminal.maximized = state_json_bool(*value, "maximized");
    terminal.other_open = state_json_bool(*value, "otherOpen");
    terminal.other_maximized = state_json_bool(*value, "otherMaximized");
    // Assigned only from a bool, so that unset stays different from false, as write_terminal
    // expects.
    if (const JsonValue* right = json_object_get(*value, "right"); right && right->find_bool())
        terminal.right = *right->find_bool();
    terminal.height = state_json_size(json_object_get(*value, "height"));
    terminal.width = state_json_size(json_object_get(*value, "width"));
    return terminal;
}

// Tabs, panels and sizes are written each time; "search" and "bookmarks" only when set. read_aux
// uses the presence of these two to decide which tabs it keeps.
JsonValue write_aux(const SessionAux& aux)
{
    JsonValue::Array tabs;
    for (const AuxTab& tab : aux.tabs)
        tabs.emplace_back(JsonValue::Object{{"kind", tool_name(tab.kind)}, {"right", tab.right}});
    JsonValue::Object object{{"bottom", state_write_panel(aux.bottom)},
                             {"height", double(aux.height)},
                             {"right", state_write_panel(aux.right)},
                             {"tabs", std::move(tabs)},
                             {"width", double(aux.width)}};
    if (aux.search) {
        const SessionSearch& search = *aux.search;
        JsonValue::Object state{{"case", search.match_case}, {"inDir", search.in_dir},
                                {"mask", search.mask},       {"maskOn", search.mask_on},
                                {"query", search.query},     {"regex", search.regex},
                                {"word", search.word}};
        if (search.dir)
            state.emplace("dir", state_path_text(*search.dir));
        object.emplace("search", std::move(state));
    }
    if (aux.bookmarks)
        object.emplace("bookmarks", state_path_text(*aux.bookmarks));
    return object;
}

std::optional<SessionAux> read_aux(const JsonValue* value)
{
    if (value == nullptr || value->find_object() == nullptr)
        return std::nullopt;
    SessionAux aux;
    // "search" and "bookmarks" have to be read before "tabs", because the tab loop drops a tab
    // whose state is not there.
    if (const JsonValue* search = json_object_get(*value, "search");
        search != nullptr && search->find_object() != nullptr) {
        SessionSearch state;
        // A missing text and an empty one give the same result here. Only `dir`, read as an
        // optional, keeps the two apart.
        auto text = [&](std::string_view key) {
            const std::string* found = state_json_string(*search, key);
            return found != nullptr ? *found : std::string();
        };
        state.query = text("query");
        state.mask = text("mask");
        state.mask_on = state_json_bool(*search, "maskOn");
        state.in_dir = state_json_bool(*search, "inDir");
        state.match_case = state_json_bool(*search, "case");
        state.word = state_json_bool(*search, "word");
        state.regex = state_json_bool(*search, "regex");
        state.dir = read_optional_string(*search, "dir");
        aux.search = std::move(state);
    }
    // An empty path counts as no bookmarks state, so it also removes the bookmarks tab in the loop
    // below.
    if (const std::string* bookmarks = state_json_string(*value, "bookmarks");
        bookmarks != nullptr && !bookmarks->empty())
        aux.bookmarks = *bookmarks;
    if (const JsonValue* tabs = json_object_get(*value, "tabs");
        tabs != nullptr && tabs->find_array() != nullptr) {
        for (const JsonValue& element : *tabs->find_array()) {
            const std::optional<ToolKind> kind = tool_from_name(state_json_string(element, "kind"));
            // The outline always has its tab; search and bookmarks need their state.
            if (!kind || *kind == ToolKind::Outline || (*kind == ToolKind::Search && !aux.search) ||
                (*kind == ToolKind::Bookmarks && !aux.bookmarks))
                continue;
            aux.tabs.push_back(AuxTab{*kind, state_json_bool(element, "right")});
        }
    }
    aux.bottom = session_read_panel(*value, "bottom");
    aux.right = session_read_panel(*value, "right");
    aux.height = state_json_size(json_object_get(*value, "height"));
    aux.width = state_json_size(json_object_get(*value, "width"));
    return aux;
}

} // namespace

// Makes write_path_map available outside this file for maps of texts. An empty list gives no
// value, so the caller can leave the member out.
std::optional<JsonValue> state_write_path_text_map(const PathKeyed<std::string>& entries)
{
    return write_path_map(entries, [](const std::string& text) { return JsonValue(text); });
}

// A leaf becomes {"pane": 2}, and a split holds its two halves under "first" and "second", written
// by recursion. A split node must have two children, since both are indexed directly.
JsonValue state_write_pane_tree(const PaneNode& node)
{
    if (!node.is_split())
        return JsonValue::Object{{"pane", node.pane}};
    return JsonValue::Object{{"first", state_write_pane_tree(node.children[0])},
                             {"second", state_write_pane_tree(node.children[1])},
                             {"share", double(node.share)},
                             {"split", node.column ? "column" : "row"}};
}

// Reads a node and, for a split, both halves one level deeper. One unreadable node makes its
// parent fail, and so on up to the root, so the caller gets a complete tree or nothing. Callers
// start with depth 0.
std::optional<PaneNode> session_read_pane_tree(const JsonValue& value, int depth)
{
    if (value.find_object() == nullptr || depth > pane_tree_max_depth)
        return std::nullopt;
    // The presence of "pane" decides the form: the node is then a leaf even if split members stand
    // beside it, and a bad number fails instead of trying the split form.
    if (const JsonValue* pane = json_object_get(value, "pane")) {
        const std::optional<std::uint64_t> position = state_json_non_negative(*pane);
        if (!position)
            return std::nullopt;
        PaneNode leaf;
        leaf.pane = *position;
        return leaf;
    }
    const JsonValue* share = json_object_get(value, "share");
    const std::string* split = state_json_string(value, "split");
    const JsonValue* first = json_object_get(value, "first");
    const JsonValue* second = json_object_get(value, "second");
    if (share == nullptr || share->find_number() == nullptr || split == nullptr ||
        first == nullptr || second == nullptr)
        return std::nullopt;
    std::optional<PaneNode> left = session_read_pane_tree(*first, depth + 1);
    if (!left)
        return std::nullopt;
    std::optional<PaneNode> right = session_read_pane_tree(*second, depth + 1);
    if (!right)
        return std::nullopt;
    PaneNode node;
    // Any text other than "column" is taken as a row, so an unknown direction does not refuse the
    // tree.
    node.column = *split == "column";
    // The limits keep both halves from vanishing: 0 becomes 0.05 and 3 becomes 0.95. An extreme
    // share is corrected, whereas a missing one has already refused the node.
    node.share = static_cast<float>(std::clamp(*share->find_number(), 0.05, 0.95));
    // The first half must be stored before the second, because state_write_pane_tree tells them
    // apart by index alone.
    node.children.push_back(std::move(*left));
    node.children.push_back(std::move(*right));
    return node;
}

// "open" is written each time; the other two only when set, which matches how session_read_panel
// fills in missing members.
JsonValue state_write_panel(const PanelState& panel)
{
    JsonValue::Object object{{"open", panel.open}};
    if (panel.maximized)
        object.emplace("maximized", true);
    if (panel.shown)
        object.emplace("shown", tool_name(*panel.shown));
    return object;
}

// A missing or malformed panel gives a default PanelState, not a failure, so one bad panel does
// not affect the rest. An unknown name leaves `shown` unset, and a known one is not compared with
// the tabs that read_aux kept.
PanelState session_read_panel(const JsonValue& aux, std::string_view key)
{
    PanelState panel;
    const JsonValue* value = json_object_get(aux, key);
    if (value == nullptr || value->find_object() == nullptr)
        return panel;
    panel.open = state_json_bool(*value, "open");
    panel.maximized = state_json_bool(*value, "maximized");
    panel.shown = tool_from_name(state_json_string(*value, "shown"));
    return panel;
}

JsonValue state_write_session(const SessionEntry& session)
{
    JsonValue::Object object;
    // state_read_session does not look at this member: it takes the folder as an argument, so its
    // caller has to supply it.
    if (!session.folder.empty())
        object.emplace("folder", state_path_text(session.folder));
    JsonValue::Array files;
    for (const SessionFile& file : session.files) {
        // The two shapes keep the kinds apart: a path is a plain string and an untitled file an
        // object, so an untitled name that looks like a path is not read back as one.
        if (file.kind == SessionFileKind::Untitled)
            files.emplace_back(JsonValue::Object{{"untitled", file.text}});
        else
            files.emplace_back(state_path_text(file.text));
    }
    object.emplace("files", std::move(files));
    if (session.active)
        object.emplace("active", *session.active);
    // Takes the result of the map writers, where no value means that there is nothing to store
    // under the key.
    auto put = [&](const char* key, std::optional<JsonValue> value) {
        if (value)
            object.emplace(key, std::move(*value));
    };
    put("bookmarks", write_path_map(session.bookmarks, [](const std::vector<std::uint64_t>& lines) {
            return JsonValue(JsonValue::Array(lines.begin(), lines.end()));
        }));
    put("folds", write_path_map(session.folds, [](const auto& ranges) {
            JsonValue::Array array;
            // Each range becomes a pair, so 4 and 9 are written as [4, 9]. The reader drops pairs
            // whose start is not below their end.
            for (const auto& [start, end] : ranges)
                array.emplace_back(JsonValue::Array{start, end});
            return JsonValue(std::move(array));
        }));
    put("outline", write_path_map(session.outline, [](const std::vector<std::string>& texts) {
            return session_texts_value(texts);
        }));
    if (!session.folders.empty())
        object.emplace("folders", state_write_path_list(session.folders));
    if (!session.read_only.empty())
        object.emplace("readOnly", state_write_path_list(session.read_only));
    if (session.read_only_all)
        object.emplace("readOnlyAll", true);
    put("languages", state_write_path_text_map(session.languages));
    put("encodings", state_write_path_text_map(session.encodings));
    // For this and the other optional texts below, being set is what counts, not the content: an
    // empty text is written too, and read_optional_string restores it as set.
    if (session.run)
        object.emplace("run", *session.run);
    if (session.run_folder)
        object.emplace("runFolder", state_path_text(*session.run_folder));
    if (session.python)
        object.emplace("python", state_path_text(*session.python));
    if (session.name)
        object.emplace("name", *session.name);
    if (session.project)
        object.emplace("project", state_path_text(*session.project));
    if (session.sidebar_hidden)
        object.emplace("sidebarHidden", true);
    if (session.window)
        object.emplace("window", state_write_geometry(*session.window));
    // The object appears when at least one list has entries and holds just the lists that do. The
    // reader gives an empty list for a missing one.
    if (!session.repositories_added.empty() || !session.repositories_removed.empty()) {
        JsonValue::Object repositories;
        if (!session.repositories_added.empty())
            repositories.emplace("added", state_write_path_list(session.repositories_added));
        if (!session.repositories_removed.empty())
            repositories.emplace("removed", state_write_path_list(session.repositories_removed));
        object.emplace("repositories", std::move(repositories));
    }
    if (session.terminal)
        object.emplace("terminal", write_terminal(*session.terminal));
    if (session.panes)
        object.emplace("panes", write_panes(*session.panes));
    if (session.aux)
        object.emplace("aux", write_aux(*session.aux));
    return object;
}

// Fails only when the value is not an object; a bad member falls back to its default or is
// filtered. Places from old sessions are appended to `legacy_places`, which is not cleared, so the
// caller can pass the same list for several sessions.
std::optional<SessionEntry> state_read_session(const JsonValue& value, std::string folder,
                                               std::vector<LegacyPlace>& legacy_places)
{
    if (value.find_object() == nullptr)
        return std::nullopt;
    SessionEntry session;
    session.folder = std::move(folder);
    if (const JsonValue* files = json_object_get(value, "files");
        files != nullptr && files->find_array() != nullptr) {
        for (const JsonValue& element : *files->find_array()) {
            if (const std::string* path = element.find_string(); path && !path->empty()) {
                session.files.push_back(SessionFile{SessionFileKind::Path, *path});
            } else if (const std::string* name = state_json_string(element, "untitled");
                       name != nullptr && !name->empty()) {
                session.files.push_back(SessionFile{SessionFileKind::Untitled, *name});
            }
        }
    }
    if (const JsonValue* active = json_object_get(value, "active")) {
        const std::optional<std::uint64_t> position = state_json_whole(*active);
        // Compared with the files that were kept, not with the length of the JSON array, so
        // `active` ends up unset or a valid index into session.files. With three files, 2 is kept
        // and 3 is dropped.
        if (position && *position < session.files.size())
            session.active = position;
    }
    session.bookmarks = read_path_arrays<std::uint64_t>(
        json_object_get(value, "bookmarks"),
        [](const JsonValue& element) { return state_json_whole(element); });
    session.folds = read_path_arrays<std::pair<std::uint64_t, std::uint64_t>>(
        json_object_get(value, "folds"),
        [](const JsonValue& element) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
            const JsonValue::Array* pair = element.find_array();
            if (pair == nullptr || pair->size() != 2)
                return std::nullopt;
            const std::optional<std::uint64_t> start = state_json_whole((*pair)[0]);
            const std::optional<std::uint64_t> end = state_json_whole((*pair)[1]);
            // A fold has to end after the line it starts on: [4, 9] is kept, while [4, 4] and [9,
            // 4] are dropped.
            if (!start || !end || *start >= *end)
                return std::nullopt;
            return std::pair(*start, *end);
        });
    session.outline =
        read_path_arrays<std::string>(json_object_get(value, "outline"),
                                      [](const JsonValue& element) -> std::optional<std::string> {
                                          const std::string* text = element.find_string();
                                          // Empty texts are dropped, so a path with nothing but
                                          // empty texts loses its outline entry.
                                          if (text == nullptr || text->empty())
                                              return std::nullopt;
                                          return *text;
                                      });
    session.folders = read_string_list(json_object_get(value, "folders"));
    session.read_only = read_string_list(json_object_get(value, "readOnly"));
    session.read_only_all = state_json_bool(value, "readOnlyAll");
    session.languages = read_path_texts(json_object_get(value, "languages"));
    session.encodings = read_path_texts(json_object_get(value, "encodings"));
    session.run = read_optional_string(value, "run");
    session.run_folder = read_optional_string(value, "runFolder");
    session.python = read_optional_string(value, "python");
    session.name = read_optional_string(value, "name");
    session.project = read_optional_string(value, "project");
    session.sidebar_hidden = state_json_bool(value, "sidebarHidden");
    // A geometry that is refused leaves the window unset; the session is still returned.
    if (const JsonValue* window = json_object_get(value, "window"))
        session.window = state_read_window_geometry(*window);
    if (const JsonValue* repositories = json_object_get(value, "repositories");
        repositories != nullptr && repositories->find_object() != nullptr) {
        session.repositories_added = read_string_list(json_object_get(*repositories, "added"));
        session.repositories_removed = read_string_list(json_object_get(*repositories, "removed"));
    }
    // Terminal, panes and aux are read independently, and each is unset on failure, so a broken
    // pane layout does not cost the terminal.
    session.terminal = read_terminal(json_object_get(value, "terminal"));
    session.panes = read_panes(json_object_get(value, "panes"));
    session.aux = read_aux(json_object_get(value, "aux"));
    // The order matters for a path found in both members: state_merge_legacy_places keeps the
    // first place of a path, so "pdfPlaces" wins. state_write_session writes neither member, so
    // these places last only if the caller stores them elsewhere.
    read_legacy_places(json_object_get(value, "pdfPlaces"), legacy_places);
    read_legacy_places(json_object_get(value, "bookPlaces"), legacy_places);
    return session;
}

} // namespace quorv::config
