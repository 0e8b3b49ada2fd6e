/*
 * Finds keymaps of other editors in a configuration home and turns one into a preset plus user
 * shortcuts, which it then writes into the program's config file. The read stage fills an
 * ImportResult without writing; the apply stage backs up and saves. VS Code entries are replayed
 * as edits on the preset's own keys, and the commands that end up different are kept. JetBrains
 * keymaps are followed by name from the active one up to a built-in one, then applied in the
 * opposite direction. Entries that cannot be mapped are counted, while a chain that cannot be
 * followed stops the import.
 */
#include "quorv-app/commands/keymap_import.h"

#include "quorv-app/commands/import_ids.h"
#include "quorv-app/commands/keymap_presets.h"
#include "quorv-app/commands/keymap_xml.h"
#include "quorv-app/commands/user_shortcuts.h"
#include "quorv-backend/fs/local.h"
#include "quorv-backend/io_error.h"
#include "quorv-config/config/config_files.h"
#include "quorv-config/json.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <system_error>

namespace quorv::app {
namespace {

namespace fs = std::filesystem;

struct JetBrainsProduct {
    std::string_view prefix;
    std::string_view display;
};

// In this order: the first prefix that fits an entry decides its product.
constexpr JetBrainsProduct jetbrains_products[] = {
    {"IntelliJIdea", "IntelliJ IDEA"},
    {"IdeaIC", "IntelliJ IDEA CE"},
    {"PyCharm", "PyCharm"},
    {"PyCharmCE", "PyCharm CE"},
    {"WebStorm", "WebStorm"},
    {"GoLand", "GoLand"},
    {"CLion", "CLion"},
    {"RustRover", "RustRover"},
    {"PhpStorm", "PhpStorm"},
    {"Rider", "Rider"},
    {"RubyMine", "RubyMine"},
    {"DataGrip", "DataGrip"},
};

struct VsCodeVariant {
    std::string_view folder;
    std::string_view display;
};

constexpr VsCodeVariant vscode_variants[] = {
    {"Code", "VS Code"}, {"Code - Insiders", "VS Code Insiders"}, {"VSCodium", "VSCodium"}};

struct BuiltInKeymap {
    std::string_view name;
    std::optional<KeymapPreset> preset; // none: cannot be imported
};

// Names are compared exactly, case and suffix included, so each spelling needs its own row. A name
// without a row is looked for in the keymaps folder instead; one with a row but no preset ends the
// import with a failure.
constexpr BuiltInKeymap builtin_keymaps[] = {
    {"$default", KeymapPreset::Idea},
    {"Mac OS X", KeymapPreset::Idea},
    {"Mac OS X 10.5+", KeymapPreset::Idea},
    {"Default for KDE", KeymapPreset::Idea},
    {"Default for XWin", KeymapPreset::Idea},
    {"Default for GNOME", KeymapPreset::Idea},
    {"VSCode", KeymapPreset::Vscode},
    {"VSCode OSX", KeymapPreset::Vscode},
    {"Eclipse", KeymapPreset::Eclipse},
    {"Eclipse (Mac OS X)", KeymapPreset::Eclipse},
    {"Emacs", std::nullopt},
    {"Xcode", std::nullopt},
    {"ReSharper", std::nullopt},
    {"ReSharper OSX", std::nullopt},
    {"NetBeans 6.5", std::nullopt},
    {"Sublime Text", std::nullopt},
    {"Sublime Text (Mac OS X)", std::nullopt},
    {"Visual Studio", std::nullopt},
    {"Visual Studio OSX", std::nullopt},
    {"macOS System Shortcuts", std::nullopt},
};

/// Custom keymaps deeper than this are refused, which also ends parent cycles.
constexpr std::size_t max_custom_keymaps = 16;

struct NamedKey {
    std::string_view name;
    KeyKind kind;
    char32_t character;
};

// Holds the names that need no rule of their own. Single letters and digits, NUMPAD0 to NUMPAD9
// and the function keys are worked out in jetbrains_keystroke_parse before this table is searched.
// Mouse buttons share it because mouse shortcuts go through the same parser.
constexpr NamedKey jetbrains_keys[] = {
    {"ENTER", KeyKind::Enter, 0},
    {"BACK_SPACE", KeyKind::Backspace, 0},
    {"DELETE", KeyKind::Delete, 0},
    {"TAB", KeyKind::Tab, 0},
    {"SPACE", KeyKind::Space, 0},
    {"ESCAPE", KeyKind::Escape, 0},
    {"UP", KeyKind::Up, 0},
    {"DOWN", KeyKind::Down, 0},
    {"LEFT", KeyKind::Left, 0},
    {"RIGHT", KeyKind::Right, 0},
    {"PAGE_UP", KeyKind::PageUp, 0},
    {"PAGE_DOWN", KeyKind::PageDown, 0},
    {"HOME", KeyKind::Home, 0},
    {"END", KeyKind::End, 0},
    {"INSERT", KeyKind::Insert, 0},
    {"SLASH", KeyKind::Char, '/'},
    {"BACK_SLASH", KeyKind::Char, '\\'},
    {"MINUS", KeyKind::Char, '-'},
    {"EQUALS", KeyKind::Char, '='},
    {"COMMA", KeyKind::Char, ','},
    {"PERIOD", KeyKind::Char, '.'},
    {"SEMICOLON", KeyKind::Char, ';'},
    {"QUOTE", KeyKind::Char, '\''},
    {"BACK_QUOTE", KeyKind::Char, '`'},
    {"OPEN_BRACKET", KeyKind::Char, '['},
    {"CLOSE_BRACKET", KeyKind::Char, ']'},
    {"ADD", KeyKind::Numpad, '+'},
    {"SUBTRACT", KeyKind::Numpad, '-'},
    {"MULTIPLY", KeyKind::Numpad, '*'},
    {"DIVIDE", KeyKind::Numpad, '/'},
    {"DECIMAL", KeyKind::Numpad, '.'},
    {"button2", KeyKind::MouseMiddle, 0},
    {"button4", KeyKind::MouseBack, 0},
    {"button5", KeyKind::MouseForward, 0},
};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

/// "2024.3" as numbers; none unless it is one or more dot-separated unsigned 32-bit numbers.
std::optional<std::vector<std::uint32_t>> parse_version(std::string_view text)
{
    std::vector<std::uint32_t> numbers;
    std::size_t start = 0;
    while (true) {
        // find gives npos when no dot is left; min turns that into the end of the text, so the
        // last part is cut like the others and the check below ends the loop.
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        // An empty part rejects an empty text, a leading or trailing dot and two dots in a row.
        // `2024.x` fails on the letter.
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_digit))
            return std::nullopt;
        std::uint64_t value = 0;
        for (char c : part) {
            // value is at most UINT32_MAX before this step, so the 64-bit sum cannot overflow
            // before the range check sees it.
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            if (value > UINT32_MAX)
                return std::nullopt;
        }
        numbers.push_back(static_cast<std::uint32_t>(value));
        if (end == text.size())
            return numbers;
        start = end + 1;
    }
}

