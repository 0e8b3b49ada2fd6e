/*
 * Finds, opens and queries font faces, reading sfnt tables directly for names, weight, width and
 * slope and using HarfBuzz for glyph lookup, metrics and variation axes. open_face is the main
 * path: it loads the file, lets face_open_in_data pick a face, then meets a weight increase
 * through a sibling font when the face has no wght axis or through the axis when it has one, and
 * leaves the rest to an embolden amount. Handles are immutable once built; other coordinates mean
 * a new handle from with_coords that shares the bytes and the HarfBuzz face. slot_face_at_opsz
 * keeps a short locked list of such handles.
 */
#include "vorn-render/text/face.h"

#include "quorv-core/text/utf8.h"
#include "vorn-render/text/unicode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <hb-ot.h>
#include <hb.h>
#include <system_error>

namespace vorn::render {

using quorv::core::utf8_push;

namespace {

// A read past the end gives 0 instead of failing, and callers lean on that: fields of a missing
// table simply read as zero.
std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at)
{
    if (at + 2 > b.size())
        return 0;
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at)
{
    if (at + 4 > b.size())
        return 0;
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
           (std::uint32_t(b[at + 2]) << 8) | std::uint32_t(b[at + 3]);
}

bool is_sfnt_version(std::uint32_t v)
{
    return v == 0x00010000 || v == make_tag("OTTO") || v == make_tag("true");
}

/// The offset of face `index`'s table directory, or none.
std::optional<std::size_t> face_directory(std::span<const std::uint8_t> bytes, std::uint32_t index)
{
    std::uint32_t version = be32(bytes, 0);
    if (version == make_tag("ttcf")) {
        std::uint32_t count = be32(bytes, 8);
        // The header takes 12 bytes and each face a 4-byte offset, so the offset of face 2 sits at
        // byte 20. The whole offset array must fit, not just the entry asked for.
        if (index >= count || 12 + std::size_t(count) * 4 > bytes.size())
            return std::nullopt;
        std::size_t offset = be32(bytes, 12 + std::size_t(index) * 4);
        if (!is_sfnt_version(be32(bytes, offset)) || offset + 12 > bytes.size())
            return std::nullopt;
        std::size_t tables = be16(bytes, offset + 4);
        // The directory is a 12-byte header plus 16 bytes per table; a face whose directory is cut
        // short is rejected as a whole.
        if (offset + 12 + tables * 16 > bytes.size())
            return std::nullopt;
        return offset;
    }
    // A plain font file holds a single face, so an index other than 0 finds nothing.
    if (index != 0 || !is_sfnt_version(version) || bytes.size() < 12)
        return std::nullopt;
    std::size_t tables = be16(bytes, 4);
    if (12 + tables * 16 > bytes.size())
        return std::nullopt;
    return 0;
}

bool starts_with_at(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text)
{
    return bytes.size() >= at + text.size() &&
           std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

bool is_postscript_font(std::span<const std::uint8_t> bytes)
{
    // The text may start at once or after the 6-byte segment header of a PFB file, so both
    // positions are tried.
    for (std::size_t at : {std::size_t(0), std::size_t(6)}) {
        if (starts_with_at(bytes, at, "%!PS-AdobeFont") ||
            starts_with_at(bytes, at, "%!FontType") ||
            starts_with_at(bytes, at, "%!PS-Adobe-3.0 Resource-CIDFont"))
            return true;
    }
    return false;
}

/// Reads a CFF INDEX at `at`; returns (count, offset after it) or none.
std::optional<std::pair<std::size_t, std::size_t>> cff_index(std::span<const std::uint8_t> b,
                                                             std::size_t at)
{
    if (at + 2 > b.size())
        return std::nullopt;
    std::size_t count = be16(b, at);
    // An empty INDEX is just its 2-byte count, with no offset size or offsets after it.
    if (count == 0)
        return std::pair{count, at + 2};
    if (at + 3 > b.size())
        return std::nullopt;
    std::size_t off_size = b[at + 2];
    if (off_size < 1 || off_size > 4)
        return std::nullopt;
    std::size_t offsets = at + 3;
    // The array holds count + 1 offsets, and the last one marks the end of the data, so reading it
    // is enough to skip the INDEX.
    std::size_t last_at = offsets + count * off_size;
    if (last_at + off_size > b.size())
        return std::nullopt;
    std::size_t last = 0;
    for (std::size_t i = 0; i < off_size; ++i)
        last = (last << 8) | b[last_at + i];
    // Offsets count from the byte before the data, so 1 means the first data byte. With at = 4,
    // one entry and one-byte offsets, last_at is 8; a last offset of 5 gives 8 + 1 - 1 + 5 = 13,
    // the end of four data bytes starting at 9.
    std::size_t end = last_at + off_size - 1 + last;
    if (last == 0 || end > b.size())
        return std::nullopt;
    return std::pair{count, end};
}

/// Number of fonts of a bare CFF font, none when the bytes are not one.
std::optional<std::size_t> bare_cff_font_count(std::span<const std::uint8_t> b)
{
    if (b.size() < 4 || b[0] != 1 || b[2] < 4)
        return std::nullopt;
    // The header size in b[2] is where the Name INDEX begins. The Top DICT and String INDEXes
    // follow it directly, and all three must parse before the bytes count as CFF. The Name INDEX
    // has one entry per font, hence the result.
    auto names = cff_index(b, b[2]);
    if (!names)
        return std::nullopt;
    auto dicts = cff_index(b, names->second);
    if (!dicts)
        return std::nullopt;
    if (!cff_index(b, dicts->second))
        return std::nullopt;
    return names->first;
}

// Frees the heap-held reference that create hands to HarfBuzz; it runs when the blob's last
// reference goes.
void destroy_data_ref(void* user)
{
    delete static_cast<FontDataRef*>(user);
}

// Indexed by the byte minus 0x80. Four chars per entry leave room for three UTF-8 bytes and the
// terminator.
constexpr char mac_roman_upper[128][4] = {
    "Ä", "Å", "Ç", "É", "Ñ", "Ö", "Ü", "á", "à", "â", "ä", "ã", "å", "ç", "é", "è", "ê", "ë", "í",
    "ì", "î", "ï", "ñ", "ó", "ò", "ô", "ö", "õ", "ú", "ù", "û", "ü", "†", "°", "¢", "£", "§", "•",
    "¶", "ß", "®", "©", "™", "´", "¨", "≠", "Æ", "Ø", "∞", "±", "≤", "≥", "¥", "µ", "∂", "∑", "∏",
    "π", "∫", "ª", "º", "Ω", "æ", "ø", "¿", "¡", "¬", "√", "ƒ", "≈", "∆", "«", "»", "…", " ", "À",
    "Ã", "Õ", "Œ", "œ", "–", "—", "“", "”", "‘", "’", "÷", "◊", "ÿ", "Ÿ", "⁄", "€", "‹", "›", "ﬁ",
    "ﬂ", "‡", "·", "‚", "„", "‰", "Â", "Ê", "Á", "Ë", "È", "Í", "Î", "Ï", "Ì", "Ó", "Ô", "",  "Ò",
    "Ú", "Û", "Ù", "ı", "ˆ", "˜", "¯", "˘", "˙", "˚", "¸", "˝", "˛", "ˇ",
};

std::string decode_utf16be(std::span<const std::uint8_t> b)
{
    std::string out;
    // The bound drops an odd trailing byte.
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        char32_t unit = be16(b, i);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < b.size()) {
            char32_t low = be16(b, i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                utf8_push(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner becomes U+FFFD, and the unit after it is decoded on its
        // own.
        if (unit >= 0xD800 && unit < 0xE000)
            unit = 0xFFFD;
        utf8_push(out, unit);
    }
    return out;
}

std::string decode_mac_roman(std::span<const std::uint8_t> b)
{
    std::string out;
    for (std::uint8_t byte : b) {
        if (byte < 0x80)
            out.push_back(static_cast<char>(byte));
        else
            out += mac_roman_upper[byte - 0x80];
    }
    return out;
}

// face_name_string gives en-US special rank; the other strings mainly keep a record from being
// taken for it.
std::string windows_language(std::uint16_t id)
{
    switch (id) {
    case 0x0409:
        return "en-US";
    case 0x0809:
        return "en-GB";
    case 0x040C:
        return "fr-FR";
    case 0x0407:
        return "de-DE";
    case 0x0804:
        return "zh-CN";
    case 0x0411:
        return "ja-JP";
    default:
        return "win-" + std::to_string(id);
    }
}

// Macintosh English maps to plain en, which ranks below en-US in face_name_string.
std::string mac_language(std::uint16_t id)
{
    switch (id) {
    case 0:
        return "en";
    case 1:
        return "fr";
    case 2:
        return "de";
    default:
        return "mac-" + std::to_string(id);
    }
}

} // namespace

// For a collection this is the number its header states, so an index below it can still fail in
// face_from_data. Bytes without an sfnt header, bare CFF among them, count as 0.
std::uint32_t font_face_count(std::span<const std::uint8_t> bytes)
{
    std::uint32_t version = be32(bytes, 0);
    if (version == make_tag("ttcf"))
        return be32(bytes, 8);
    return is_sfnt_version(version) ? 1 : 0;
}

FaceRef FaceHandle::create(FontDataRef data, std::uint32_t index, Kind kind,
                           std::span<const int> coords)
{
    std::shared_ptr<FaceHandle> handle(new FaceHandle());
    handle->m_kind = kind;
    handle->m_index = index;
    handle->m_data = data;
    auto bytes = data->bytes();
    // table() depends on this offset. face_from_data checks the directory before it asks for an
    // OpenType handle, so the fallback of 0 does not arise on that route.
    if (kind == Kind::OpenType)
        handle->m_face_offset = face_directory(bytes, index).value_or(0);
    // The blob points into the font bytes without copying them, so it carries its own FontDataRef
    // to keep them alive until HarfBuzz lets go.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                     new FontDataRef(data), destroy_data_ref);
    handle->m_face = hb_face_create(blob, kind == Kind::OpenType ? index : 0);
    // The HarfBuzz face holds its own reference to the blob; this gives up the local one.
    hb_blob_destroy(blob);
    hb_face_make_immutable(handle->m_face);
    handle->m_upem = std::max(1u, hb_face_get_upem(handle->m_face));
    handle->m_font = hb_font_create(handle->m_face);
    // One font unit becomes 64 HarfBuzz units, so fractions from variable instances survive
    // integer metrics. For 1000 units per em the scale is 64000; advance_units and ink_x_bounds
    // divide by 64 again.
    int scale = static_cast<int>(handle->m_upem) * 64;
    hb_font_set_scale(handle->m_font, scale, scale);
    unsigned axis_count = hb_ot_var_get_axis_count(handle->m_face);
    std::vector<hb_ot_var_axis_info_t> infos(axis_count);
    hb_ot_var_get_axis_infos(handle->m_face, 0, &axis_count, infos.data());
    for (unsigned i = 0; i < axis_count; ++i)
        handle->m_axes.push_back(
            {infos[i].tag, infos[i].min_value, infos[i].default_value, infos[i].max_value});
    handle->m_coords.assign(coords.begin(), coords.end());
    // Must come before the font is made immutable, since HarfBuzz ignores setters after that.
    if (!coords.empty())
        hb_font_set_var_coords_normalized(handle->m_font, coords.data(),
                                          static_cast<unsigned>(coords.size()));
    hb_font_make_immutable(handle->m_font);
    return handle;
}

FaceHandle::~FaceHandle()
{
    hb_font_destroy(m_font);
    hb_face_destroy(m_face);
}

// The given coordinates are normalized and replace those of this handle; they are not added to
// them. The parsed face, axes and font data are shared or copied, so nothing is parsed from the
// file again here.
FaceRef FaceHandle::with_coords(std::span<const int> coords) const
{
    std::shared_ptr<FaceHandle> handle(new FaceHandle());
    handle->m_kind = m_kind;
    handle->m_index = m_index;
    handle->m_data = m_data;
    handle->m_face_offset = m_face_offset;
    // Each handle owns one reference to the face, matched by the destroy in its destructor, so
    // handles can die in any order.
    handle->m_face = hb_face_reference(m_face);
    handle->m_upem = m_upem;
    handle->m_axes = m_axes;
    handle->m_font = hb_font_create(m_face);
    int scale = static_cast<int>(m_upem) * 64;
    hb_font_set_scale(handle->m_font, scale, scale);
    handle->m_coords.assign(coords.begin(), coords.end());
    // Normalized zeros mean the default instance, so HarfBuzz is given no coordinates then;
    // m_coords still records the list as passed.
    bool all_zero = std::all_of(coords.begin(), coords.end(), [](int v) { return v == 0; });
    if (!all_zero)
        hb_font_set_var_coords_normalized(handle->m_font, coords.data(),
                                          static_cast<unsigned>(coords.size()));
    hb_font_make_immutable(handle->m_font);
    return handle;
}

// Returns a view into the font bytes, which must not outlive the font data. An absent table, one
// that runs past the end of the file and a bare CFF face all give an empty span. If a tag occurs
// twice, the first record decides.
std::span<const std::uint8_t> FaceHandle::table(std::uint32_t tag) const
{
    if (m_kind != Kind::OpenType)
        return {};
    auto bytes = m_data->bytes();
    std::size_t count = be16(bytes, m_face_offset + 4);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t record = m_face_offset + 12 + i * 16;
        if (be32(bytes, record) != tag)
            continue;
        // Table offsets count from the start of the file even inside a collection, so
        // m_face_offset is not added.
        std::size_t offset = be32(bytes, record + 8);
        std::size_t length = be32(bytes, record + 12);
        // Subtracting after the first test avoids a sum that could wrap.
        if (offset > bytes.size() || length > bytes.size() - offset)
            return {};
        return bytes.subspan(offset, length);
    }
    return {};
}

std::uint16_t FaceHandle::glyph_for(char32_t c) const
{
    hb_codepoint_t glyph = 0;
    // Glyph 0 is the missing glyph in OpenType, so it doubles as the answer for an unmapped
    // character or an id beyond 16 bits.
    if (!hb_font_get_nominal_glyph(m_font, c, &glyph) || glyph > 0xFFFF)
        return 0;
    return static_cast<std::uint16_t>(glyph);
}

double FaceHandle::advance_units(std::uint16_t glyph) const
{
    // An advance of 500 font units comes back from HarfBuzz as 32000, and 32000 / 64 is 500 again.
    return hb_font_get_glyph_h_advance(m_font, glyph) / 64.0;
}

std::optional<std::pair<double, double>> FaceHandle::ink_x_bounds(std::uint16_t glyph) const
{
    hb_glyph_extents_t extents{};
    // HarfBuzz reports heights as negative when y points up, so the test is for zero and not for
    // sign. Blank glyphs such as a space give none.
    if (!hb_font_get_glyph_extents(m_font, glyph, &extents) || extents.width == 0 ||
        extents.height == 0)
        return std::nullopt;
    double x0 = extents.x_bearing / 64.0;
    double x1 = (extents.x_bearing + extents.width) / 64.0;
    // A negative width would swap the edges, so they are put in order here.
    return std::pair{std::min(x0, x1), std::max(x0, x1)};
}

std::uint16_t FaceHandle::weight() const
{
    auto os2 = table(make_tag("OS/2"));
    // The weight class sits at byte 4 of OS/2. Without it the bold bit of head decides between 700
    // and 400, and a missing head reads as 0, which gives 400.
    if (os2.size() >= 6)
        return be16(os2, 4);
    auto head = table(make_tag("head"));
    return (be16(head, 44) & 1) ? 700 : 400;
}

std::uint16_t FaceHandle::stretch() const
{
    auto os2 = table(make_tag("OS/2"));
    // 5 is the normal width class, used when OS/2 is missing or too short.
    return os2.size() >= 8 ? be16(os2, 6) : 5;
}

FaceSlope FaceHandle::slope() const
{
    auto os2 = table(make_tag("OS/2"));
    if (os2.size() >= 64) {
        std::uint16_t selection = be16(os2, 62);
        // Bit 9 is oblique and bit 0 italic. Oblique is tested first, so a face with both bits set
        // counts as Oblique.
        if (selection & (1u << 9))
            return FaceSlope::Oblique;
        if (selection & 1u)
            return FaceSlope::Italic;
        return FaceSlope::Normal;
    }
    auto head = table(make_tag("head"));
    // The style bits of head have no oblique flag, so this fallback can report only Italic or
    // Normal.
    return (be16(head, 44) & 2) ? FaceSlope::Italic : FaceSlope::Normal;
}

float FaceHandle::slant_angle() const
{
    auto post = table(make_tag("post"));
    // The angle is signed 16.16 degrees: 0xFFF40000 is -786432, and divided by 65536 that is -12.
    // A missing post table gives 0.
    auto raw = static_cast<std::int32_t>(be32(post, 4));
    return static_cast<float>(raw) / 65536.0f;
}

bool FaceHandle::declares_fixed_pitch() const
{
    auto post = table(make_tag("post"));
    return post.size() >= 16 && be32(post, 12) != 0;
}

// The result is also the position of the axis in user and normalized coordinate arrays.
std::optional<std::size_t> FaceHandle::find_axis(std::uint32_t tag) const
{
    for (std::size_t i = 0; i < m_axes.size(); ++i) {
        if (m_axes[i].tag == tag)
            return i;
    }
    return std::nullopt;
}

// Tries an sfnt directory first and bare CFF second, where the index picks an entry of the Name
// INDEX. Null data, PostScript text fonts and unknown bytes give null.
FaceRef face_from_data(const FontDataRef& data, std::uint32_t index)
{
    if (!data)
        return nullptr;
    auto bytes = data->bytes();
    if (face_directory(bytes, index))
        return FaceHandle::create(data, index, FaceHandle::Kind::OpenType, {});
    if (is_postscript_font(bytes))
        return nullptr;
    if (auto fonts = bare_cff_font_count(bytes); fonts && index < *fonts)
        return FaceHandle::create(data, index, FaceHandle::Kind::BareCff, {});
    return nullptr;
}

// Goes through the name records once and ranks matches by language: an en-US record ends the
// search, then comes the first one tagged en, then the first that could be decoded. Records with
// text out of bounds or an encoding not handled here are passed over.
std::optional<std::string> face_name_string(const FaceHandle& face, std::uint16_t name_id)
{
    auto name = face.table(make_tag("name"));
    if (name.size() < 6)
        return std::nullopt;
    std::uint16_t format = be16(name, 0);
    std::size_t count = be16(name, 2);
    std::size_t strings = be16(name, 4);
    // Format 1 tables put a language tag count and its records right after the 12-byte name
    // records.
    std::size_t lang_tags_at = 6 + count * 12;
    std::optional<std::string> first;
    std::optional<std::string> english;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t record = 6 + i * 12;
        if (record + 12 > name.size())
            break;
        if (be16(name, record + 6) != name_id)
            continue;
        std::uint16_t platform = be16(name, record);
        std::uint16_t encoding = be16(name, record + 2);
        std::uint16_t language_id = be16(name, record + 4);
        std::size_t length = be16(name, record + 8);
        std::size_t offset = strings + be16(name, record + 10);
        if (offset + length > name.size())
            continue;
        auto raw = name.subspan(offset, length);
        std::string text;
        // Platform 0 and these Windows encodings hold big-endian UTF-16; Macintosh encoding 0 is
        // Roman.
        if (platform == 0 || (platform == 3 && (encoding == 0 || encoding == 1 || encoding == 10)))
            text = decode_utf16be(raw);
        else if (platform == 1 && encoding == 0)
            text = decode_mac_roman(raw);
        else
            continue;
        std::string language;
        // Ids from 0x8000 up index the table's own tags: 0x8001 is tag 1, whose length and offset
        // start 4 bytes after those of tag 0.
        if (format == 1 && language_id >= 0x8000) {
            std::size_t tag_count = be16(name, lang_tags_at);
            std::size_t tag = language_id - 0x8000;
            if (tag < tag_count) {
                std::size_t tag_length = be16(name, lang_tags_at + 2 + tag * 4);
                std::size_t tag_offset = strings + be16(name, lang_tags_at + 4 + tag * 4);
                if (tag_offset + tag_length <= name.size())
                    language = decode_utf16be(name.subspan(tag_offset, tag_length));
            }
        } else if (platform == 3) {
            language = windows_language(language_id);
        } else if (platform == 1) {
            language = mac_language(language_id);
        }
        if (language == "en-US")
            return text;
        // Copied rather than moved, because the same text may also become first below.
        if (language == "en" && !english)
            english = text;
        if (!first)
            first = std::move(text);
    }
    return english ? english : first;
}

