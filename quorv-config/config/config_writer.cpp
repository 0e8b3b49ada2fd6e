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

/// Turns a plan for one object into edits. `depth` is the object's nesting (root 0).
/// False when the object would be left with none of its own members, which the caller then
/// writes whole.
bool plan_edits(std::string_view text, std::vector<MemberSpan>& members, int depth,
                const ObjectPlan& plan, std::vector<TextEdit>& edits)
{
    auto removed = [&](const MemberSpan& member) {
        return std::any_of(plan.removes.begin(), plan.removes.end(),
                           [&](const MemberSpan* r) { return r == &member; });
    };
    const bool any_survivor = std::any_of(members.begin(), members.end(),
                                          [&](const MemberSpan& m) { return !removed(m); });
    if (!any_survivor)
        return false;
    const std::string fallback(static_cast<std::size_t>(2 * (depth + 1)), ' ');
    for (const auto& [member, value] : plan.replaces)
        edits.push_back({member->value_start, member->value_end,
                         pretty_below(value, line_indent(text, member->start, fallback))});
    // Runs of removed members go with the separator before them, or after them at the start.
    for (std::size_t i = 0; i < members.size();) {
        if (!removed(members[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < members.size() && removed(members[j + 1]))
            ++j;
        if (i > 0)
            edits.push_back({members[i - 1].value_end, members[j].value_end, {}});
        else
            edits.push_back({members[i].start, members[j + 1].start, {}});
        i = j + 1;
    }
    if (!plan.inserts.empty()) {
        const MemberSpan* last = nullptr;
        for (const MemberSpan& member : members)
            if (!removed(member))
                last = &member;
        const std::string indent = line_indent(text, last->start, fallback);
        std::string added;
        for (const auto& [name, value] : plan.inserts) {
            added += ",\n";
            added += indent;
            json_write_string(name, added);
            added += ": ";
            added += pretty_below(value, indent);
        }
        // After the last member kept; removals end there at most, so the order is safe.
        edits.push_back({last->value_end, last->value_end, std::move(added)});
    }
    return true;
}

std::optional<std::string> edit_in_place(const Config& current, std::string_view text,
                                         const Config& baseline)
{
    std::size_t offset = text.starts_with(byte_order_mark) ? byte_order_mark.size() : 0;
    JsonReader reader{.input = text, .position = offset, .comments_allowed = true};
    json_skip_blank(reader);
    if (reader.position >= text.size() || text[reader.position] != '{')
        return std::nullopt;
    std::vector<MemberSpan> root;
    std::size_t root_close = 0;
    if (!scan_object(reader, 1, root, root_close))
        return std::nullopt;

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
        if (span->members.empty() || !plan_edits(text, span->members, 1, plan, edits)) {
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
        if (root.empty() || !plan_edits(text, root, 0, root_plan, edits))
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
    std::optional<JsonParsed> parsed;
    if (core::utf8_is_valid(old_text))
        parsed = json_parse_bytes(old_text);
    if (!parsed || parsed->value.find_object() == nullptr)
        return config_merge_write(current, nullptr, baseline);
    std::string laid_out = config_merge_write(current, &parsed->value, baseline);
    // The in-place edit is used only when it means exactly what the laid-out merge means.
    if (std::optional<std::string> edited = edit_in_place(current, old_text, baseline)) {
        std::optional<JsonParsed> edited_value = json_parse_bytes(*edited);
        std::optional<JsonValue> wanted = json_parse_strict(laid_out);
        if (edited_value && wanted && edited_value->value == *wanted)
            return std::move(*edited);
    }
    return laid_out;
}

bool config_text_needs_backup(std::string_view old_text)
{
    if (old_text.find_first_not_of(" \t\n\r\f") == std::string_view::npos)
        return false;
    if (!core::utf8_is_valid(old_text))
        return true;
    std::optional<JsonParsed> parsed = json_parse_bytes(old_text);
    return !parsed || parsed->comments_seen || parsed->value.find_object() == nullptr;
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
