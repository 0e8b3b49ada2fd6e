#include "quorv-core/editing/document.h"

#include "quorv-core/assert.h"
#include "quorv-core/text/grapheme_props.h"

#include <algorithm>

namespace quorv::core {

void ChangeLog::push(ChangeRecord record)
{
    if (m_size < capacity) {
        m_ring[(m_start + m_size) % capacity] = std::move(record);
        ++m_size;
    } else {
        m_ring[m_start] = std::move(record);
        m_start = (m_start + 1) % capacity;
    }
}

const ChangeRecord& ChangeLog::at(std::size_t index) const
{
    QUORV_ASSERT(index < m_size, "change log index in range");
    return m_ring[(m_start + index) % capacity];
}

ChangeRecord* ChangeLog::find_last()
{
    return m_size == 0 ? nullptr : &m_ring[(m_start + m_size - 1) % capacity];
}

bool lang_is_word_char(const EditLanguage& language, char32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
        return true;
    if (c >= 0x80 && unicode_is_alphanumeric(c))
        return true;
    return std::find(language.word_chars.begin(), language.word_chars.end(), c) !=
           language.word_chars.end();
}

Document doc_new(DocText text)
{
    Document doc;
    doc.text = std::move(text);
    return doc;
}

bool doc_is_editable(const Document& doc)
{
    return !doc.read_only && !doc.locked && !doc.window_read_only;
}

bool doc_is_modified(const Document& doc)
{
    return history_current_seq(doc.history) != doc.history.saved_seq;
}

void doc_mark_saved(Document& doc)
{
    doc.history.saved_seq = history_current_seq(doc.history);
}

MonoTime doc_now(const Document& doc)
{
    return doc.clock->now();
}

void doc_text_replace(Document& doc, CharIndex start, CharIndex removed, std::string_view inserted)
{
    if (!doc.position_trackers.empty()) {
        const std::uint64_t s = start.value();
        const std::uint64_t e = s + removed.value();
        const std::int64_t delta = static_cast<std::int64_t>(utf8_char_count(inserted)) -
                                   static_cast<std::int64_t>(removed.value());
        std::erase_if(doc.position_trackers, [&](const std::weak_ptr<PositionTracker>& weak) {
            const std::shared_ptr<PositionTracker> tracker = weak.lock();
            if (!tracker)
                return true;
            const std::uint64_t p = tracker->position.load(std::memory_order_relaxed);
            if (p < s)
                return false;
            if (p < e) {
                tracker->position.store(PositionTracker::gone, std::memory_order_release);
                return true;
            }
            tracker->position.store(p + static_cast<std::uint64_t>(delta),
                                    std::memory_order_release);
            return false;
        });
    }
    text_replace(doc.text, start, removed, inserted);
}

void doc_note_edit(Document& doc, CharIndex first_char, LineIndex first_line)
{
    ++doc.version;
    ++doc.line_cache_generation;
    ChangeRecord record;
    record.version = doc.version;
    record.first_line = first_line;
    record.first_char = first_char;
    doc.change_log.push(std::move(record));
}

void doc_prune_snapshots(Document& doc)
{
    if (doc.history_snapshots.empty())
        return;
    auto carried = [&](std::uint64_t seq) {
        auto has = [&](const std::vector<HistoryEntry>& stack) {
            return std::any_of(stack.begin(), stack.end(),
                               [&](const HistoryEntry& entry) { return entry.seq == seq; });
        };
        return has(doc.history.undo) || has(doc.history.redo) ||
               (doc.history.checkpoint && has(doc.history.checkpoint->redo));
    };
    std::erase_if(doc.history_snapshots, [&](const auto& pair) { return !carried(pair.first); });
}

void doc_swap_snapshot(Document& doc, std::uint64_t seq)
{
    auto it = std::find_if(doc.history_snapshots.begin(), doc.history_snapshots.end(),
                           [&](const auto& pair) { return pair.first == seq; });
    if (it == doc.history_snapshots.end())
        return;
    std::swap(doc.text, it->second);
    for (const std::weak_ptr<PositionTracker>& weak : doc.position_trackers) {
        if (const std::shared_ptr<PositionTracker> tracker = weak.lock())
            tracker->position.store(PositionTracker::gone, std::memory_order_release);
    }
    doc.position_trackers.clear();
    ++doc.line_cache_generation;
}

void doc_replace_text_with_snapshot(Document& doc, DocText text)
{
    if (!doc_is_editable(doc))
        return;
    HistoryEntry entry;
    entry.kind = EntryKind::Snapshot;
    entry.time = doc_now(doc);
    entry.before_primary = doc.selection;
    const CharIndex length = text_len_chars(text);
    entry.after_primary = {std::min(doc.selection.anchor, length),
                           std::min(doc.selection.head, length)};
    // A rope snapshot shares its tree; count the text's bytes as a rough bound of its cost.
    entry.bytes = text_len_chars(doc.text).value() + 64;
    DocText previous = std::exchange(doc.text, std::move(text));
    history_push(doc.history, std::move(entry), ForceMerge::No);
    doc.history_snapshots.emplace_back(doc.history.counter, std::move(previous));
    doc_prune_snapshots(doc);
    doc.selection = doc.history.undo.back().after_primary;
    for (const std::weak_ptr<PositionTracker>& weak : doc.position_trackers) {
        if (const std::shared_ptr<PositionTracker> tracker = weak.lock())
            tracker->position.store(PositionTracker::gone, std::memory_order_release);
    }
    doc.position_trackers.clear();
    doc_note_edit(doc, CharIndex(0), LineIndex(0));
}

IndentUnit doc_indent_unit(const Document& doc)
{
    auto clamp8 = [](std::uint64_t w) {
        return std::clamp<std::uint64_t>(w, 1, 8);
    };
    Indentation base;
    if (doc.indent_override) {
        base = *doc.indent_override;
    } else if (doc.detected_indent) {
        base = *doc.detected_indent;
    } else if (!doc.language.indent_unit.empty() && doc.language.indent_unit[0] == '\t') {
        base = {IndentKind::Tabs, 1};
    } else {
        base = {IndentKind::Spaces, clamp8(doc.language.indent_unit.size())};
    }
    const IndentKind style = doc.editorconfig_indent_style.value_or(base.kind);
    if (style == IndentKind::Tabs)
        return {false, 1};
    const bool editorconfig_sets = doc.editorconfig_indent_style || doc.editorconfig_indent_size ||
                                   doc.editorconfig_indent_size_tab;
    if (!editorconfig_sets)
        return {true, clamp8(base.width)};
    if (doc.editorconfig_indent_size)
        return {true, clamp8(*doc.editorconfig_indent_size)};
    if (doc.editorconfig_indent_size_tab || base.kind == IndentKind::Tabs)
        return {true, clamp8(doc.editorconfig_tab_width.value_or(4))};
    return {true, clamp8(base.width)};
}

} // namespace quorv::core
