/*
 * Turns paths and documents into text for display. Names pass through a lossy decoding, because a
 * native path may hold bytes that are not valid UTF-8. The icon name builds on the file name
 * helper and falls back to the title.
 */
#include "quorv-app/view/tab_row_paths.h"

#include "quorv-backend/target.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/document/document.h"

namespace quorv::app {

namespace {

/// Invalid UTF-8 as U+FFFD; nothing else is changed.
std::string lossy(std::string_view bytes)
{
    std::string out;
    core::utf8_decode_lossy(bytes, out);
    return out;
}

} // namespace

std::string path_file_name_string(const std::filesystem::path& path)
{
    const std::filesystem::path name = path.filename();
    // "/" has an empty file name and "/a/.." has "..", so both come back whole.
    if (name.empty() || name == "..")
        return lossy(path.native());
    return lossy(name.native());
}

std::vector<std::string> path_component_strings(const std::filesystem::path& path)
{
    std::vector<std::string> out;
    for (const std::filesystem::path& part : path) {
        // Iterating a path with a trailing slash, such as "a/b/", yields an empty last part.
        if (part.empty())
            continue;
        out.push_back(lossy(part.native()));
    }
    return out;
}

std::optional<std::string> host_path_host(const std::filesystem::path& path)
{
    const std::optional<backend::RemoteSplit> split = backend::remote_path_split(path);
    if (!split)
        return std::nullopt;
    return backend::remote_target_host(split->target);
}

std::string document_icon_name(const editor::Document& doc)
{
    if (doc.path)
        return path_file_name_string(*doc.path);
    const std::string title = editor::doc_title(doc);
    const std::size_t cut = title.find(" \xC2\xB7 ");
    // Without a separator the whole title is used.
    return cut == std::string::npos ? title : title.substr(0, cut);
}

} // namespace quorv::app
