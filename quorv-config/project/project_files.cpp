/*
 * Turns the project files of several editors into folder lists and works out whether a folder lies
 * inside the project, outside it or on a remote host. JSON text goes through
 * project_folders_from_json, which hands its entries one by one to project_folder_from_entry.
 * IntelliJ lists go through idea_module_roots, which scans XML in two stages: the list for its
 * module files, then those files for their content roots. Reach is judged on paths with links
 * resolved, while the stored path keeps its links. An unusable entry is skipped without spoiling
 * the others.
 */
#include "quorv-config/project/project_files.h"

#include "quorv-backend/fs/local.h"
#include "quorv-backend/target.h"
#include "quorv-config/config/value_parse.h"
#include "quorv-config/json.h"
#include "quorv-core/text/number_text.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <expat.h>

namespace quorv::config {
namespace {

/// XML inputs larger than this are refused; module lists and module files are small.
constexpr std::size_t xml_max_bytes = std::size_t{4} << 20;

// Changes the bytes A to Z alone, whatever the locale, so the bytes of a UTF-8 name pass through
// intact.
std::string ascii_lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

/// The path with its symbolic links resolved as far as it exists; the normal form when even
/// that fails. What a folder reaches is decided on this, not on its name: a link inside the
/// project may lead anywhere.
std::filesystem::path resolved_path(const std::filesystem::path& path)
{
    std::error_code error;
    // The overload with an error code reports failure through `error` instead of throwing, which
    // leaves room for the fallback below.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path_normalize(path) : path_normalize(resolved);
}

// Both sides are resolved, because a base reached through a link would otherwise not match its own
// folders: with /tmp linked to /private/tmp, /private/tmp/p/sub does not lie below /tmp/p by name.
ProjectFolderReach local_reach(const std::filesystem::path& folder,
                               const std::filesystem::path& base)
{
    return path_is_within(resolved_path(folder), resolved_path(base)) ? ProjectFolderReach::Inside
                                                                      : ProjectFolderReach::Outside;
}

// Handles the two URI schemes below and gives nothing for others. `base` serves only to judge the
// reach of a file URI, and the display name is left for the caller to fill in.
std::optional<ProjectFolder> folder_from_uri(std::string_view uri,
                                             const std::filesystem::path& base)
{
    constexpr std::string_view remote_scheme = "vscode-remote://";
    constexpr std::string_view file_scheme = "file://";
    if (uri.starts_with(remote_scheme)) {
        std::string_view rest = uri.substr(remote_scheme.size());
        const std::size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        // The slash after the authority is left out of the path; without a slash the authority is
        // the whole rest and the path is empty.
        const std::string_view remote_path =
            slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (!authority.starts_with("ssh-remote+"))
            return std::nullopt;
        // The host is decoded before it is parsed, so parse_remote_target judges the text that
        // will be used and not its escaped form.
        const std::optional<std::string> host =
            uri_percent_decode(authority.substr(std::string_view("ssh-remote+").size()));
        const std::optional<backend::RemoteTarget> target =
            host ? backend::parse_remote_target(*host) : std::nullopt;
        const std::optional<std::string> path = uri_percent_decode(remote_path);
        if (!target || !path)
            return std::nullopt;
        return ProjectFolder{backend::remote_path_build(target->text(), *path), std::nullopt,
                             ProjectFolderReach::Remote};
    }
    if (uri.starts_with(file_scheme)) {
        std::string_view rest = uri.substr(file_scheme.size());
        // Drops an explicit local host: localhost/tmp/x becomes /tmp/x. The 9 is the length of
        // that word.
        if (rest.size() >= 9 && rest.starts_with("localhost"))
            rest.remove_prefix(9);
        std::optional<std::string> path = uri_percent_decode(rest);
        if (!path || path->empty())
            return std::nullopt;
        // A drive path carries an extra leading slash in a URI: /c:/src becomes c:/src. The test
        // runs on decoded text, so a colon written as %3A is recognised too.
        if (path->size() >= 3 && (*path)[0] == '/' && (*path)[2] == ':')
            path->erase(0, 1);
        std::filesystem::path folder(*path);
        const ProjectFolderReach reach = local_reach(folder, base);
        return ProjectFolder{std::move(folder), std::nullopt, reach};
    }
    return std::nullopt;
}

// State handed to the expat callbacks as user data. The two views borrow the caller's text and the
// object lives on the stack of xml_attribute_values, so it must not outlast that call. The parser
// is kept here because on_doctype has to stop it.
struct AttributeScan {
    std::string_view element;
    std::string_view attribute;
    std::vector<std::string> values;
    bool refused = false;
    XML_Parser parser = nullptr;
};

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto& scan = *static_cast<AttributeScan*>(data);
    if (scan.element != name)
        return;
    // Expat passes names and values alternately, ended by a null pointer, hence the step of 2. An
    // attribute name cannot occur twice in a well-formed element, so the first match is final; an
    // element without the attribute adds nothing.
    for (const XML_Char** pair = attributes; *pair != nullptr; pair += 2) {
        if (scan.attribute == pair[0]) {
            scan.values.emplace_back(pair[1]);
            return;
        }
    }
}

void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    // A document type can declare entities that expand without bound; nothing we read has one.
    auto& scan = *static_cast<AttributeScan*>(data);
    scan.refused = true;
    // XML_FALSE makes the stop final instead of a pause, so XML_Parse returns an error and the
    // rest of the text is not parsed.
    XML_StopParser(scan.parser, XML_FALSE);
}