/// Number by number; when one is a prefix of the other, the longer is greater.
bool version_less(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    // Comparing numbers instead of text puts 2023.9 before 2023.10. 2024.3 comes before 2024.3.1.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

struct ProductFolder {
    std::vector<std::uint32_t> version;
    std::string version_text;
    fs::path folder;
};

Failure read_failed(const fs::path& path, const Failure& failure)
{
    return Failure::message(
        "keymap-import-read-failed",
        {{"path", path.string()}, {"error", backend::IoError::from_failure(failure).describe()}});
}

Failure invalid_file(const fs::path& path)
{
    return Failure::message("keymap-import-invalid", {{"path", path.string()}});
}

/// Every distinct sequence of each command in a binding list, in list order.
std::array<std::vector<KeySequence>, command_count>
keys_by_command(const std::vector<KeyBinding>& bindings)
{
    // Indexed by the numeric value of CommandId, so those values have to stay below command_count.
    std::array<std::vector<KeySequence>, command_count> keys;
    for (const KeyBinding& binding : bindings) {
        auto& list = keys[static_cast<std::size_t>(binding.command)];
        if (!key_sequence_list_contains(list, binding.keys))
            list.push_back(binding.keys);
    }
    return keys;
}

// One command while the entries are replayed: `start` stays as the preset has it and `working`
// takes the edits. Comparing them at the end tells whether a user shortcut is needed.
struct TouchedCommand {
    CommandId command;
    std::vector<KeySequence> start;
    std::vector<KeySequence> working;
};

// Entries build on those before them, so they have to come in file order: with ctrl+shift+k as the
// preset's key, removing it and adding ctrl+alt+d leaves ctrl+alt+d alone. An entry without a
// command text, with an unknown command or with a key text that does not parse raises `skipped`
// and changes nothing.
void apply_vscode_entry(const config::JsonValue& element,
                        const std::array<std::vector<KeySequence>, command_count>& starting,
                        std::vector<TouchedCommand>& touched, std::size_t& skipped)
{
    const config::JsonValue* command_value = config::json_object_get(element, "command");
    const std::string* command_text = command_value ? command_value->find_string() : nullptr;
    if (command_text == nullptr) {
        ++skipped;
        return;
    }
    std::string_view id = *command_text;
    const bool removal = id.starts_with('-');
    if (removal)
        id.remove_prefix(1);
    std::optional<CommandId> command = import_command_for_vscode_id(id);
    if (!command) {
        ++skipped;
        return;
    }
    // Stays empty when the entry has no key. For a removal that means all keys of the command; an
    // addition without a key leaves the keys as they are.
    std::optional<KeySequence> keys;
    const config::JsonValue* key_value = config::json_object_get(element, "key");
    if (const std::string* key_text = key_value ? key_value->find_string() : nullptr) {
        keys = key_sequence_parse(*key_text);
        if (!keys) {
            ++skipped;
            return;
        }
    }
    auto entry = std::find_if(touched.begin(), touched.end(),
                              [&](const TouchedCommand& t) { return t.command == *command; });
    if (entry == touched.end()) {
        const auto& start = starting[static_cast<std::size_t>(*command)];
        // insert may move the vector's elements, so the iterator is taken from its result and not
        // kept from the search.
        entry = touched.insert(touched.end(), TouchedCommand{*command, start, start});
    }
    std::vector<KeySequence>& working = entry->working;
    // Removing a key the command does not have changes nothing, and a key already present is not
    // added twice, so neither shows up as a difference at the end.
    if (removal && !keys)
        working.clear();
    else if (removal)
        std::erase(working, *keys);
    else if (keys && !key_sequence_list_contains(working, *keys))
        working.push_back(*keys);
}

/// Reads a file of at most the import cap; a missing file gives none.
Result<std::optional<std::string>> read_optional(const fs::path& path)
{
    // A missing file comes back as success with an empty optional, which lets the caller tell a
    // user without a key file from a key file that could not be read.
    Result<std::string> text = backend::local_read_file(path, keymap_import_max_bytes);
    if (text.ok())
        return std::optional<std::string>(std::move(text.value()));
    if (backend::io_error_is_missing(text.failure()))
        return std::optional<std::string>();
    return read_failed(path, text.failure());
}

/// The elements of an XML file of at most the import cap; none when it cannot be read or is
/// not accepted.
std::optional<std::vector<XmlElement>> read_xml_file(const fs::path& path)
{
    // Read errors, the size cap and rejected XML all end as none, so one bad file in a keymaps
    // folder counts as defining no keymap and does not stop the search.
    Result<std::string> text = backend::local_read_file(path, keymap_import_max_bytes);
    if (!text.ok())
        return std::nullopt;
    return xml_read_elements(text.value());
}

/// The name of the active keymap in one options file; none when the file cannot be read or
/// names none.
std::optional<std::string> active_keymap_in(const fs::path& path)
{
    std::optional<std::vector<XmlElement>> elements = read_xml_file(path);
    if (!elements)
        return std::nullopt;
    for (const XmlElement& element : *elements) {
        if (element.name != "active_keymap")
            continue;
        if (const std::string* name = element.find_attribute("name"))
            return *name;
    }
    return std::nullopt;
}

// An empty shortcut list has a meaning: the keymap lists the action in order to take its keys
// away.
struct JetBrainsAction {
    std::string id;
    /// Each shortcut: first keystroke and, when present, the second.
    std::vector<std::pair<std::string, std::optional<std::string>>> shortcuts;
};

struct KeymapFile {
    std::string name;
    std::string parent;
    std::vector<JetBrainsAction> actions;
};

/// The keymap a file defines: its first `keymap` element with a name and a parent, and the
/// actions listed in it. None for a file that cannot be read or parsed, or defines none.
std::optional<KeymapFile> read_keymap_file(const fs::path& path)
{
    std::optional<std::vector<XmlElement>> elements = read_xml_file(path);
    if (!elements)
        return std::nullopt;
    std::optional<KeymapFile> keymap;
    std::vector<JetBrainsAction> actions;
    // The elements are a flat list, so nesting is rebuilt from order: a shortcut goes to the
    // action added last. The emptiness checks are needed because back() on an empty vector is
    // undefined.
    for (const XmlElement& element : *elements) {
        if (element.name == "keymap" && !keymap) {
            const std::string* name = element.find_attribute("name");
            const std::string* parent = element.find_attribute("parent");
            if (name != nullptr && parent != nullptr)
                keymap = KeymapFile{*name, *parent, {}};
        } else if (element.name == "action") {
            if (const std::string* id = element.find_attribute("id"))
                actions.push_back(JetBrainsAction{*id, {}});
        } else if (element.name == "keyboard-shortcut" && !actions.empty()) {
            const std::string* first = element.find_attribute("first-keystroke");
            const std::string* second = element.find_attribute("second-keystroke");
            if (first != nullptr)
                actions.back().shortcuts.emplace_back(
                    *first, second ? std::optional<std::string>(*second) : std::nullopt);
        } else if (element.name == "mouse-shortcut" && !actions.empty()) {
            if (const std::string* keystroke = element.find_attribute("keystroke"))
                actions.back().shortcuts.emplace_back(*keystroke, std::nullopt);
        }
    }
    if (keymap)
        keymap->actions = std::move(actions);
    return keymap;
}

/// The "keymaps" folder's files, read once each and only when a lookup reaches them.
class KeymapFolder {
public:
    explicit KeymapFolder(fs::path folder)
        : m_folder(std::move(folder))
    {
    }

    /// False when the folder cannot be listed.
    bool list()
    {
        // Listing again would append the files a second time and could move the entries that
        // earlier find results point into.
        if (m_listed)
            return true;
        std::error_code error;
        fs::directory_iterator it(m_folder, error);
        if (error)
            return false;
        for (; it != fs::directory_iterator(); it.increment(error)) {
            if (error)
                return false;
            if (it->path().extension() != ".xml")
                continue;
            // Directory order is unspecified, so in a folder above the cap the file system decides
            // which files are considered.
            if (m_files.size() == keymap_import_max_files)
                break;
            m_files.push_back(File{it->path(), false, std::nullopt, false, false});
        }
        m_listed = true;
        return true;
    }

    /// A file that does not match keeps only its name and parent: a folder of many large
    /// keymaps is never held whole. Should a later lookup name it, it is read again.
    const KeymapFile* find(std::string_view name)
    {
        // The first file with the name wins, in listing order. Files behind it stay unread until a
        // later name needs them.
        for (File& file : m_files) {
            // A stripped file is read again when its remembered name matches, as its actions were
            // dropped. A whole match is handed out as it is, since reading it anew would replace
            // the object that earlier callers still point to.
            if (!file.read || (file.stripped && file.keymap && file.keymap->name == name)) {
                file.keymap = read_keymap_file(file.path);
                file.read = true;
                file.stripped = false;
            }
            if (file.keymap && file.keymap->name == name) {
                file.found = true;
                // The pointer leads into m_files. It stays valid while this object lives, because
                // the list does not grow after list() has succeeded and a found keymap is neither
                // stripped nor read again.
                return &*file.keymap;
            }
            // Keymaps handed out stay whole: the caller applies them later.
            if (file.keymap && !file.stripped && !file.found) {
                file.keymap->actions = {};
                file.stripped = true;
            }
        }
        return nullptr;
    }

private:
    // Once read, a file holds no keymap if it defines none, a whole one after a match, or name and
    // parent alone after a mismatch (`stripped`). `found` is not reset, which protects the
    // pointers given out.
    struct File {
        fs::path path;
        bool read = false;
        std::optional<KeymapFile> keymap;
        bool stripped = false;
        bool found = false;
    };

    fs::path m_folder;
    bool m_listed = false;
    std::vector<File> m_files;
};

// Adds one keymap of the chain to the result. For a command set by two keymaps the later call
// replaces the earlier keys, so the order of calls decides who wins.
void apply_jetbrains_keymap(const KeymapFile& keymap, ImportResult& result)
{
    // Keys are gathered per command first, because more than one listed action may map to the same
    // command; setting them one by one would let the last action overwrite the others.
    std::vector<std::pair<CommandId, std::vector<KeySequence>>> commands;
    for (const JetBrainsAction& action : keymap.actions) {
        std::optional<CommandId> command = import_command_for_jetbrains_id(action.id);
        if (!command) {
            ++result.skipped;
            continue;
        }
        auto entry = std::find_if(commands.begin(), commands.end(),
                                  [&](const auto& c) { return c.first == *command; });
        // The entry is made even for an action without shortcuts, so its empty list reaches the
        // result and unbinds the command.
        if (entry == commands.end())
            entry = commands.insert(commands.end(), {*command, {}});
        for (const auto& [first_text, second_text] : action.shortcuts) {
            std::optional<KeyChord> first = jetbrains_keystroke_parse(first_text);
            std::optional<KeyChord> second;
            if (second_text)
                second = jetbrains_keystroke_parse(*second_text);
            // An unreadable second keystroke drops the whole shortcut, as the first alone would be
            // a different binding. `ctrl K` with `ctrl C` becomes one two-step sequence.
            if (!first || (second_text && !second)) {
                ++result.skipped;
                continue;
            }
            const KeySequence keys{*first, second.value_or(KeyChord{})};
            if (!key_sequence_list_contains(entry->second, keys))
                entry->second.push_back(keys);
        }
    }
    for (auto& [command, keys] : commands)
        user_shortcuts_set(result.shortcuts, command, std::move(keys));
}

const BuiltInKeymap* find_builtin(std::string_view name)
{
    for (const BuiltInKeymap& keymap : builtin_keymaps) {
        if (keymap.name == name)
            return &keymap;
    }
    return nullptr;
}

} // namespace

