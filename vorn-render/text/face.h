#pragma once

#include "quorv-core/guarded.h"
#include "vorn-render/text/font_data.h"
#include "vorn-render/text/font_source.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct hb_face_t;
struct hb_font_t;

namespace vorn::render {

/// Style as the OS/2 and post tables give it.
enum class FaceSlope : std::uint8_t {
    Normal,
    Italic,
    Oblique,
};

/// One variation axis of a face.
struct FaceAxis {
    std::uint32_t tag = 0;
    float min = 0;
    float def = 0;
    float max = 0;
};

/// An opened face: one face of a font file at fixed variation coordinates. Shared and
/// immutable; it keeps its bytes alive. Its metrics and character map may be read from any
/// thread.
class FaceHandle {
public:
    enum class Kind : std::uint8_t {
        OpenType,
        BareCff,
    };

    ~FaceHandle();
    FaceHandle(const FaceHandle&) = delete;
    FaceHandle& operator=(const FaceHandle&) = delete;

    Kind kind() const { return m_kind; }
    std::uint32_t index() const { return m_index; }
    const FontDataRef& data() const { return m_data; }
    hb_face_t* hb_face() const { return m_face; }
    /// A font at a scale of units per em x 64, with this handle's coordinates.
    hb_font_t* hb_font() const { return m_font; }
    unsigned units_per_em() const { return m_upem; }
    const std::vector<int>& coords() const { return m_coords; }

    /// The bytes of a table of this face, empty when absent.
    std::span<const std::uint8_t> table(std::uint32_t tag) const;
    bool has_table(std::uint32_t tag) const { return !table(tag).empty(); }

    /// Glyph id of `c`, 0 when unmapped.
    std::uint16_t glyph_for(char32_t c) const;
    /// Horizontal advance in font units (with variations).
    double advance_units(std::uint16_t glyph) const;
    /// Ink bounds in font units: (x_min, x_max), none without ink.
    std::optional<std::pair<double, double>> ink_x_bounds(std::uint16_t glyph) const;

    std::uint16_t weight() const;
    std::uint16_t stretch() const;
    FaceSlope slope() const;
    /// The oblique angle from the post table (0 when none).
    float slant_angle() const;
    bool declares_fixed_pitch() const;
    const std::vector<FaceAxis>& axes() const { return m_axes; }
    std::optional<std::size_t> find_axis(std::uint32_t tag) const;

    /// The same face at other normalized coordinates.
    std::shared_ptr<const FaceHandle> with_coords(std::span<const int> coords) const;

    static std::shared_ptr<const FaceHandle> create(FontDataRef data, std::uint32_t index,
                                                    Kind kind, std::span<const int> coords);

private:
    FaceHandle() = default;

    Kind m_kind = Kind::OpenType;
    FontDataRef m_data;
    std::uint32_t m_index = 0;
    hb_face_t* m_face = nullptr;
    hb_font_t* m_font = nullptr;
    unsigned m_upem = 1000;
    std::size_t m_face_offset = 0;
    std::vector<int> m_coords;
    std::vector<FaceAxis> m_axes;
};

using FaceRef = std::shared_ptr<const FaceHandle>;

/// The number of faces in font bytes: a collection's count, 1 for a single font, 0 otherwise.
std::uint32_t font_face_count(std::span<const std::uint8_t> bytes);

/// Opens face `index` of the bytes; refuses PostScript Type 1 and CID files.
FaceRef face_from_data(const FontDataRef& data, std::uint32_t index);

/// The chosen face of `face_open_in_data`, with a named instance's coordinates when the
/// PostScript name matched one.
struct FaceChoice {
    FaceRef face;
    std::uint32_t index = 0;
    std::vector<int> instance_coords;
    std::vector<float> instance_user_coords;
};

std::optional<FaceChoice> face_open_in_data(const FontDataRef& data,
                                            const std::optional<std::string>& name,
                                            std::optional<std::uint32_t> index);

/// A name string of the face in English when there is one (en-US, then en, then the first).
std::optional<std::string> face_name_string(const FaceHandle& face, std::uint16_t name_id);

/// A face loaded for a slot: its handle, optical-size axis and weight handling.
struct LoadedFace {
    FaceRef face;
    bool has_opsz = false;
    std::size_t opsz_axis = 0;
    std::vector<int> coords;
    float embolden = 0;
    float weight_gained = 0;

    /// Instances at other optical sizes, oldest first, by normalized coordinate.
    using Instances = std::vector<std::pair<int, FaceRef>>;
    std::unique_ptr<quorv::Guarded<Instances>> instances =
        std::make_unique<quorv::Guarded<Instances>>();
};

/// Loads a source into a face with a weight increase: a heavier sibling file, the weight axis
/// of a variable font, and synthetic emboldening for what is still missing.
std::optional<LoadedFace> open_face(const FontSource& source, std::int16_t weight_increase);

/// The normalized optical-size coordinate for a pixel size (0 without an opsz axis).
int face_opsz_coord(const LoadedFace& face, float size);
/// The face instance at an optical-size coordinate; at most 8 instances are kept per face.
FaceRef slot_face_at_opsz(const LoadedFace& face, int coord);

/// Family name of a face: typographic family (16), else family (1), trimmed.
std::optional<std::string> face_family_name(const FaceHandle& face);

} // namespace vorn::render
