#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vorn::render {

/// Where one face comes from: a font file (or the path an in-memory font was registered
/// under), optionally narrowed to a face by PostScript name or collection index.
struct FontSource {
    std::string path;
    std::optional<std::string> postscript_name;
    std::optional<std::uint32_t> face_index;
};

/// Equal when the paths are equal component by component and the name and index agree
/// (both absent or both present and equal).
inline bool font_source_equal(const FontSource& a, const FontSource& b)
{
    return a.postscript_name == b.postscript_name && a.face_index == b.face_index &&
           std::filesystem::path(a.path) == std::filesystem::path(b.path);
}

/// Paths compared as paths, component by component.
inline bool same_path(const std::string& a, const std::string& b)
{
    return a == b || std::filesystem::path(a) == std::filesystem::path(b);
}

} // namespace vorn::render
