#include "quorv-config/config/config_writer.h"

#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <utility>

namespace quorv::config {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool values_agree(const std::optional<JsonValue>& a, const std::optional<JsonValue>& b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

bool key_changed(const Config& current, const Config& baseline, const ConfigKeyEntry& key)
{
    return !values_agree(key.serialise(current), key.serialise(baseline));
}

/// The existing member of a key: its own name first, else its old spelling.
const JsonValue* existing_member(const JsonValue* object, const ConfigKeyEntry& key)
{
    if (object == nullptr)
        return nullptr;
    if (const JsonValue* member = json_object_get(*object, key.name))
        return member;
    if (!key.alias.empty())
        return json_object_get(*object, key.alias);
    return nullptr;
}

using Entries = std::vector<std::pair<std::string, JsonValue>>;

/// What one section becomes: its existing value kept as it is (a non-object nobody changed),
/// or the members to write in order (none: the section is left out).
struct SectionMerge {
    const JsonValue* kept = nullptr;
    Entries entries;
};

SectionMerge merge_section(const Config& current, const Config& baseline, const JsonValue* root,
                           const ConfigSection& section)
{
    SectionMerge merge;
    const JsonValue* existing = root != nullptr ? json_object_get(*root, section.name) : nullptr;
    if (existing != nullptr && existing->find_object() == nullptr) {
        const bool all_agree =
            std::none_of(section.keys.begin(), section.keys.end(), [&](const ConfigKeyEntry& key) {
                return key_changed(current, baseline, key);
            });
        if (all_agree) {
            merge.kept = existing;
            return merge;
        }
        existing = nullptr;
    }
    for (const ConfigKeyEntry& key : section.keys) {
        std::optional<JsonValue> value =
            config_merge_key(current, baseline, existing, key, root == nullptr);
        if (!value && root != nullptr && section.name == "network" && key.name == "systemProxy" &&
            !key_changed(current, baseline, key)) {
            // The switch may still sit in the git section, where it used to live.
            if (const JsonValue* git = json_object_get(*root, "git"))
                if (const JsonValue* old = json_object_get(*git, "systemProxy"))
                    value = *old;
        }
        if (value)
            merge.entries.emplace_back(std::string(key.name), std::move(*value));
    }
    if (existing != nullptr) {
        for (const auto& [name, value] : *existing->find_object()) {
            if (find_config_key(section, name) != nullptr)
                continue;
            if (section.name == "git" && name == "systemProxy")
                continue;
            merge.entries.emplace_back(name, value);
        }
    }
    return merge;
}

void append_member(std::string& out, bool& first, std::string_view indent, std::string_view name)
{
    out += first ? "\n" : ",\n";
    first = false;
    out += indent;
    json_write_string(name, out);
    out += ": ";
}

/// A member of an object as the scanner found it in the text.
struct MemberSpan {
    std::string name;
    std::size_t start = 0;       // the opening quote of the name
    std::size_t value_start = 0; // the first byte of the value
    std::size_t value_end = 0;   // one past the value
    bool is_object = false;
    std::vector<MemberSpan> members; // the members of an object value one level down
    std::size_t close = 0;           // the closing brace of an object value
};

/// Scans an object at the reader's position (on "{"), recording member spans `levels` deep.
bool scan_object(JsonReader& reader, int levels, std::vector<MemberSpan>& members,
                 std::size_t& close)
{
    std::string_view input = reader.input;
    ++reader.position;
    json_skip_blank(reader);
    while (reader.position < input.size() && input[reader.position] != '}') {
        MemberSpan member;
        member.start = reader.position;
        if (input[reader.position] != '"')
            return false;
        std::optional<std::string> name = json_read_string(reader);
        if (!name)
            return false;
        member.name = std::move(*name);
        json_skip_blank(reader);
        if (reader.position >= input.size() || input[reader.position] != ':')
            return false;
        ++reader.position;
        json_skip_blank(reader);
        member.value_start = reader.position;
        if (levels > 0 && reader.position < input.size() && input[reader.position] == '{') {
            member.is_object = true;
            if (!scan_object(reader, levels - 1, member.members, member.close))
                return false;
        } else if (!json_read_value(reader)) {
            return false;
        }
        member.value_end = reader.position;
        members.push_back(std::move(member));
        json_skip_blank(reader);
        if (reader.position < input.size() && input[reader.position] == ',') {
            ++reader.position;
            json_skip_blank(reader);
        } else if (reader.position < input.size() && input[reader.position] != '}') {
            return false;
        }
    }
    if (reader.position >= input.size())
        return false;
    close = reader.position;
    ++reader.position;
    return true;
}

/// The last member of that name (a repeated name keeps its last value).
MemberSpan* find_span(std::vector<MemberSpan>& members, std::string_view name)
{
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}

struct TextEdit {
    std::size_t start;
    std::size_t end;
    std::string text;
};

/// The blanks before the member's name on its line, or `fallback` when something else comes
/// first on that line.
std::string line_indent(std::string_view text, std::size_t at, std::string_view fallback)
{
    std::size_t line = text.rfind('\n', at == 0 ? 0 : at - 1);
    line = line == std::string_view::npos ? 0 : line + 1;
    std::string_view lead = text.substr(line, at - line);
    if (lead.find_first_not_of(" \t") != std::string_view::npos)
        return std::string(fallback);
    return std::string(lead);
}

/// The value laid out as the writer lays it out, its inner lines indented below a member whose
/// line starts with `indent`.
std::string pretty_below(const JsonValue& value, std::string_view indent)
{
    std::string raw;
    json_write_pretty(value, raw, 0);
    std::string out;
    out.reserve(raw.size());
    for (char c : raw) {
        out += c;
        if (c == '\n')
            out += indent;
    }
    return out;
}

/// The wanted members of one object, with what is to become of each.
struct ObjectPlan {
    std::vector<std::pair<std::string, JsonValue>> inserts;
    std::vector<std::pair<MemberSpan*, JsonValue>> replaces;
    std::vector<MemberSpan*> removes;

    bool empty() const { return inserts.empty() && replaces.empty() && removes.empty(); }

    /// A changed key: its member gets the new value, goes when there is none, or is added.
    /// A member under the key's old spelling goes in any case.
    void add(std::vector<MemberSpan>& members, const ConfigKeyEntry& key,
             std::optional<JsonValue> value)
    {
        if (!key.alias.empty())
            if (MemberSpan* alias = find_span(members, key.alias))
                removes.push_back(alias);
        MemberSpan* member = find_span(members, key.name);
        if (member != nullptr && value)
            replaces.emplace_back(member, std::move(*value));
        else if (member != nullptr)
            removes.push_back(member);
        else if (value)
            inserts.emplace_back(std::string(key.name), std::move(*value));
    }
};

bool is_line_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

/// Where a comment starting at `at` ends (a line comment at its newline); npos when none
/// starts there.
std::size_t comment_end(std::string_view text, std::size_t at)
{
    if (at >= text.size() || text.size() - at < 2 || text[at] != '/')
        return std::string_view::npos;
    if (text[at + 1] == '/') {
        const std::size_t newline = text.find('\n', at + 2);
        return newline == std::string_view::npos ? text.size() : newline;
    }
    if (text[at + 1] == '*') {
        const std::size_t close = text.find("*/", at + 2);
        return close == std::string_view::npos ? std::string_view::npos : close + 2;
    }
    return std::string_view::npos;
}

/// Past what belongs to a member on its own line after `at`: a separating comma when
/// `pass_comma`, and the comments that start on that line (a line comment ends it). Blanks
/// after the last of them are not included.
std::size_t same_line_end(std::string_view text, std::size_t at, bool pass_comma)
{
    for (;;) {
        std::size_t next = at;
        while (next < text.size() && is_line_blank(text[next]))
            ++next;
        if (pass_comma && next < text.size() && text[next] == ',') {
            pass_comma = false;
            at = next + 1;
            continue;
        }
        const std::size_t end = comment_end(text, next);
        if (end == std::string_view::npos)
            return at;
        at = end;
    }
}

/// The comma that separates the member ending at `at` from the next one; npos when the next
/// thing after blanks and comments is not a comma.
std::size_t comma_after(std::string_view text, std::size_t at)
{
    JsonReader reader{.input = text, .position = at, .comments_allowed = true};
    json_skip_blank(reader);
    return reader.position < text.size() && text[reader.position] == ',' ? reader.position
                                                                         : std::string_view::npos;
}

/// True when an object's text between its braces holds a comment outside its members.
bool object_has_comments(std::string_view text, const std::vector<MemberSpan>& members,
                         std::size_t open, std::size_t close)
{
    // Between the braces and the members there are only blanks, commas and comments.
    std::size_t from = open + 1;
    for (const MemberSpan& member : members) {
        if (text.substr(from, member.start - from).find('/') != std::string_view::npos)
            return true;
        from = member.value_end;
    }
    return text.substr(from, close - from).find('/') != std::string_view::npos;
}

/// The edit that removes members `first`..`last` (a run with no kept member between): from the
/// first name to the last value, with the separating comma and the comments on the last
/// member's line, and the whole lines when nothing else is on them. Comments on other lines
/// stay. `keep_comma_before` keeps the comma after the member before the run (something is
/// inserted after it).
void remove_run(std::string_view text, const std::vector<MemberSpan>& members, std::size_t first,
                std::size_t last, bool keep_comma_before, std::vector<TextEdit>& edits)
{
    std::size_t from = members[first].start;
    std::size_t to = members[last].value_end;
    const std::size_t comma = comma_after(text, to);
    if (comma != std::string_view::npos) {
        if (text.substr(to, comma - to).find('\n') == std::string_view::npos)
            to = comma + 1;
        else
            edits.push_back({comma, comma + 1, {}});
    } else if (first > 0 && !keep_comma_before) {
        // The run ends the object: the member before it becomes the last one.
        const std::size_t before = comma_after(text, members[first - 1].value_end);
        if (before != std::string_view::npos)
            edits.push_back({before, before + 1, {}});
    }
    to = same_line_end(text, to, false);
    const std::size_t newline = text.rfind('\n', from == 0 ? 0 : from - 1);
    const std::size_t line_start =
        newline == std::string_view::npos || newline >= from ? 0 : newline + 1;
    std::size_t line_end = text.find('\n', to);
    if (line_end == std::string_view::npos)
        line_end = text.size();
    auto blank = [&](std::size_t a, std::size_t b) {
        return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(a),
                           text.begin() + static_cast<std::ptrdiff_t>(b), is_line_blank);
    };
    if (blank(line_start, from) && blank(to, line_end)) {
        from = line_start;
        to = std::min(line_end + 1, text.size());
    } else {
        std::size_t lead = from;
        while (lead > line_start && is_line_blank(text[lead - 1]))
            --lead;
        if (lead < from && text[lead - 1] != '{') {
            from = lead;
        } else {
            while (to < line_end && is_line_blank(text[to]))
                ++to;
        }
    }
    edits.push_back({from, to, {}});
}

/// Turns a plan for one object into edits. `open` and `close` are its braces, `depth` its
/// nesting (root 0). False when the object would be left with neither a member of its own nor
/// a comment (the caller then writes or drops it whole); nothing is added to `edits` then.
bool plan_edits(std::string_view text, std::vector<MemberSpan>& members, std::size_t open,
                std::size_t close, int depth, const ObjectPlan& plan, std::vector<TextEdit>& edits)
{
    auto removed = [&](const MemberSpan& member) {
        return std::any_of(plan.removes.begin(), plan.removes.end(),
                           [&](const MemberSpan* r) { return r == &member; });
    };
    const MemberSpan* last = nullptr;
    for (const MemberSpan& member : members)
        if (!removed(member))
            last = &member;
    // An object whose members all go while others come is written whole; one left empty stays
    // when it holds comments (the root always: comments above it belong to the file).
    if (last == nullptr && !members.empty() &&
        (!plan.inserts.empty() || (depth > 0 && !object_has_comments(text, members, open, close))))
        return false;
    std::vector<TextEdit> planned;
    const std::string fallback(static_cast<std::size_t>(2 * (depth + 1)), ' ');
    for (const auto& [member, value] : plan.replaces)
        planned.push_back({member->value_start, member->value_end,
                           pretty_below(value, line_indent(text, member->start, fallback))});
    for (std::size_t i = 0; i < members.size();) {
        if (!removed(members[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < members.size() && removed(members[j + 1]))
            ++j;
        remove_run(text, members, i, j, !plan.inserts.empty(), planned);
        i = j + 1;
    }
    if (!plan.inserts.empty()) {
        std::size_t at = 0;
        std::string indent;
        std::string added;
        bool closing_line = false;
        if (last != nullptr) {
            // After the last kept member's own comment, which stays on its line.
            indent = line_indent(text, last->start, fallback);
            at = same_line_end(text, last->value_end, true);
            if (comma_after(text, last->value_end) == std::string_view::npos) {
                if (at == last->value_end)
                    added = ",";
                else
                    planned.push_back({last->value_end, last->value_end, ","});
            }
        } else {
            // An object without members: after its last comment, else in place of its blanks.
            std::optional<std::size_t> comment;
            for (std::size_t next = open + 1;;) {
                while (next < close &&
                       (is_line_blank(text[next]) || text[next] == '\n' || text[next] == ','))
                    ++next;
                const std::size_t end = comment_end(text, next);
                if (next >= close || end == std::string_view::npos)
                    break;
                comment = next;
                at = end;
                next = end;
            }
            indent = comment ? line_indent(text, *comment, fallback) : fallback;
            if (!comment) {
                at = open + 1;
                closing_line = true;
                planned.push_back({open + 1, close, {}});
            }
        }
        bool first = true;
        for (const auto& [name, value] : plan.inserts) {
            if (!std::exchange(first, false))
                added += ',';
            added += '\n';
            added += indent;
            json_write_string(name, added);
            added += ": ";
            added += pretty_below(value, indent);
        }
        if (closing_line)
            added += "\n" + std::string(static_cast<std::size_t>(2 * depth), ' ');
        planned.push_back({at, at, std::move(added)});
    }
    edits.insert(edits.end(), std::make_move_iterator(planned.begin()),
                 std::make_move_iterator(planned.end()));
    return true;
}

/// The root object of a text with the spans of its members, those of object members one level
/// down. Values are checked on the way but not kept, so a large file builds no tree.
struct RootSpans {
    std::vector<MemberSpan> members;
    std::size_t open = 0;
    std::size_t close = 0;
};

/// None when the text is not one JSON object (comments and trailing commas allowed).
std::optional<RootSpans> scan_root(std::string_view text)
{
    const std::size_t offset = text.starts_with(byte_order_mark) ? byte_order_mark.size() : 0;
    JsonReader reader{
        .input = text, .position = offset, .comments_allowed = true, .skip_values = true};
    json_skip_blank(reader);
    if (reader.position >= text.size() || text[reader.position] != '{')
        return std::nullopt;
    RootSpans root;
    root.open = reader.position;
    if (!scan_object(reader, 1, root.members, root.close))
        return std::nullopt;
    json_skip_blank(reader);
    if (reader.position != text.size())
        return std::nullopt;
    return root;
}

/// The members the program does not know, by name and raw text, in order.
std::vector<std::pair<std::string_view, std::string_view>> unknown_members(std::string_view text,
                                                                           const RootSpans& root)
{
    std::vector<std::pair<std::string_view, std::string_view>> unknown;
    for (const MemberSpan& member : root.members)
        if (!config_root_key_known(member.name))
            unknown.emplace_back(member.name, text.substr(member.value_start,
                                                          member.value_end - member.value_start));
    return unknown;
}

/// The root as an object of the members the program knows only (a repeated name keeps its
/// last value); none when one of them cannot be read.
std::optional<JsonValue> known_members(std::string_view text, const RootSpans& root)
{
    JsonValue::Object known;
    for (const MemberSpan& member : root.members) {
        if (!config_root_key_known(member.name))
            continue;
        JsonReader reader{.input = text.substr(0, member.value_end),
                          .position = member.value_start,
                          .comments_allowed = true};
        std::optional<JsonValue> value = json_read_value(reader);
        if (!value)
            return std::nullopt;
        known.insert_or_assign(member.name, std::move(*value));
    }
    return JsonValue(std::move(known));
}

std::optional<std::string> edit_in_place(const Config& current, std::string_view text,
                                         const Config& baseline, RootSpans& spans)
{
    std::vector<MemberSpan>& root = spans.members;
    const std::size_t root_open = spans.open;
    const std::size_t root_close = spans.close;

    std::vector<TextEdit> edits;
    ObjectPlan root_plan;
    for (const ConfigSection& section : config_sections()) {
        MemberSpan* span = find_span(root, section.name);
        if (span != nullptr && !span->is_object)
            return std::nullopt;
        ObjectPlan plan;
        JsonValue::Object fresh;
        for (const ConfigKeyEntry& key : section.keys) {
            if (!key_changed(current, baseline, key))
                continue;
            std::optional<JsonValue> value = key.serialise(current);
            if (span == nullptr) {
                if (value)
                    fresh.emplace(std::string(key.name), std::move(*value));
                continue;
            }
            plan.add(span->members, key, std::move(value));
        }
        if (span == nullptr) {
            if (!fresh.empty())
                root_plan.inserts.emplace_back(std::string(section.name),
                                               JsonValue(std::move(fresh)));
            continue;
        }
        if (plan.empty())
            continue;
        if (!plan_edits(text, span->members, span->value_start, span->close, 1, plan, edits)) {
            // Nothing of the old section stays: write it whole, or drop it.
            JsonValue::Object whole;
            for (auto& [name, value] : plan.inserts)
                whole.emplace(name, value);
            if (whole.empty())
                root_plan.removes.push_back(span);
            else
                root_plan.replaces.emplace_back(span, JsonValue(std::move(whole)));
        }
    }
    for (const ConfigKeyEntry& key : config_root_keys()) {
        if (!key_changed(current, baseline, key))
            continue;
        root_plan.add(root, key, key.serialise(current));
    }
    if (!root_plan.empty()) {
        if (!plan_edits(text, root, root_open, root_close, 0, root_plan, edits))
            return std::nullopt;
    }
    std::sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) {
        return a.start != b.start ? a.start > b.start : a.end > b.end;
    });
    std::string out(text);
    for (std::size_t i = 0; i < edits.size(); ++i) {
        if (i > 0 && edits[i].end > edits[i - 1].start)
            return std::nullopt;
        out.replace(edits[i].start, edits[i].end - edits[i].start, edits[i].text);
    }
    return out;
}

/// Removes the known sections that are empty objects: the laid-out writer leaves them out, an
/// in-place edit keeps one that still holds comments, and both mean the same.
void drop_empty_sections(JsonValue& root)
{
    JsonValue::Object* members = root.find_object();
    if (members == nullptr)
        return;
    std::erase_if(*members, [](const auto& member) {
        const JsonValue::Object* value = member.second.find_object();
        return value != nullptr && value->empty() && find_config_section(member.first) != nullptr;
    });
}

} // namespace