std::optional<std::string> face_family_name(const FaceHandle& face)
{
    // Name 16 is the typographic family, which groups weights that name 1 may split into separate
    // families.
    auto family = face_name_string(face, 16);
    if (!family)
        family = face_name_string(face, 1);
    if (!family)
        return std::nullopt;
    std::string& text = *family;
    // Takes an unsigned char because std::isspace is undefined for negative values, which UTF-8
    // bytes can be as plain char.
    auto not_space = [](unsigned char ch) {
        return !std::isspace(ch);
    };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
    text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
    // A blank name would match other blank names in the sibling search, so it counts as no family.
    if (text.empty())
        return std::nullopt;
    return family;
}

namespace {

// The bitmap tables sbix and CBDT count too, so a face without vector outlines can pass.
bool has_outline_table(const FaceHandle& face)
{
    for (std::uint32_t tag : {make_tag("glyf"), make_tag("CFF "), make_tag("CFF2"),
                              make_tag("sbix"), make_tag("CBDT")}) {
        if (face.has_table(tag))
            return true;
    }
    return false;
}

std::optional<FaceChoice> match_named_instance(const FaceRef& face, std::uint32_t index,
                                               const std::string& name)
{
    if (face->table(make_tag("fvar")).size() < 16)
        return std::nullopt;
    hb_face_t* hb = face->hb_face();
    unsigned instances = hb_ot_var_get_named_instance_count(hb);
    unsigned axes = hb_ot_var_get_axis_count(hb);
    for (unsigned i = 0; i < instances; ++i) {
        hb_ot_name_id_t id = hb_ot_var_named_instance_get_postscript_name_id(hb, i);
        if (id == HB_OT_NAME_ID_INVALID)
            continue;
        // A missing name string compares unequal to any name, so such an instance is passed over.
        if (face_name_string(*face, static_cast<std::uint16_t>(id)) != name)
            continue;
        FaceChoice choice;
        choice.face = face;
        choice.index = index;
        // Both coordinate forms are kept: open_face shifts weight in user units, and uses the
        // normalized ones as they are when no increase is asked for.
        choice.instance_user_coords.resize(axes);
        unsigned got = axes;
        hb_ot_var_named_instance_get_design_coords(hb, i, &got, choice.instance_user_coords.data());
        choice.instance_coords.resize(axes);
        hb_ot_var_normalize_coords(hb, axes, choice.instance_user_coords.data(),
                                   choice.instance_coords.data());
        return choice;
    }
    return std::nullopt;
}

} // namespace

