#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Link destinations that Markdown documents get for pasted or dropped files and images.
namespace quorv::editor {

/// The target written relative to `base` with "/" separators when it lies within `base`, or
/// within `second_base` (then climbing out of `base` with ".."); otherwise the target as its
/// host sees it. Touches the disk to resolve local links.
std::string relative_path_between(const std::optional<std::filesystem::path>& base,
                                  const std::optional<std::filesystem::path>& second_base,
                                  const std::filesystem::path& target);

/// The path text as a Markdown link destination that reads back unchanged: bare when it has no
/// white space or control characters, does not start with "<" and balances its parentheses,
/// else between "<" and ">" with those two escaped inside.
std::string md_link_destination(std::string_view path);

/// `md_link_destination` of `relative_path_between`.
std::string md_link_target_for_path(const std::optional<std::filesystem::path>& base,
                                    const std::optional<std::filesystem::path>& second_base,
                                    const std::filesystem::path& target);

/// True for the image extensions a pasted file gets an image link for (ASCII case ignored).
bool path_is_image_by_extension(const std::filesystem::path& path);

/// The file name before its last "."; names without a dot, with only a leading dot and ".."
/// are taken whole; empty without a file name. Invalid UTF-8 is replaced.
std::string path_file_stem_text(const std::filesystem::path& path);

/// Where images pasted into the document go: its folder, or the folder template (blank means
/// none) with every "${filename}" replaced by the document's stem, taken relative to it.
std::filesystem::path image_paste_folder(const std::filesystem::path& document,
                                         const std::optional<std::string>& folder_template);

} // namespace quorv::editor