std::vector<ImportSource> keymap_import_sources_in(const fs::path& config_home)
{
    std::vector<ImportSource> sources;
    // One slot per product, by its index in the table, so the sources come out in table order
    // whatever order the directory gives.
    std::array<std::optional<ProductFolder>, std::size(jetbrains_products)> newest;
    std::error_code error;
    fs::directory_iterator it(config_home / "JetBrains", error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        for (std::size_t p = 0; p < std::size(jetbrains_products); ++p) {
            const std::string_view prefix = jetbrains_products[p].prefix;
            if (!std::string_view(name).starts_with(prefix))
                continue;
            const std::string_view rest = std::string_view(name).substr(prefix.size());
            // For `PyCharmCE2024.1` the prefix `PyCharm` leaves `CE2024.1`, which is no version,
            // so the loop goes on to `PyCharmCE`, which leaves `2024.1`.
            std::optional<std::vector<std::uint32_t>> version = parse_version(rest);
            if (!version)
                continue;
            if (!newest[p] || version_less(newest[p]->version, *version))
                newest[p] = ProductFolder{std::move(*version), std::string(rest), it->path()};
            break;
        }
    }
    for (std::size_t p = 0; p < std::size(jetbrains_products); ++p) {
        if (!newest[p])
            continue;
        sources.push_back(
            ImportSource{std::string(jetbrains_products[p].display) + " " + newest[p]->version_text,
                         newest[p]->folder, ImportSourceKind::JetBrains});
    }
    for (const VsCodeVariant& variant : vscode_variants) {
        const fs::path user = config_home / variant.folder / "User";
        if (fs::is_directory(user, error))
            sources.push_back(
                ImportSource{std::string(variant.display), user, ImportSourceKind::VsCode});
    }
    return sources;
}