std::optional<FaceChoice> face_open_in_data(const FontDataRef& data,
                                            const std::optional<std::string>& name,
                                            std::optional<std::uint32_t> index)
{
    if (!data)
        return std::nullopt;
    std::optional<FaceChoice> chosen;
    if (name) {
        std::uint32_t faces = font_face_count(data->bytes());
        // Name 6, the PostScript name, is compared across the whole collection before any named
        // instance is looked at, so a face's own name wins over an instance with the same name.
        for (std::uint32_t i = 0; i < faces && !chosen; ++i) {
            FaceRef face = face_from_data(data, i);
            if (face && face_name_string(*face, 6) == *name)
                chosen = FaceChoice{face, i, {}, {}};
        }
        for (std::uint32_t i = 0; i < faces && !chosen; ++i) {
            if (FaceRef face = face_from_data(data, i))
                chosen = match_named_instance(face, i, *name);
        }
    }
    // A name that matches nothing is not an error: the index takes its place, and after it face 0.
    if (!chosen && index) {
        if (FaceRef face = face_from_data(data, *index))
            chosen = FaceChoice{face, *index, {}, {}};
    }
    if (!chosen) {
        if (FaceRef face = face_from_data(data, 0))
            chosen = FaceChoice{face, 0, {}, {}};
    }
    // Checked on the final choice alone, with no return to other candidates. Bare CFF faces, which
    // face_from_data accepts, are turned away here.
    if (!chosen || chosen->face->kind() != FaceHandle::Kind::OpenType ||
        !has_outline_table(*chosen->face))
        return std::nullopt;
    return chosen;
}

