/*
 * Opens FreeType faces over the bytes of a face instance and turns their glyph outlines into
 * GlyphPath segments. Opening and closing a face take one process-wide lock; loading and
 * decomposing take none, so the caller must keep two threads off the same face. Outline points
 * reach the path through callbacks that scale them by a unit the caller gives.
 */
#include "vorn-render/text/raster_ft.h"

#include FT_OUTLINE_H
#include FT_MULTIPLE_MASTERS_H

#include <mutex>
#include <vector>

namespace vorn::render {

namespace {

/// The process-wide library and the lock that every face creation and destruction takes:
/// the library's face list is not thread-safe.
struct FtLibrary {
    std::mutex mutex;
    // Null when FreeType failed to initialise; open then returns null for every face.
    FT_Library library = nullptr;
};

FtLibrary& ft_library()
{
    // Never destroyed: faces may be released by threads that run late at exit.
    static auto* library = [] {
        auto* l = new FtLibrary();
        if (FT_Init_FreeType(&l->library) != 0)
            l->library = nullptr;
        return l;
    }();
    return *library;
}

} // namespace

std::shared_ptr<FtFace> FtFace::open(FaceRef face)
{
    if (!face || !face->data())
        return nullptr;
    // FreeType reads these bytes in place, so they must outlive the face; the result holds on to
    // the handle for that reason.
    auto bytes = face->data()->bytes();
    FtLibrary& lib = ft_library();
    FT_Face ft = nullptr;
    {
        std::lock_guard lock(lib.mutex);
        if (lib.library == nullptr)
            return nullptr;
        if (FT_New_Memory_Face(lib.library, bytes.data(), FT_Long(bytes.size()),
                               FT_Long(face->index()), &ft) != 0)
            return nullptr;
    }
    const std::vector<int>& coords = face->coords();
    if (!coords.empty() && FT_HAS_MULTIPLE_MASTERS(ft)) {
        // Normalized coordinates arrive as 2.14 numbers; the library takes 16.16.
        std::vector<FT_Fixed> fixed;
        fixed.reserve(coords.size());
        // 1.0 is 16384 in 2.14 and 65536 in 16.16, hence the factor 4.
        for (int c : coords)
            fixed.push_back(FT_Fixed(c) * 4);
        FT_Set_Var_Blend_Coordinates(ft, FT_UInt(fixed.size()), fixed.data());
    }
    std::shared_ptr<FtFace> result(new FtFace());
    result->m_handle = std::move(face);
    result->m_face = ft;
    return result;
}

FtFace::~FtFace()
{
    if (m_face == nullptr)
        return;
    FtLibrary& lib = ft_library();
    std::lock_guard lock(lib.mutex);
    // Runs before m_handle is released, because members are destroyed after the destructor body.
    FT_Done_Face(m_face);
}

namespace {

struct Decompose {
    GlyphPath* path;
    double unit;
    bool open = false;
};

// With a unit of 1/64, a 26.6 value of 96 becomes 1.5 pixels.
float coord(FT_Pos v, double unit)
{
    return float(double(v) * unit);
}

int move_to(const FT_Vector* to, void* user)
{
    auto* d = static_cast<Decompose*>(user);
    // FreeType reports no end of contour, so each new start closes the contour before it.
    if (d->open)
        d->path->close();
    d->path->move_to(coord(to->x, d->unit), coord(to->y, d->unit));
    d->open = true;
    return 0;
}

int line_to(const FT_Vector* to, void* user)
{
    auto* d = static_cast<Decompose*>(user);
    d->path->line_to(coord(to->x, d->unit), coord(to->y, d->unit));
    return 0;
}

int conic_to(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* d = static_cast<Decompose*>(user);
    d->path->quad_to(coord(control->x, d->unit), coord(control->y, d->unit), coord(to->x, d->unit),
                     coord(to->y, d->unit));
    return 0;
}

int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* d = static_cast<Decompose*>(user);
    d->path->cubic_to(coord(c1->x, d->unit), coord(c1->y, d->unit), coord(c2->x, d->unit),
                      coord(c2->y, d->unit), coord(to->x, d->unit), coord(to->y, d->unit));
    return 0;
}

bool decompose(FT_Outline* outline, GlyphPath& path, double unit)
{
    FT_Outline_Funcs funcs{};
    funcs.move_to = move_to;
    funcs.line_to = line_to;
    funcs.conic_to = conic_to;
    funcs.cubic_to = cubic_to;
    Decompose d{&path, unit};
    if (FT_Outline_Decompose(outline, &funcs, &d) != 0)
        return false;
    // The last contour has no following move_to to close it.
    if (d.open)
        path.close();
    return true;
}

} // namespace

// A bitmap glyph yields false and leaves the path untouched; a decomposition that fails midway can
// leave segments already appended.
bool ft_outline_to_path(FT_GlyphSlot slot, GlyphPath& path, double unit)
{
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    return decompose(&slot->outline, path, unit);
}

bool ft_unscaled_outline(FT_Face face, std::uint16_t glyph, GlyphPath& path)
{
    // Unscaled loading gives whole font units, hence the unit 1.0 below. The load overwrites the
    // face's glyph slot, so an outline loaded there earlier is gone.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
        return false;
    return ft_outline_to_path(face->glyph, path, 1.0);
}

} // namespace vorn::render