std::vector<ImportSource> keymap_import_sources()
{
    // The search expects the other editors' folders beside the program's own, hence the parent.
    std::optional<fs::path> own = config::config_dir();
    if (!own || !own->has_parent_path())
        return {};
    return keymap_import_sources_in(own->parent_path());
}

Result<ImportResult> keymap_import_read(const ImportSource& source)
{
    if (source.kind == ImportSourceKind::JetBrains)
        return keymap_import_jetbrains(source.folder);
    return keymap_import_vscode(source.folder);
}

Result<ImportResult> keymap_import_vscode(const fs::path& user_folder)
{
    ImportResult result;
    result.preset = KeymapPreset::Vscode;
    const fs::path path = user_folder / "keybindings.json";
    QUORV_TRY(std::optional<std::string> text, read_optional(path));
    // The result already carries the vscode preset, so applying it still switches the keymap for a
    // user without a key file.
    if (!text)
        return result;
    std::optional<config::JsonParsed> parsed = config::json_parse_bytes(*text);
    const config::JsonValue::Array* elements = parsed ? parsed->value.find_array() : nullptr;
    if (elements == nullptr)
        return invalid_file(path);
    const auto starting = keys_by_command(keymap_preset_bindings(KeymapPreset::Vscode));
    std::vector<TouchedCommand> touched;
    for (const config::JsonValue& element : *elements)
        apply_vscode_entry(element, starting, touched, result.skipped);
    for (TouchedCommand& entry : touched) {
        // The comparison includes order: starting from A and B, removing A and adding it again
        // gives B, A, which is written as a shortcut. An emptied list is written too.
        if (entry.working != entry.start)
            user_shortcuts_set(result.shortcuts, entry.command, std::move(entry.working));
    }
    return result;
}