namespace {

// The closest sibling found so far, with its weight kept so that later candidates can be compared
// without reopening it.
struct SiblingBest {
    FontSource source;
    std::uint16_t weight = 0;
};

bool has_font_extension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc";
}

std::string ascii_lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

// A registered source font has the whole registered list as candidates; otherwise they are font
// files in the same directory that share a name prefix. The source file itself may be listed, so
// other faces of a collection get their chance.
std::vector<std::string> sibling_candidate_files(const std::string& source_path)
{
    std::vector<std::string> files;
    auto registered = registered_font_list_snapshot();
    for (const auto& entry : registered) {
        if (same_path(entry.first, source_path)) {
            for (const auto& other : registered)
                files.push_back(other.first);
            return files;
        }
    }
    std::filesystem::path path(source_path);
    std::string name = ascii_lowered(path.filename().string());
    if (name.size() < 3)
        return files;
    // Searching from position 2 makes the prefix at least three characters long: demo-regular.ttf
    // gives demo- and demobd.ttf gives dem.
    std::size_t dash = name.find('-', 2);
    std::string prefix = dash == std::string::npos ? name.substr(0, 3) : name.substr(0, dash + 1);
    std::error_code error;
    // The error_code form keeps an unreadable directory from throwing; the result is then an empty
    // list. A bare file name has no parent path, so the current directory is scanned.
    std::filesystem::directory_iterator it(path.parent_path().empty() ? "." : path.parent_path(),
                                           error);
    if (error)
        return files;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const auto& entry_path = it->path();
        if (has_font_extension(entry_path) &&
            ascii_lowered(entry_path.filename().string()).starts_with(prefix))
            files.push_back(entry_path.string());
    }
    return files;
}

