/*
 * Builds the numbered font slots and the roles that choose among them. font_collection_build opens
 * a UI face and, if it can, an editor face, then adds roles whose chains name further slots in
 * fallback order; these may stay pending until font_slot_resolve opens them. A pending slot with a
 * family name asks fontconfig on a helper thread with a time limit. font_system_new and
 * font_system_rebuild install the finished collection under a fresh instance number. Chains,
 * italic pairs and slot_index all refer to slots by position, so slots are appended or replaced in
 * place, not removed or reordered.
 */
#include "vorn-render/text/font_system.h"

#include "quorv-core/guarded.h"
#include "quorv-core/thread.h"
#include "vorn-render/text/family.h"
#include "vorn-render/text/fontconfig.h"
#include "vorn-render/text/glyphs.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <hb.h>

namespace vorn::render {

namespace {

std::atomic<std::uint64_t> s_instance_counter{0};
std::atomic<std::size_t> s_lookup_timeouts{0};

// Slot numbers are stored as std::uint8_t. With at most 255 slots they run from 0 to 254, so
// casting size() - 1 loses nothing.
constexpr std::size_t slot_limit = 255;

/// The answer of one family lookup thread, handed over under a lock.
struct LookupState {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<std::vector<FontSource>> answer;
    // Set under the mutex together with answer, so a reader that sees true also finds the answer.
    bool done = false;
};

// A lookup its caller gave up on. The shared state tells when the thread is done and can be joined
// without a long wait.
struct Straggler {
    std::shared_ptr<LookupState> state;
    std::jthread thread;
};

/// Lookup threads that outlived their 2-second wait. They are joined once they finish; the
/// list is never destroyed, so a lookup still hanging in fontconfig at exit cannot hold up
/// the exit.
quorv::Guarded<std::vector<Straggler>>& stragglers()
{
    static auto* list = new quorv::Guarded<std::vector<Straggler>>();
    return *list;
}

void reap_stragglers()
{
    std::vector<std::jthread> finished;
    stragglers().with_lock([&](auto& list) {
        std::erase_if(list, [&](Straggler& straggler) {
            std::lock_guard lock(straggler.state->mutex);
            if (!straggler.state->done)
                return false;
            finished.push_back(std::move(straggler.thread));
            return true;
        });
    });
    // The finished threads are joined here, outside the lock.
}

bool contains(const std::vector<FontSource>& list, const FontSource& source)
{
    for (const FontSource& entry : list) {
        if (font_source_equal(entry, source))
            return true;
    }
    return false;
}

bool chain_has(const std::vector<std::uint8_t>& chain, std::uint8_t slot)
{
    return std::find(chain.begin(), chain.end(), slot) != chain.end();
}

bool slot_failed(const FontCollection& collection, std::uint8_t slot)
{
    return std::holds_alternative<FontSlot::Failed>(collection.slots[slot].state);
}

FontSlot loaded_slot(LoadedFace face, FontSource source, std::int16_t delta)
{
    FontSlot slot;
    slot.state = FontSlot::Loaded{std::move(face), {}, std::move(source), delta, false};
    return slot;
}

// Adds one role. The first source of extra, then primary, that loads becomes the primary slot. The
// chain is that slot, the other own fonts, the script fallbacks for this weight, and last the
// secondary fonts. Slot 0, the UI face that font_collection_build has already loaded, stands in
// when no own font loads.
void font_role_build(FontCollection& c, const std::vector<FontSource>& extra,
                     const std::vector<FontSource>& primary,
                     const std::vector<FontSource>& secondary, std::int16_t delta, bool monospace)
{
    std::vector<FontSource> own = extra;
    own.insert(own.end(), primary.begin(), primary.end());

    std::optional<std::uint8_t> primary_slot;
    for (const FontSource& source : own) {
        auto slot = slot_for_source(c, source, delta);
        if (!slot)
            continue;
        font_slot_resolve(c.slots, *slot);
        if (c.slots[*slot].find_loaded()) {
            primary_slot = slot;
            break;
        }
    }
    FontRole role;
    role.primary_slot = primary_slot.value_or(0);
    role.chain.push_back(role.primary_slot);
    // Own fonts that failed to open are left out, while untried ones join the chain still pending.
    // With A, B and C where A fails and B loads, the chain begins with B, C.
    for (const FontSource& source : own) {
        auto slot = slot_for_source(c, source, delta);
        if (slot && !chain_has(role.chain, *slot) && !slot_failed(c, *slot))
            role.chain.push_back(*slot);
    }
    for (std::uint8_t slot : script_chain_for_weight(c, delta)) {
        if (!chain_has(role.chain, slot))
            role.chain.push_back(slot);
    }
    for (const FontSource& source : secondary) {
        auto slot = slot_for_source(c, source, delta);
        if (slot && !chain_has(role.chain, *slot))
            role.chain.push_back(*slot);
    }

    if (monospace) {
        // Roles with the same primary slot share one italic companion, so an existing pair is
        // looked for before a slot is spent on a new one.
        for (const auto& [companion, base] : c.italic_pairs) {
            if (base == role.primary_slot) {
                role.italic_state = 1;
                role.italic_slot = companion;
                break;
            }
        }
        const FontSlot::Loaded* base = c.slots[role.primary_slot].find_loaded();
        if (role.italic_state == 0 && base != nullptr && base->source &&
            c.slots.size() < slot_limit) {
            auto sources = italic_companion_sources(*base->source, *base->face.face);
            if (!sources.empty()) {
                FontSlot pending;
                // The companion is left pending. base may point into c.slots, so its weight is
                // read before push_back, which can move the elements.
                pending.state = FontSlot::Pending{std::move(sources), std::nullopt, std::nullopt,
                                                  base->weight_delta};
                c.slots.push_back(std::move(pending));
                auto companion = static_cast<std::uint8_t>(c.slots.size() - 1);
                c.italic_pairs.emplace_back(companion, role.primary_slot);
                role.italic_state = 1;
                role.italic_slot = companion;
            }
        }
    }
    role.weight_delta = delta;
    role.monospace = monospace ? 1 : 0;
    c.roles.push_back(std::move(role));
    // Both lists grow by two entries per role, in step with c.roles. The role has to be added
    // first, because the fill below is given its index.
    c.ascii_tables.resize(c.ascii_tables.size() + 2);
    c.weighted_ascii_tables.resize(c.weighted_ascii_tables.size() + 2);
    role_ascii_table_fill(c, c.roles.size() - 1, 0);
}

std::string bracketed(const std::vector<std::string>& paths)
{
    std::string text = "[";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += paths[i];
    }
    return text + "]";
}

} // namespace