Result<ImportResult> keymap_import_jetbrains(const fs::path& product_folder)
{
    ImportResult result;
    // The linux folder is asked first; the general file counts when that one cannot be read or
    // names no keymap. With neither, the result is the idea preset without shortcuts.
    std::optional<std::string> name =
        active_keymap_in(product_folder / "options" / "linux" / "keymap.xml");
    if (!name)
        name = active_keymap_in(product_folder / "options" / "keymap.xml");
    if (!name)
        return result;
    KeymapFolder folder(product_folder / "keymaps");
    // The pointers lead into `folder`, which has to live until they have been applied below.
    std::vector<const KeymapFile*> stack;
    while (true) {
        // Built-in names are tried before the folder, so an active built-in keymap needs no
        // keymaps folder, and a custom file with a built-in name is not reached.
        if (const BuiltInKeymap* builtin = find_builtin(*name)) {
            if (!builtin->preset)
                return Failure::message("keymap-import-unsupported", {{"name", *name}});
            result.preset = *builtin->preset;
            break;
        }
        // This follows the built-in lookup, so sixteen custom keymaps that end in a built-in one
        // pass and a seventeenth custom name fails. A keymap that is its own parent is pushed
        // sixteen times and then fails here.
        if (stack.size() == max_custom_keymaps)
            return Failure::message("keymap-import-unsupported", {{"name", *name}});
        if (!folder.list())
            return Failure::message("keymap-import-missing", {{"name", *name}});
        const KeymapFile* keymap = folder.find(*name);
        if (keymap == nullptr)
            return Failure::message("keymap-import-missing", {{"name", *name}});
        stack.push_back(keymap);
        name = keymap->parent;
    }
    // From the keymap nearest the built-in one to the user's own, so derived keymaps win.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        apply_jetbrains_keymap(**it, result);
    return result;
}