std::optional<JsonValue> config_merge_key(const Config& current, const Config& baseline,
                                          const JsonValue* existing, const ConfigKeyEntry& key,
                                          bool from_scratch)
{
    if (from_scratch || key_changed(current, baseline, key))
        return key.serialise(current);
    if (const JsonValue* member = existing_member(existing, key))
        return *member;
    return std::nullopt;
}

std::string config_merge_write(const Config& current, const JsonValue* existing,
                               const Config& baseline)
{
    std::string out = "{";
    bool first = true;
    for (const ConfigSection& section : config_sections()) {
        const SectionMerge merged = merge_section(current, baseline, existing, section);
        if (merged.kept != nullptr) {
            append_member(out, first, "  ", section.name);
            json_write_pretty(*merged.kept, out, 1);
            continue;
        }
        if (merged.entries.empty())
            continue;
        append_member(out, first, "  ", section.name);
        out += '{';
        bool first_member = true;
        for (const auto& [name, value] : merged.entries) {
            append_member(out, first_member, "    ", name);
            json_write_pretty(value, out, 2);
        }
        out += "\n  }";
    }
    for (const ConfigKeyEntry& key : config_root_keys())
        if (std::optional<JsonValue> value =
                config_merge_key(current, baseline, existing, key, existing == nullptr)) {
            append_member(out, first, "  ", key.name);
            json_write_pretty(*value, out, 1);
        }
    if (existing != nullptr)
        for (const auto& [name, value] : *existing->find_object())
            if (!config_root_key_known(name)) {
                append_member(out, first, "  ", name);
                json_write_pretty(value, out, 1);
            }
    out += first ? "}\n" : "\n}\n";
    return out;
}