FontSystem::FontSystem()
    : shape_buffer(hb_buffer_create())
{
}

FontSystem::~FontSystem()
{
    for (auto& [key, plan] : shape_plans)
        hb_shape_plan_destroy(plan);
    hb_buffer_destroy(shape_buffer);
}

void FontSystem::clear_caches()
{
    advance_cache.clear();
    punct_class_cache.clear();
    opsz_cache.clear();
    measure_line = {};
    // The map holds raw HarfBuzz pointers and would not release the plans itself. Clearing it
    // afterwards keeps the destructor from releasing them a second time.
    for (auto& [key, plan] : shape_plans)
        hb_shape_plan_destroy(plan);
    shape_plans.clear();
    emoji_current.clear();
    emoji_previous.clear();
    line_cache = {};
    metrics_cache.entries.clear();
    glyph_cache.current.clear();
    glyph_cache.old.clear();
    glyph_cache.current_bytes = 0;
    raster.clear();
    word_cache.current.clear();
    word_cache.previous.clear();
    word_cache.used_bytes = 0;
}

std::optional<std::uint8_t> slot_for_source(FontCollection& c, const FontSource& source,
                                            std::int16_t delta)
{
    // The weight is part of the key, so one file used at two weights takes two slots. Known
    // sources are found before the limit is checked, so a full collection still answers for them;
    // an empty result means there was no room for a new one.
    for (const auto& entry : c.slot_index) {
        if (entry.weight_delta == delta && font_source_equal(entry.source, source))
            return entry.slot;
    }
    if (c.slots.size() >= slot_limit)
        return std::nullopt;
    FontSlot pending;
    pending.state = FontSlot::Pending{{source}, std::nullopt, std::nullopt, delta};
    c.slots.push_back(std::move(pending));
    auto slot = static_cast<std::uint8_t>(c.slots.size() - 1);
    c.slot_index.push_back({source, delta, slot});
    return slot;
}