std::optional<KeyChord> jetbrains_keystroke_parse(std::string_view text)
{
    KeyChord chord;
    std::optional<std::string_view> key;
    std::size_t at = 0;
    // Words may stand in any order, and repeating a modifier changes nothing. Case matters: in
    // `Ctrl K` the first word counts as a key, so the second makes two keys and the text is
    // refused.
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\n\r", at);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = std::min(text.find_first_of(" \t\n\r", start), text.size());
        const std::string_view word = text.substr(start, end - start);
        at = end;
        if (word == "ctrl" || word == "control")
            chord.modifiers |= key_mod_ctrl;
        else if (word == "shift")
            chord.modifiers |= key_mod_shift;
        else if (word == "alt" || word == "altGraph")
            chord.modifiers |= key_mod_alt;
        else if (word == "meta")
            chord.modifiers |= key_mod_super;
        else if (word != "pressed") {
            if (key)
                return std::nullopt;
            key = word;
        }
    }
    if (!key)
        return std::nullopt;
    const std::string_view name = *key;
    // Both cases of a letter give the same chord: `K` is 75 and becomes 107, `k`. Shift comes from
    // its own word. Punctuation has to be named, as in SEMICOLON.
    if (name.size() == 1) {
        const char c = name[0];
        if (is_digit(c) || (c >= 'a' && c <= 'z'))
            chord.character = static_cast<char32_t>(c);
        else if (c >= 'A' && c <= 'Z')
            chord.character = static_cast<char32_t>(c + 32);
        else
            return std::nullopt;
        chord.kind = KeyKind::Char;
        return chord;
    }
    if (name.size() == 7 && name.starts_with("NUMPAD") && is_digit(name[6])) {
        chord.kind = KeyKind::Numpad;
        chord.character = static_cast<char32_t>(name[6]);
        return chord;
    }
    if (name[0] == 'F' && name.size() > 1 && std::all_of(name.begin() + 1, name.end(), is_digit)) {
        unsigned value = 0;
        // The cap at 1000 keeps a long run of digits from overflowing and still lies outside 1 to
        // 12. `F05` gives 5, while `F13` is refused.
        for (char c : name.substr(1))
            value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 1000u);
        if (value < 1 || value > 12)
            return std::nullopt;
        chord.kind = KeyKind::F;
        chord.function_key = static_cast<std::uint8_t>(value);
        return chord;
    }
    for (const NamedKey& named : jetbrains_keys) {
        if (name == named.name) {
            chord.kind = named.kind;
            chord.character = named.character;
            return chord;
        }
    }
    return std::nullopt;
}

