#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quorv::editor {

/// A name taken apart for numbering copies: "archive.tar.gz" is "archive.tar" and ".gz";
/// ".bashrc", "notes" and every folder name keep their whole name as the stem.
struct NameParts {
    std::string stem;
    std::string extension;
};

enum class ItemKind : std::uint8_t {
    File,
    Folder,
};

NameParts split_copy_name(std::string_view name, ItemKind kind);

/// The localised name of the n-th copy (n from 1), formatted by the interface with the
/// single character NUL standing for the stem and "/" for the extension. The translation thus
/// decides only where the stem and extension go; they enter the name exactly as they are.
using CopyNameTemplate = std::function<std::string(std::uint64_t n)>;

/// A path in `folder` whose name is free (nothing, not even a dangling link, is there): the
/// name itself, else its localised copy names when `localised` is set ("a copy.txt",
/// "a copy 2.txt"), else "a-1.txt", "a-2.txt". A path whose metadata cannot be read counts as
/// free; the copy step then fails or overwrites, as no check can be atomic with it. Blocks on
/// the disk or the host.
std::filesystem::path paste_copy_name(const std::filesystem::path& folder, std::string_view name,
                                      ItemKind kind, const CopyNameTemplate& localised);

/// A free folder in `folder` for a name derived from a branch: "/" becomes "-", then "-2",
/// "-3" and so on are tried.
std::filesystem::path free_folder_for_name(const std::filesystem::path& folder,
                                           std::string_view name);

} // namespace quorv::editor