// Tests each face of one file and replaces best when a face lies closer to the target weight and
// agrees with the base in width, slope and family. best carries over between files, so the caller
// passes the same object each time.
void face_sibling_weight_candidate(const std::string& file, const FaceHandle& base,
                                   const std::string& family, int target,
                                   std::optional<SiblingBest>& best)
{
    FontDataRef data = font_data_load(file);
    if (!data)
        return;
    std::uint32_t faces = font_face_count(data->bytes());
    int w0 = base.weight();
    for (std::uint32_t i = 0; i < faces; ++i) {
        FaceRef face = face_from_data(data, i);
        if (!face)
            continue;
        int g = face->weight();
        // The weight must lie beyond the base on the way to the target, which may be included.
        // From 400 to 600, 500 and 600 qualify; 400 and 700 do not.
        if (g == w0 || g < std::min(w0, target) || g > std::max(w0, target))
            continue;
        // At equal distance the earlier find stays, so the order of files matters.
        if (best && std::abs(target - g) >= std::abs(target - int(best->weight)))
            continue;
        if (face->stretch() != base.stretch() || face->slope() != base.slope())
            continue;
        if (base.slope() == FaceSlope::Oblique && face->slant_angle() != base.slant_angle())
            continue;
        // A face with a wght axis must be left out: open_face would set it to 400 rather than to
        // the weight counted here.
        if (face->find_axis(make_tag("wght")) || face_family_name(*face) != family)
            continue;
        FontSource source;
        source.path = file;
        // open_face later finds this same face again by its name, or by the index when no name
        // matches.
        source.postscript_name = face_name_string(*face, 6);
        if (faces >= 2 && font_face_count(data->bytes()) >= 2)
            source.face_index = i;
        best = SiblingBest{std::move(source), static_cast<std::uint16_t>(g)};
    }
}