std::vector<std::uint8_t> script_chain_for_weight(FontCollection& c, std::int16_t delta)
{
    // Each weight gets its chain once and finds it here later. All chains share the slot of the
    // fallback at shared_script_index. With three fallbacks, shared index 1 and next free slot 2,
    // the first chain is 2, 3, 4 and emoji_slot is 3; if the next free slot is then 5, a second
    // weight gets 5, 3, 6.
    for (const auto& [d, chain] : c.script_chains) {
        if (d == delta)
            return chain;
    }
    std::vector<std::uint8_t> chain;
    bool first = !c.script_chain_built;
    for (std::size_t i = 0; i < c.script_fallbacks.size(); ++i) {
        if (!first && i == c.shared_script_index) {
            chain.push_back(c.emoji_slot);
            continue;
        }
        // Without room the fallback is left out of this chain. If it is the shared one, emoji_slot
        // becomes 0 and later chains name slot 0 in its place.
        if (c.slots.size() >= slot_limit) {
            if (first && i == c.shared_script_index)
                c.emoji_slot = 0;
            continue;
        }
        const ScriptFallback& fallback = c.script_fallbacks[i];
        FontSlot pending;
        pending.state = FontSlot::Pending{fallback.candidates, fallback.pattern,
                                          fallback.representative, delta};
        c.slots.push_back(std::move(pending));
        auto slot = static_cast<std::uint8_t>(c.slots.size() - 1);
        chain.push_back(slot);
        if (first && i == c.shared_script_index)
            c.emoji_slot = slot;
    }
    c.script_chain_built = true;
    c.script_chains.emplace_back(delta, chain);
    return chain;
}

std::vector<FontSource> family_lookup_with_timeout(const std::optional<std::string>& family)
{
    if (!family)
        return {};
    reap_stragglers();
    // The thread holds its own reference to the state and its own copy of the pattern, so both
    // stay valid if this call returns first.
    auto state = std::make_shared<LookupState>();
    std::string pattern = *family;
    auto started = quorv::spawn_thread("quorv-font-lookup", [state, pattern] {
        // The slow call runs before the mutex is taken; holding it meanwhile would keep the caller
        // from returning at its deadline.
        auto sources = fc_sort_fonts(pattern, 64);
        std::lock_guard lock(state->mutex);
        state->answer = std::move(sources);
        state->done = true;
        state->ready.notify_all();
    });
    if (!started.ok())
        return {};
    std::jthread thread = std::move(started).value();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::optional<std::vector<FontSource>> answer;
    {
        std::unique_lock lock(state->mutex);
        state->ready.wait_until(lock, deadline, [&] { return state->done; });
        if (state->done)
            answer = std::move(state->answer);
    }
    if (answer) {
        thread.join();
        return std::move(*answer);
    }
    ++s_lookup_timeouts;
    // std::jthread joins in its destructor, so the thread has to be moved out before returning, or
    // the timeout would become an open-ended wait.
    stragglers().with_lock([&](auto& list) {
        list.push_back(Straggler{state, std::move(thread)});
    });
    return {};
}

std::size_t family_lookup_timeouts()
{
    return s_lookup_timeouts.load();
}

