#pragma once

#include "vorn-render/text/face.h"
#include "vorn-render/text/glyph_path.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

namespace vorn::render {

/// A font-parsing library face over a face instance's bytes, at its variation coordinates.
/// A face is not thread-safe: each belongs to one font system (one thread) or is used under
/// its owner's lock. Opening and closing go through one process-wide lock.
class FtFace {
public:
    static std::shared_ptr<FtFace> open(FaceRef face);
    ~FtFace();
    FtFace(const FtFace&) = delete;
    FtFace& operator=(const FtFace&) = delete;

    FT_Face get() const { return m_face; }
    const FaceHandle& handle() const { return *m_handle; }

private:
    FtFace() = default;
    FaceRef m_handle;
    FT_Face m_face = nullptr;
};

/// Appends the outline of the glyph slot's loaded outline (26.6 units) as pixels, y up.
/// Returns false when the slot holds no outline or decomposing fails.
bool ft_outline_to_path(FT_GlyphSlot slot, GlyphPath& path, double unit);

/// Loads a glyph's outline unscaled, in font units, y up; false without an outline.
bool ft_unscaled_outline(FT_Face face, std::uint16_t glyph, GlyphPath& path);

} // namespace vorn::render