/// Roots already collected, compared component by component.
bool contains_path(const std::vector<ProjectFolder>& folders, const std::filesystem::path& path)
{
    return std::any_of(folders.begin(), folders.end(),
                       [&](const ProjectFolder& folder) { return folder.path == path; });
}

} // namespace

std::optional<ProjectFileKind> project_file_kind(const std::filesystem::path& path)
{
    std::string name;
    // Finds the last component that carries a name. A trailing slash yields an empty component and
    // a trailing "/." a dot; both are passed over, so x.ipr/ and x.ipr/. count as x.ipr.
    for (const std::filesystem::path& component : path) {
        const std::string& text = component.native();
        if (text.empty() || (text == "." && !name.empty()))
            continue;
        name = text;
    }
    if (name.empty() || name == "." || name == ".." || name == "/")
        return std::nullopt;
    const std::size_t dot = name.rfind('.');
    // A dot at index 0 marks a hidden file, not an extension: .ipr has no kind, while a.ipr does.
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    const std::string extension = ascii_lower(std::string_view(name).substr(dot + 1));
    if (extension == "quorv-project")
        return ProjectFileKind::OwnProject;
    if (extension == "code-workspace")
        return ProjectFileKind::CodeWorkspace;
    if (extension == "sublime-project")
        return ProjectFileKind::SublimeProject;
    if (extension == "ipr")
        return ProjectFileKind::IntellijProject;
    return std::nullopt;
}

std::optional<std::vector<ProjectFolder>>
project_folders_from_json(std::string_view text, const std::filesystem::path& base)
{
    // `entries` points into the value held by `parsed`, so `parsed` has to live until the loop is
    // done.
    const std::optional<JsonParsed> parsed = json_parse_bytes(text);
    const JsonValue* folders = parsed ? json_object_get(parsed->value, "folders") : nullptr;
    const JsonValue::Array* entries = folders ? folders->find_array() : nullptr;
    if (entries == nullptr)
        return std::nullopt;
    std::vector<ProjectFolder> result;
    for (const JsonValue& entry : *entries) {
        // The limit counts accepted folders, so skipped entries do not use it up.
        if (result.size() == project_folders_max)
            break;
        if (std::optional<ProjectFolder> folder = project_folder_from_entry(entry, base))
            result.push_back(std::move(*folder));
    }
    if (result.empty())
        return std::nullopt;
    return result;
}