// Covers the part of the increase that real weight did not supply, never below zero. An increase
// of 300 with 200 gained leaves 100 / 300 / 24, about 0.0139; a lighter request gives 0.
float embolden_for(int increase, float gained)
{
    return std::max(static_cast<float>(increase) - gained, 0.0f) / 300.0f / 24.0f;
}

} // namespace

// weight_increase is relative, in weight class units, and may be negative. None means that the
// file could not be loaded or holds no usable face; falling short of the requested weight is not a
// failure.
std::optional<LoadedFace> open_face(const FontSource& source, std::int16_t weight_increase)
{
    FontDataRef data = font_data_load(source.path);
    if (!data)
        return std::nullopt;
    auto choice = face_open_in_data(data, source.postscript_name, source.face_index);
    if (!choice)
        return std::nullopt;
    const FaceHandle& face = *choice->face;
    auto wght = face.find_axis(make_tag("wght"));

    // A face with a wght axis can change its own weight, so the file search is left to static
    // faces.
    if (weight_increase != 0 && !wght) {
        if (auto family = face_family_name(face)) {
            // Only the typographic family or family name counts: a face without either is
            // not searched.
            int target = face.weight() + weight_increase;
            std::optional<SiblingBest> best;
            for (const std::string& file : sibling_candidate_files(source.path))
                face_sibling_weight_candidate(file, face, *family, target, best);
            if (best) {
                // Passing 0 switches the sibling search off, so the recursion ends one level down.
                // The gain is then set against the original request: base 400, increase 300 and a
                // sibling of 600 give 200 gained and 100 left to embolden.
                if (auto sibling = open_face(best->source, 0)) {
                    sibling->weight_gained = float(int(best->weight) - int(face.weight()));
                    sibling->embolden = embolden_for(weight_increase, sibling->weight_gained);
                    return sibling;
                }
            }
        }
    }

    LoadedFace loaded;
    std::vector<int> coords = choice->instance_coords;
    if (wght) {
        const FaceAxis& axis = face.axes()[*wght];
        // An inverted axis range cannot be clamped into: treat it as the single default value.
        float lo = axis.min <= axis.max ? axis.min : axis.def;
        float hi = axis.min <= axis.max ? axis.max : axis.def;
        std::vector<float> user(face.axes().size());
        for (std::size_t i = 0; i < user.size(); ++i)
            user[i] = face.axes()[i].def;
        if (choice->instance_coords.empty()) {
            // Without a named instance the starting point is 400, not the axis default. On an axis
            // from 100 to 600 an increase of 300 is clamped to 600, so 200 is gained and 100
            // remains for emboldening.
            float value = std::clamp(400.0f + weight_increase, lo, hi);
            user[*wght] = value;
            loaded.weight_gained = value - std::clamp(400.0f, lo, hi);
        } else if (weight_increase != 0) {
            // A named instance starts from its own weight and keeps its settings on the other
            // axes.
            user = choice->instance_user_coords;
            float base = user[*wght];
            float value = std::clamp(base + weight_increase, lo, hi);
            user[*wght] = value;
            loaded.weight_gained = value - base;
        }
        // A named instance without an increase skips this and keeps the coordinates that
        // match_named_instance normalized.
        if (choice->instance_coords.empty() || weight_increase != 0) {
            coords.assign(user.size(), 0);
            hb_ot_var_normalize_coords(face.hb_face(), static_cast<unsigned>(user.size()),
                                       user.data(), coords.data());
        }
    }
    if (auto opsz = face.find_axis(make_tag("opsz"))) {
        loaded.has_opsz = true;
        loaded.opsz_axis = *opsz;
        // Pads with normalized zeros, the axis defaults, so that slot_face_at_opsz can write to
        // the opsz position.
        if (coords.size() <= *opsz)
            coords.resize(*opsz + 1, 0);
    }
    loaded.coords = coords;
    // With no coordinates the chosen handle is shared as it is, already at the default instance.
    loaded.face = coords.empty() ? choice->face : choice->face->with_coords(coords);
    loaded.embolden = embolden_for(weight_increase, loaded.weight_gained);
    return loaded;
}

