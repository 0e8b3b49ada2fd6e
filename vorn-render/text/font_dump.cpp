/*
 * Prints a FontSystem as lines of text: fontconfig's state, the slots, the roles, the script
 * chains, the italic pairs and the emoji slot. The numbers in chains, pairs and roles are slot
 * numbers, to be looked up in the slot lines above them. With resolve set, pending slots are
 * opened first, so the call changes the font system it describes.
 */
#include "vorn-render/text/font_dump.h"

#include "vorn-render/text/font_system.h"
#include "vorn-render/text/fontconfig.h"

#include <fmt/format.h>

namespace vorn::render {

namespace {

std::string source_text(const FontSource& source)
{
    std::string path = source.path;
    // In-memory paths begin with a NUL byte, which does not belong in plain text, so a readable
    // marker takes its place.
    if (!path.empty() && path[0] == '\0')
        path = "<memory>" + path.substr(1);
    std::string text = path;
    if (source.postscript_name)
        text += fmt::format(" ps={}", *source.postscript_name);
    if (source.face_index)
        text += fmt::format(" index={}", *source.face_index);
    return text;
}

std::string list_text(const std::vector<std::uint8_t>& slots)
{
    std::string text = "[";
    // fmt prints std::uint8_t as a number, not a character, so slots 0 and 3 give "[0 3]".
    for (std::size_t i = 0; i < slots.size(); ++i)
        text += fmt::format("{}{}", i > 0 ? " " : "", slots[i]);
    return text + "]";
}

const char* role_name(std::size_t role)
{
    // These numbers follow the order in which font_collection_build adds its roles, as
    // role_for_kind does too.
    switch (role) {
    case 0:
        return "editor";
    case 1:
        return "ui";
    case 2:
        return "math";
    default:
        return "extra";
    }
}

} // namespace

std::string font_system_dump(FontSystem& fonts, bool resolve)
{
    FontCollection& c = fonts.collection;
    if (resolve) {
        // Resolving replaces a slot in place and adds none. A slot with a family name can hold
        // this up for about two seconds.
        for (std::size_t i = 0; i < c.slots.size(); ++i)
            font_slot_resolve(c.slots, i);
    }
    std::string out = fmt::format("fontconfig {}\n", fc_init_once() ? "usable" : "unusable");
    out += fmt::format("slots {}\n", c.slots.size());
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
        const FontSlot& slot = c.slots[i];
        if (const auto* loaded = slot.find_loaded()) {
            out += fmt::format("slot {} loaded {} delta={} embolden={:.4f}{}\n", i,
                               loaded->source ? source_text(*loaded->source) : "(derived)",
                               loaded->weight_delta, loaded->face.embolden,
                               loaded->italic ? " italic" : "");
        } else if (const auto* pending = std::get_if<FontSlot::Pending>(&slot.state)) {
            // Listed in the order font_slot_resolve tries them, which is after fontconfig's
            // answers for the family.
            std::string candidates;
            for (const FontSource& source : pending->candidates)
                candidates += fmt::format(" <{}>", source_text(source));
            out += fmt::format("slot {} pending family={} delta={} candidates:{}\n", i,
                               pending->family.value_or("-"), pending->weight_delta, candidates);
        } else {
            out += fmt::format("slot {} failed\n", i);
        }
    }
    for (std::size_t r = 0; r < c.roles.size(); ++r) {
        const FontRole& role = c.roles[r];
        out += fmt::format("role {} {} primary={} monospace={} delta={} italic={}:{} chain={}\n", r,
                           role_name(r), role.primary_slot, role.monospace, role.weight_delta,
                           role.italic_state, role.italic_slot, list_text(role.chain));
    }
    for (const auto& [delta, chain] : c.script_chains)
        out += fmt::format("script-chain delta={} {}\n", delta, list_text(chain));
    for (const auto& [companion, base] : c.italic_pairs)
        out += fmt::format("italic-pair {} {}\n", companion, base);
    out += fmt::format("emoji-slot {}\n", c.emoji_slot);
    return out;
}

} // namespace vorn::render