std::string config_merge_text(const Config& current, std::string_view old_text,
                              const Config& baseline)
{
    if (!core::utf8_is_valid(old_text))
        return config_merge_write(current, nullptr, baseline);
    // The in-place edit is used only when it means exactly what the laid-out merge means. It
    // touches known members only, so the members the program does not know are compared as
    // text and only the known ones are read as values: a large file is never held as a tree.
    if (std::optional<RootSpans> old_root = scan_root(old_text)) {
        const std::optional<JsonValue> known_old = known_members(old_text, *old_root);
        std::optional<std::string> edited;
        if (known_old)
            edited = edit_in_place(current, old_text, baseline, *old_root);
        std::optional<RootSpans> new_root;
        if (edited)
            new_root = scan_root(*edited);
        if (new_root &&
            unknown_members(*edited, *new_root) == unknown_members(old_text, *old_root)) {
            std::optional<JsonValue> known_new = known_members(*edited, *new_root);
            const std::optional<JsonValue> wanted =
                json_parse_strict(config_merge_write(current, &*known_old, baseline));
            if (known_new)
                drop_empty_sections(*known_new);
            if (known_new && wanted && *known_new == *wanted)
                return std::move(*edited);
        }
    }
    std::optional<JsonParsed> parsed = json_parse_bytes(old_text);
    if (!parsed || parsed->value.find_object() == nullptr)
        return config_merge_write(current, nullptr, baseline);
    return config_merge_write(current, &parsed->value, baseline);
}