// A string "path" takes precedence over "uri": once it is present, a bad path or host drops the
// entry without trying the URI. "host" has an effect only together with "path".
std::optional<ProjectFolder> project_folder_from_entry(const JsonValue& entry,
                                                       const std::filesystem::path& base)
{
    if (entry.find_object() == nullptr)
        return std::nullopt;
    const JsonValue* host_value = json_object_get(entry, "host");
    const std::string* host = host_value ? host_value->find_string() : nullptr;
    const JsonValue* name_value = json_object_get(entry, "name");
    const std::string* name_text = name_value ? name_value->find_string() : nullptr;
    std::optional<std::string> name;
    // Trimming only decides whether the name is blank; a name that is kept retains its surrounding
    // spaces.
    if (name_text && !config_trim(*name_text).empty())
        name = *name_text;

    std::optional<ProjectFolder> folder;
    const JsonValue* path_value = json_object_get(entry, "path");
    const JsonValue* uri_value = json_object_get(entry, "uri");
    if (const std::string* path = path_value ? path_value->find_string() : nullptr) {
        // An empty path would join to the base directory itself, and a NUL would cut the path
        // short at the first system call that takes a C string.
        if (path->empty() || path->find('\0') != std::string::npos)
            return std::nullopt;
        if (host) {
            const std::optional<backend::RemoteTarget> target = backend::parse_remote_target(*host);
            if (!target)
                return std::nullopt;
            folder = ProjectFolder{backend::remote_path_build(target->text(), *path), std::nullopt,
                                   ProjectFolderReach::Remote};
        } else if (std::optional<std::filesystem::path> remote =
                       backend::remote_path_resolve(base, *path)) {
            // A project file that itself lies on a remote host keeps its folders there: with a
            // base of /w on devbox, "a" becomes /w/a and "/srv/x" becomes /srv/x, both on devbox.
            folder = ProjectFolder{std::move(*remote), std::nullopt, ProjectFolderReach::Remote};
        } else {
            // Joining with an absolute path discards the base, so /p with /srv/x gives /srv/x. A
            // ".." stays in the stored path and is resolved only for the reach.
            std::filesystem::path joined = base / *path;
            const ProjectFolderReach reach = local_reach(joined, base);
            folder = ProjectFolder{std::move(joined), std::nullopt, reach};
        }
    } else if (const std::string* uri = uri_value ? uri_value->find_string() : nullptr) {
        folder = folder_from_uri(*uri, base);
    }
    if (folder)
        folder->name = std::move(name);
    return folder;
}

// Decodes in a single pass, so %252F yields %2F and not a slash. A plus sign stays a plus sign.
std::optional<std::string> uri_percent_decode(std::string_view text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must exist: for "%4" at i = 0 the size is 2 and the escape fails, while
        // "%41" with size 3 passes.
        if (i + 2 >= text.size())
            return std::nullopt;
        const std::optional<std::uint32_t> high = core::hex_digit_value(text[i + 1]);
        const std::optional<std::uint32_t> low = core::hex_digit_value(text[i + 2]);
        if (!high || !low)
            return std::nullopt;
        const auto byte = static_cast<char>(*high * 16 + *low);
        // A NUL would end the path early wherever it is handed on, and no folder a project
        // file names holds a control character.
        if (static_cast<unsigned char>(byte) < 0x20 || byte == '\x7F')
            return std::nullopt;
        decoded += byte;
        i += 2;
    }
    // Checked on the whole result, because one character may be spread over several escapes, as in
    // %C3%A9.
    if (!core::utf8_is_valid(decoded))
        return std::nullopt;
    return decoded;
}

std::optional<std::vector<std::string>>
xml_attribute_values(std::string_view text, std::string_view element, std::string_view attribute)
{
    // The limit of 4194304 bytes also keeps the size within an int for the cast in the XML_Parse
    // call.
    if (text.size() > xml_max_bytes)
        return std::nullopt;
    AttributeScan scan{element, attribute, {}, false, nullptr};
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr)
        return std::nullopt;
    scan.parser = parser;
    XML_SetUserData(parser, &scan);
    XML_SetStartElementHandler(parser, on_start);
    XML_SetStartDoctypeDeclHandler(parser, on_doctype);
    // External entities are never loaded: no handler is installed and parameter entities are
    // off, so expat refers to nothing outside the text.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    // XML_TRUE marks the text as complete, so an element left open is an error, and values
    // collected before the error are dropped.
    const XML_Status status =
        XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
    // Freed before the result is examined, so both outcomes release it; the collected values are
    // copies and outlive the parser.
    XML_ParserFree(parser);
    if (status != XML_STATUS_OK || scan.refused)
        return std::nullopt;
    return std::move(scan.values);
}