// Failure serves here as a carrier for a message with arguments; nothing has failed.
Failure keymap_import_notice(const ImportSource& source, const ImportResult& result)
{
    if (result.skipped == 0)
        return Failure::message("settings-keys-imported", {{"name", source.display_name}});
    return Failure::message(
        "settings-keys-imported-skipped",
        {{"name", source.display_name}, {"count", static_cast<std::int64_t>(result.skipped)}});
}

Result<ImportApplied> keymap_import_apply(const ImportSource& source, const ImportResult& result,
                                          const fs::path& config_file,
                                          const config::ConfigReadContext& context)
{
    // The baseline is what the file holds now, so the merge rewrites only the two keys.
    config::ConfigReadResult current = config::config_load(config_file, context);
    // Without a readable file there is no baseline to merge against, so the import stops before
    // the backup and the write. Other messages do not stop it.
    for (const Failure& message : current.messages) {
        if (message.id() == "config-read-failed")
            return message;
    }
    std::optional<fs::path> backup;
    // The save replaces the whole shortcut map instead of adding to it, so the copy comes first
    // and a failed copy ends the import with the config file unchanged. A file without shortcuts
    // gets no copy, even if its keymap changes.
    if (!current.config.keyboard_shortcuts.empty()) {
        backup = config::config_backup_path(config_file);
        QUORV_TRY_VOID(config::config_export(config_file, *backup));
    }
    config::Config updated = current.config;
    updated.keyboard_keymap = std::string(keymap_preset_name(result.preset));
    updated.keyboard_shortcuts = shortcuts_to_config(result.shortcuts);
    Result<config::ConfigReadResult> written =
        config::config_save(config_file, updated, current.config, context);
    if (!written.ok())
        return std::move(written).failure();
    return ImportApplied{std::move(written).value(), std::move(backup),
                         keymap_import_notice(source, result)};
}

Result<ImportApplied> keymap_import(const ImportSource& source, const fs::path& config_file,
                                    const config::ConfigReadContext& context)
{
    QUORV_TRY(ImportResult result, keymap_import_read(source));
    return keymap_import_apply(source, result, config_file, context);
}

} // namespace quorv::app