bool config_text_needs_backup(std::string_view old_text)
{
    if (old_text.find_first_not_of(" \t\n\r\f") == std::string_view::npos)
        return false;
    if (!core::utf8_is_valid(old_text))
        return true;
    const std::size_t offset = old_text.starts_with(byte_order_mark) ? byte_order_mark.size() : 0;
    JsonReader reader{
        .input = old_text, .position = offset, .comments_allowed = true, .skip_values = true};
    json_skip_blank(reader);
    const bool object = reader.position < old_text.size() && old_text[reader.position] == '{';
    if (!object || !json_read_value(reader))
        return true;
    json_skip_blank(reader);
    return reader.position != old_text.size() || reader.comments_seen;
}

bool config_setting_is_set(const Config& config, std::string_view name)
{
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        for (const ConfigKeyEntry& key : config_root_keys())
            if (key.name == name)
                return key.serialise(config).has_value();
        return false;
    }
    const ConfigSection* section = find_config_section(name.substr(0, dot));
    if (section == nullptr)
        return false;
    const std::string_view rest = name.substr(dot + 1);
    for (const ConfigKeyEntry& key : section->keys)
        if (key.name == rest)
            return key.serialise(config).has_value();
    return false;
}

void config_reset_setting(Config& config, std::string_view name, const ConfigReadContext& context)
{
    const std::string text = config_merge_write(config, nullptr, config);
    std::optional<JsonValue> root = json_parse_strict(text);
    if (!root || root->find_object() == nullptr)
        return;
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        root->find_object()->erase(std::string(name));
    } else if (JsonValue* section = json_object_get(*root, name.substr(0, dot))) {
        if (JsonValue::Object* members = section->find_object())
            members->erase(std::string(name.substr(dot + 1)));
    }
    std::string compact;
    json_write_value(*root, compact);
    config = config_read_file(compact, context).config;
}

} // namespace quorv::config