std::string idea_expand_macros(std::string_view text, const std::filesystem::path& project,
                               const std::filesystem::path& module)
{
    const auto replace_all = [](std::string value, std::string_view macro,
                                const std::string& with) {
        // The search resumes behind the inserted text. Starting again at `at` would loop without
        // end if the directory itself contained the macro.
        for (std::size_t at = value.find(macro); at != std::string::npos;
             at = value.find(macro, at + with.size()))
            value.replace(at, macro.size(), with);
        return value;
    };
    std::string expanded =
        replace_all(std::string(text), "$PROJECT_DIR$", backend::lossy_utf8(project.native()));
    return replace_all(std::move(expanded), "$MODULE_DIR$", backend::lossy_utf8(module.native()));
}

// Works on a stack of names: /a/./b/../c pushes a and b, pops b for "..", then pushes c and gives
// /a/c. Empty components vanish too, so /p/ and /p come out alike.
std::filesystem::path path_normalize(const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> parts;
    std::filesystem::path root = path.root_path();
    for (const std::filesystem::path& component : path.relative_path()) {
        const std::string& text = component.native();
        if (text.empty() || text == ".")
            continue;
        // A ".." with no name before it is kept: ../a/../../b drops a, keeps both ".." and gives
        // ../../b.
        if (text == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
            continue;
        }
        parts.push_back(component);
    }
    std::filesystem::path result = root;
    for (const std::filesystem::path& part : parts)
        result /= part;
    return result;
}

// Compares the components as they stand and resolves neither ".." nor links, so callers normalise
// or resolve both paths first. Whole names must match, so /pq is not within /p; an empty folder
// contains every path.
bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    auto it = path.begin();
    for (const std::filesystem::path& component : folder) {
        if (component.empty())
            continue;
        while (it != path.end() && it->empty())
            ++it;
        if (it == path.end() || *it != component)
            return false;
        ++it;
    }
    return true;
}

std::vector<ProjectFolder> idea_module_roots(std::string_view modules_text,
                                             const std::filesystem::path& project_dir)
{
    std::vector<ProjectFolder> roots;
    const std::filesystem::path project = path_normalize(project_dir);
    const std::filesystem::path project_resolved = resolved_path(project);
    const std::optional<std::vector<std::string>> modules =
        xml_attribute_values(modules_text, "module", "filepath");
    // A list that cannot be parsed gives the same empty result as one without outside roots.
    if (!modules)
        return roots;
    for (const std::string& value : *modules) {
        // The project stands in for the module directory as well, since no module directory is
        // known at this stage.
        const std::filesystem::path module_file =
            path_normalize(idea_expand_macros(value, project, project));
        // A project file must not make us read files elsewhere on the disk, through a link
        // neither; what is read is the file the check was made on.
        const std::filesystem::path module_target = resolved_path(module_file);
        // Two checks, each against the matching form of the project: the first on the path as
        // named, the second on where its links lead.
        if (!path_is_within(module_file, project) ||
            !path_is_within(module_target, project_resolved))
            continue;
        Result<std::string> text = backend::local_read_file(module_target, xml_max_bytes);
        if (!text.ok() || !core::utf8_is_valid(text.value()))
            continue;
        std::filesystem::path module_dir =
            module_file.has_parent_path() ? module_file.parent_path() : project;
        // A module file stored in .idea describes the directory above it: /p/.idea/app.iml has the
        // module directory /p, not /p/.idea.
        if (module_dir.filename() == ".idea")
            module_dir = module_dir.has_parent_path() ? module_dir.parent_path() : project;
        const std::optional<std::vector<std::string>> urls =
            xml_attribute_values(text.value(), "content", "url");
        if (!urls)
            continue;
        for (const std::string& url : *urls) {
            if (!url.starts_with("file://"))
                continue;
            std::filesystem::path root = path_normalize(
                idea_expand_macros(std::string_view(url).substr(7), project, module_dir));
            // Roots that resolve into the project are left out. Duplicates are compared by
            // normalised name, so two links to one directory remain two roots.
            if (path_is_within(resolved_path(root), project_resolved) || contains_path(roots, root))
                continue;
            roots.push_back({std::move(root), std::nullopt, ProjectFolderReach::Outside});
        }
    }
    return roots;
}

} // namespace quorv::config