void font_slot_resolve(std::vector<FontSlot>& slots, std::size_t n)
{
    if (n >= slots.size())
        return;
    auto* pending = std::get_if<FontSlot::Pending>(&slots[n].state);
    if (pending == nullptr)
        return;
    // fontconfig's answers go ahead of the slot's own candidates. After a timeout there are none,
    // and the candidates alone are tried.
    std::vector<FontSource> sources = family_lookup_with_timeout(pending->family);
    sources.insert(sources.end(), pending->candidates.begin(), pending->candidates.end());
    std::optional<std::pair<LoadedFace, FontSource>> chosen;
    std::optional<std::pair<LoadedFace, FontSource>> fallback;
    for (const FontSource& source : sources) {
        auto face = open_face(source, pending->weight_delta);
        if (!face)
            continue;
        // Glyph 0 means the face lacks the character. The first such face is kept in reserve and
        // used only when no later source has the character, so a slot can end up loaded without
        // it.
        if (!pending->required_char || face->face->glyph_for(*pending->required_char) != 0) {
            chosen.emplace(std::move(*face), source);
            break;
        }
        if (!fallback)
            fallback.emplace(std::move(*face), source);
    }
    if (!chosen)
        chosen = std::move(fallback);
    // pending points into the state that is overwritten below, so the weight is copied out first.
    std::int16_t delta = pending->weight_delta;
    if (chosen)
        slots[n] = loaded_slot(std::move(chosen->first), std::move(chosen->second), delta);
    else
        slots[n].state = FontSlot::Failed{};
}

quorv::Result<FontCollection> font_collection_build(const FontSystemConfig& config)
{
    std::int16_t ui_delta = weight_delta(config.ui_weight);
    std::int16_t editor_delta = weight_delta(config.editor_weight);
    std::vector<FontSource> editor_configured = configured_fonts_resolve(config.editor_fonts);
    std::vector<FontSource> ui_configured = configured_fonts_resolve(config.ui_fonts);
    FontCandidates candidates =
        font_candidates_unix(editor_configured, ui_configured, config.language_tag);

    std::optional<std::pair<LoadedFace, FontSource>> editor_face;
    for (const FontSource& source : candidates.editor_primary) {
        if (auto face = open_face(source, editor_delta)) {
            editor_face.emplace(std::move(*face), source);
            break;
        }
    }
    std::optional<std::pair<LoadedFace, FontSource>> ui_face;
    // The UI face may also come from the editor's fonts, opened at the UI weight. The build fails
    // only when neither list yields one; a missing editor face is accepted.
    for (const auto* list : {&candidates.ui_primary, &candidates.editor_primary}) {
        for (const FontSource& source : *list) {
            if (auto face = open_face(source, ui_delta)) {
                ui_face.emplace(std::move(*face), source);
                break;
            }
        }
        if (ui_face)
            break;
    }
    if (!ui_face) {
        std::vector<std::string> tried;
        for (const FontSource& source : candidates.ui_primary)
            tried.push_back(source.path);
        for (const FontSource& source : candidates.editor_primary)
            tried.push_back(source.path);
        return quorv::Failure::message("app-no-usable-font", {{"paths", bracketed(tried)}});
    }

    const std::vector<FontSource>& editor_list =
        editor_configured.empty() ? candidates.editor_remainder : editor_configured;
    const std::vector<FontSource>& ui_list =
        ui_configured.empty() ? candidates.ui_remainder : ui_configured;
    // Puts the face that opened at the head of its list and drops its duplicate further down. With
    // B opened from A, B, C the result is B, A, C.
    auto chain_list = [](const std::optional<std::pair<LoadedFace, FontSource>>& face,
                         const std::vector<FontSource>& list) {
        if (!face)
            return list;
        std::vector<FontSource> out{face->second};
        for (const FontSource& source : list) {
            if (!font_source_equal(source, face->second))
                out.push_back(source);
        }
        return out;
    };
    std::vector<FontSource> editor_chain = chain_list(editor_face, editor_list);
    std::vector<FontSource> ui_chain = chain_list(ui_face, ui_list);
    bool editor_configured_face = editor_face && contains(editor_configured, editor_face->second);
    bool ui_configured_face = contains(ui_configured, ui_face->second);

    FontCollection c;
    // Entering the opened faces in the index lets slot_for_source return slots 0 and 1 for them
    // instead of opening the same files again. If source and weight are the same for both, slot 0
    // is found first.
    c.slot_index.push_back({ui_face->second, ui_delta, 0});
    c.slots.push_back(loaded_slot(std::move(ui_face->first), ui_face->second, ui_delta));
    if (editor_face) {
        c.slot_index.push_back({editor_face->second, editor_delta, 1});
        c.slots.push_back(
            loaded_slot(std::move(editor_face->first), editor_face->second, editor_delta));
    }
    c.script_fallbacks = candidates.script_fallbacks;
    c.shared_script_index = candidates.shared_script_index;
    script_chain_for_weight(c, ui_delta);

    // Decides where the other family's fonts go. If its face was configured, they form the
    // secondary list and come after the script fallbacks; otherwise they are appended to the own
    // fonts and come before them.
    auto role_lists = [&](bool monospace) {
        const auto& own = monospace ? editor_chain : ui_chain;
        const auto& other = monospace ? ui_chain : editor_chain;
        bool other_configured = monospace ? ui_configured_face : editor_configured_face;
        if (other_configured)
            return std::pair{own, other};
        std::vector<FontSource> joined = own;
        joined.insert(joined.end(), other.begin(), other.end());
        return std::pair{joined, std::vector<FontSource>{}};
    };
    auto build_role = [&](const std::vector<FontSource>& extra, std::int16_t delta,
                          bool monospace) {
        auto [primary, secondary] = role_lists(monospace);
        font_role_build(c, extra, primary, secondary, delta, monospace);
    };
    // The order is fixed: role_for_kind expects the editor at 0, UI at 1, math at 2 and extra
    // roles from 3.
    build_role({}, editor_delta, true);
    build_role({}, ui_delta, false);
    build_role(candidates.math, ui_delta, false);
    for (std::size_t i = 0; i < config.extra_roles.size() && i < 8; ++i) {
        const ExtraRoleSpec& spec = config.extra_roles[i];
        // An explicitly given weight wins; otherwise the role takes the editor's weight if it is
        // monospace and the UI weight if not.
        std::int16_t delta = spec.weight_given == 1 ? weight_delta(spec.weight)
                             : spec.monospace != 0  ? editor_delta
                                                    : ui_delta;
        build_role(configured_fonts_resolve(spec.fonts), delta, spec.monospace != 0);
    }
    return c;
}