int face_opsz_coord(const LoadedFace& face, float size)
{
    if (!face.has_opsz)
        return 0;
    // Sizes are rounded to quarters, so 12.1 becomes 48 / 4 = 12 and close sizes give the same
    // coordinate.
    double q = std::round(static_cast<double>(size) * 4.0);
    float user_value = static_cast<float>(std::clamp(q, 0.0, 4294967295.0) / 4.0);
    const auto& axes = face.face->axes();
    std::vector<float> user(axes.size());
    // The other axes sit at their defaults because only the opsz entry of the result is used.
    for (std::size_t i = 0; i < axes.size(); ++i)
        user[i] = axes[i].def;
    user[face.opsz_axis] = user_value;
    std::vector<int> normalized(axes.size());
    hb_ot_var_normalize_coords(face.face->hb_face(), static_cast<unsigned>(axes.size()),
                               user.data(), normalized.data());
    return normalized[face.opsz_axis];
}

FaceRef slot_face_at_opsz(const LoadedFace& face, int coord)
{
    // The loaded handle already fits when there is no opsz axis or it stands at this coordinate,
    // so the lock is not taken.
    if (!face.has_opsz || face.opsz_axis >= face.coords.size() ||
        face.coords[face.opsz_axis] == coord)
        return face.face;
    // Lookup and creation share one lock, so two threads asking for the same coordinate end up
    // with one handle.
    return face.instances->with_lock([&face, coord](LoadedFace::Instances& list) {
        for (const auto& [k, instance] : list) {
            if (k == coord)
                return instance;
        }
        std::vector<int> coords = face.coords;
        coords[face.opsz_axis] = coord;
        FaceRef instance = face.face->with_coords(coords);
        // Holds at most eight handles and drops the one added first; a hit does not renew an
        // entry. Callers that still hold a dropped handle keep it alive through their own
        // reference.
        if (list.size() >= 8)
            list.erase(list.begin());
        list.emplace_back(coord, instance);
        return instance;
    });
}

} // namespace vorn::render