quorv::Result<FontSystemRef> font_system_new(const FontSystemConfig& config)
{
    QUORV_TRY(FontCollection collection, font_collection_build(config));
    auto fonts = std::make_shared<FontSystem>();
    fonts->collection = std::move(collection);
    // The counter is raised before it is read, so the first system gets 1.
    fonts->instance = ++s_instance_counter;
    return fonts;
}

quorv::Result<void> font_system_rebuild(FontSystem& fonts, const FontSystemConfig& config)
{
    // The new collection is complete before anything in fonts is touched. The caches were filled
    // from the old slots, so they are emptied after the swap.
    QUORV_TRY(FontCollection collection, font_collection_build(config));
    fonts.collection = std::move(collection);
    fonts.instance = ++s_instance_counter;
    fonts.clear_caches();
    return {};
}

std::size_t role_for_kind(const FontSystem& fonts, std::uint8_t kind, std::uint8_t number)
{
    switch (kind) {
    case 0:
        return 1;
    case 1:
        return 0;
    case 2:
        return 2;
    default:
        // An extra role that does not exist falls back to the UI role. With four roles, number 0
        // gives role 3, while number 1 would be role 4 and gives 1.
        return 3 + std::size_t(number) < fonts.collection.roles.size() ? 3 + std::size_t(number)
                                                                       : 1;
    }
}

// Does not open anything: a pending or failed slot gives null, just as a number out of range does.
const FontSlot::Loaded* find_loaded_slot(const FontSystem& fonts, std::size_t slot)
{
    if (slot >= fonts.collection.slots.size())
        return nullptr;
    return fonts.collection.slots[slot].find_loaded();
}

} // namespace vorn::render
