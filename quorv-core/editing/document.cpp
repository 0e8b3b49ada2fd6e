#include "quorv-core/editing/document.h"

#include "quorv-core/assert.h"
#include "quorv-core/editing/fold_refresh.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/lines.h"
#include "quorv-core/text/wrap.h"

#include <algorithm>
#include <array>
#include <limits>

namespace quorv::core {

PositionTrackers::PositionTrackers(PositionTrackers&& other) noexcept
    : std::vector<std::weak_ptr<PositionTracker>>(std::move(other))
{
    other.clear();
}

PositionTrackers& PositionTrackers::operator=(PositionTrackers&& other) noexcept
{
    if (this != &other) {
        invalidate_all();
        std::vector<std::weak_ptr<PositionTracker>>::operator=(std::move(other));
        other.clear();
    }
    return *this;
}

PositionTrackers::~PositionTrackers()
{
    invalidate_all();
}

void PositionTrackers::invalidate_all()
{
    for (const std::weak_ptr<PositionTracker>& weak : *this) {
        if (const std::shared_ptr<PositionTracker> tracker = weak.lock())
            tracker->position.store(PositionTracker::gone, std::memory_order_release);
    }
    clear();
}

void ChangeRing::push(ChangeRecord record)
{
    if (m_size < capacity) {
        m_ring[(m_start + m_size) % capacity] = std::move(record);
        ++m_size;
    } else {
        m_ring[m_start] = std::move(record);
        m_start = (m_start + 1) % capacity;
    }
}

const ChangeRecord& ChangeRing::at(std::size_t index) const
{
    QUORV_ASSERT(index < m_size, "change log index in range");
    return m_ring[(m_start + index) % capacity];
}

ChangeRecord* ChangeRing::find_last()
{
    return m_size == 0 ? nullptr : &m_ring[(m_start + m_size - 1) % capacity];
}

LongLines::LongLines(LongLines&& other) noexcept
    : lines(std::move(other.lines))
    , all_long(other.all_long)
    , generation(other.generation)
{
    std::lock_guard lock(other.m_mutex);
    m_entries = std::move(other.m_entries);
    other.m_entries = {};
}

LongLines& LongLines::operator=(LongLines&& other) noexcept
{
    if (this == &other)
        return *this;
    lines = std::move(other.lines);
    all_long = other.all_long;
    generation = other.generation;
    std::scoped_lock lock(m_mutex, other.m_mutex);
    m_entries = std::move(other.m_entries);
    other.m_entries = {};
    return *this;
}

bool LongLines::is_long(std::uint64_t line) const
{
    return all_long || std::binary_search(lines.begin(), lines.end(), line);
}

void LongLines::clear_entries()
{
    {
        std::lock_guard lock(m_mutex);
        const std::uint64_t grown = m_entries.generation;
        m_entries = {};
        m_entries.generation = grown;
    }
    ++generation;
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
    doc.created_empty = text_len_chars(text).value() == 0;
    doc.text = std::move(text);
    return doc;
}

bool doc_is_editable(const Document& doc)
{
    return !doc.read_only && !doc.locked && !doc.window_read_only;
}

bool doc_is_modified(const Document& doc)
{
    if (history_current_seq(doc.history) == doc.history.saved_seq)
        return false;
    if (doc.path || !doc.created_empty)
        return true;
    return text_len_chars(doc.text).value() != 0;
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
    doc_apply_change(doc, start, removed, inserted);
}

void doc_note_edit(Document& doc, CharIndex first_char, LineIndex first_line)
{
    ++doc.version;
    ++doc.line_cache_generation;
    ChangeRecord record;
    record.version = doc.version;
    record.first_line = first_line;
    record.first_char = first_char;
    doc.change_ring.push(std::move(record));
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
    doc.position_trackers.invalidate_all();
    doc_reset_fold_tracker(doc);
    ++doc.line_cache_generation;
    // Folds name lines of the text that was swapped out.
    doc_clear_fold_index(doc);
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
    doc.position_trackers.invalidate_all();
    doc_reset_fold_tracker(doc);
    doc_clear_fold_index(doc);
    doc_note_edit(doc, CharIndex(0), LineIndex(0));
}

IndentUnit doc_indent_unit(const Document& doc)
{
    auto clamp8 = [](std::uint64_t w) {
        return std::clamp<std::uint64_t>(w, 1, 8);
    };
    if (doc.indent_override) {
        if (doc.indent_override->kind == IndentKind::Tabs)
            return {false, 1};
        return {true, clamp8(doc.indent_override->width)};
    }
    Indentation base;
    if (doc.detected_indent) {
        base = *doc.detected_indent;
    } else if (!doc.language.indent_unit.empty() && doc.language.indent_unit[0] == '\t') {
        base = {IndentKind::Tabs, 1};
    } else {
        base = {IndentKind::Spaces, clamp8(doc.language.indent_unit.size())};
    }
    const EditorConfigSettings& config = doc.editorconfig;
    const bool size_set = config.indent_size.number || config.indent_size.tab;
    if (!config.indent_style && !size_set)
        return {base.kind == IndentKind::Spaces,
                base.kind == IndentKind::Spaces ? clamp8(base.width) : 1};
    if (config.indent_style.value_or(base.kind) == IndentKind::Tabs)
        return {false, 1};
    if (base.kind == IndentKind::Spaces && !size_set)
        return {true, clamp8(base.width)};
    if (config.indent_size.number)
        return {true, clamp8(*config.indent_size.number)};
    return {true, clamp8(config.tab_width.value_or(4))};
}

namespace {

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

// Adds a signed amount, saturating at 0 and at the largest value.
std::uint64_t add_saturating(std::uint64_t value, std::int64_t delta)
{
    if (delta >= 0) {
        const auto up = static_cast<std::uint64_t>(delta);
        return value > u64_max - up ? u64_max : value + up;
    }
    const std::uint64_t down = static_cast<std::uint64_t>(-(delta + 1)) + 1;
    return value < down ? 0 : value - down;
}

std::uint64_t add_plain(std::uint64_t value, std::int64_t delta)
{
    return value + static_cast<std::uint64_t>(delta);
}

bool is_line_start(const DocText& text, std::uint64_t p)
{
    const LineIndex line = text_char_to_line(text, CharIndex(p));
    return text_line_to_char(text, line).value() == p;
}

// The text of a line without its ending, cut to `limit` chars.
std::string wrap_line_text(const DocText& text, std::uint64_t line, std::uint64_t limit)
{
    const CharIndex start = text_line_to_char(text, LineIndex(line));
    const std::uint64_t length =
        std::min(text_line_len_chars(text, LineIndex(line)).value(), limit);
    return text_slice_to_string(text, start, start + CharIndex(length));
}

char32_t char_at(const DocText& text, std::uint64_t p)
{
    const std::string bytes = text_slice_to_string(text, CharIndex(p), CharIndex(p + 1));
    std::size_t pos = 0;
    return bytes.empty() ? U'\0' : utf8_next(bytes, pos);
}

CrLfSeam crlf_seam(const DocText& text, std::uint64_t s, std::uint64_t e, std::string_view inserted)
{
    CrLfSeam seam;
    if (!text.is_rope() || (s == e && inserted.empty()))
        return seam;
    const std::uint64_t length = text_len_chars(text).value();
    const bool cr_before = s > 0 && char_at(text, s - 1) == U'\r';
    const bool lf_after = e < length && char_at(text, e) == U'\n';
    if (!cr_before && !lf_after)
        return seam;
    // A pair parted: a change inside CR LF, or one that removes the CR of a pair it ends on.
    const bool pair_at_start = cr_before && s < length && char_at(text, s) == U'\n';
    const bool pair_at_end = lf_after && e > s && char_at(text, e - 1) == U'\r';
    // A pair made: the CR before the change meets an LF, or the inserted text ends in a CR that
    // meets the LF behind the change.
    const bool joins_start = cr_before && (inserted.empty() ? lf_after : inserted.front() == '\n');
    const bool joins_end = lf_after && !inserted.empty() && inserted.back() == '\r';
    seam.touched = pair_at_start || pair_at_end || joins_start || joins_end;
    seam.made_at_start = joins_start;
    seam.made_at_end = joins_end;
    seam.lines_from_next = inserted.empty() && pair_at_start;
    seam.lines_past_lf = inserted.empty() && joins_start;
    return seam;
}

// The first and last line of [from, to) in the text; whole when the range runs from a line
// start to a line start.
ChangeLineRange lines_of(const DocText& text, std::uint64_t from, std::uint64_t to)
{
    return {text_char_to_line(text, CharIndex(from)).value(),
            text_char_to_line(text, CharIndex(to)).value(),
            to > from && is_line_start(text, from) && is_line_start(text, to)};
}

// Positions that other code keeps in the text: one inside the removed text is gone.
class TrackerCarrier final : public PositionCarrier {
public:
    CarrierStage stage() const override { return CarrierStage::Positions; }
    CarrierNeeds needs(const Document& doc) const override
    {
        return doc.position_trackers.empty() ? CarrierNeeds::None
                                             : CarrierNeeds::Carry | CarrierNeeds::Seam;
    }
    void before_change(Document& doc, const CarriedChange& change) override
    {
        std::erase_if(doc.position_trackers, [&](const std::weak_ptr<PositionTracker>& weak) {
            const std::shared_ptr<PositionTracker> tracker = weak.lock();
            if (!tracker)
                return true;
            const std::uint64_t p = tracker->position.load(std::memory_order_acquire);
            if (p < change.start)
                return false;
            if (p < change.end) {
                tracker->position.store(PositionTracker::gone, std::memory_order_release);
                return true;
            }
            tracker->position.store(change.carry(p), std::memory_order_release);
            return false;
        });
    }
};

// The fold-region tracker: its positions follow the clamp rule, and it notes where the change
// happened so that the folds of those lines are read again.
class FoldRegionCarrier final : public PositionCarrier {
public:
    CarrierStage stage() const override { return CarrierStage::Positions; }
    CarrierNeeds needs(const Document& doc) const override
    {
        return doc.fold_tracker ? CarrierNeeds::Carry : CarrierNeeds::None;
    }
    void before_change(Document& doc, const CarriedChange& change) override
    {
        if (change.end == change.start && change.inserted_chars == 0)
            return;
        FoldRegionTracker& tracker = *doc.fold_tracker;
        for (std::uint64_t& p : tracker.regions)
            p = change.clamp(p);
        tracker.regions.erase(std::unique(tracker.regions.begin(), tracker.regions.end()),
                              tracker.regions.end());
        for (std::uint64_t& p : tracker.changed)
            p = change.clamp(p);
        // Both ends of the new text, so a change that adds lines refreshes its last line too.
        tracker.changed.push_back(change.start);
        if (change.inserted_chars > 0)
            tracker.changed.push_back(change.start + change.inserted_chars);
        tracker.pending = true;
    }
};

// Folds and line filters: any change clears the filters; a fold behind the change moves, one
// whose hidden body holds it stretches, one before it stays, and any other goes.
class FoldCarrier final : public PositionCarrier {
public:
    CarrierStage stage() const override { return CarrierStage::Lines; }
    CarrierNeeds needs(const Document& doc) const override
    {
        const FoldLayout& folds = doc.fold_layout;
        if (!folds.entries.empty())
            return CarrierNeeds::Carry | CarrierNeeds::Seam;
        return folds.filter_ranges.empty() ? CarrierNeeds::None : CarrierNeeds::Carry;
    }
    void after_change(Document& doc, const CarriedChange& change) override
    {
        FoldLayout& folds = doc.fold_layout;
        const std::uint64_t s = change.start;
        const std::uint64_t e = change.end;
        const std::int64_t d = change.delta;
        const std::int64_t w = change.line_delta;
        const bool break_inserted = change.inserted.find_first_of("\r\n") != std::string_view::npos;
        folds.filter_ranges.clear();
        std::erase_if(folds.entries, [&](FoldEntry& fold) {
            if (e < fold.header_end || (e == fold.header_end && !break_inserted)) {
                fold.header_end = add_saturating(fold.header_end, d);
                fold.last_end = add_saturating(fold.last_end, d);
                fold.header_line = add_saturating(fold.header_line, w);
                fold.last_line = add_saturating(fold.last_line, w);
                return false;
            }
            if (fold.header_end < s && e <= fold.last_end) {
                fold.last_end = add_saturating(fold.last_end, d);
                fold.last_line = add_saturating(fold.last_line, w);
                return fold.last_line <= fold.header_line;
            }
            return s <= fold.last_end;
        });
        if (change.seam.touched && !folds.entries.empty()) {
            // The line numbers are right (the line count says how many breaks there are); the
            // line ends around the seam are read from the new text.
            const std::uint64_t new_length = text_len_chars(doc.text).value();
            const std::uint64_t from =
                text_char_to_line(doc.text, CharIndex(s > 0 ? s - 1 : 0)).value();
            const std::uint64_t to =
                text_char_to_line(doc.text,
                                  CharIndex(std::min(s + change.inserted_chars, new_length)))
                    .value();
            fold_index_update_lines(folds, doc.text, {from, to});
        }
        // Keep the hidden lines in step with the folds that survived.
        fold_index_rebuild(folds);
    }
};

/// Chars between two boundaries of a long line's column index.
constexpr std::uint64_t k_column_index_step = 1024;

// Cuts a long line's column index back to the boundaries at or before char `prefix` of the
// line; false when nothing is left worth keeping.
bool long_line_index_truncate(LongLineEntries::Columns& entry, std::uint64_t prefix)
{
    const std::uint64_t keep =
        std::min<std::uint64_t>(prefix / k_column_index_step + 1, entry.boundaries.size());
    if (keep <= 1)
        return false;
    entry.boundaries.resize(keep);
    entry.indexed_chars = (keep - 1) * k_column_index_step;
    entry.indexed_column = entry.boundaries.back();
    return true;
}

// Bookmarks and the long-line list drop the lines a change takes out and move those behind
// it; the long-line caches of those lines go. The caches alone do not make a change carried:
// a change that goes to the text alone empties them.
class LineListCarrier final : public PositionCarrier {
public:
    CarrierStage stage() const override { return CarrierStage::Lines; }
    CarrierNeeds needs(const Document& doc) const override
    {
        if (!doc.bookmarks.empty() || !doc.long_lines.lines.empty())
            return CarrierNeeds::Carry | CarrierNeeds::RemovedLines;
        return has_entries(doc) ? CarrierNeeds::Run | CarrierNeeds::RemovedLines
                                : CarrierNeeds::None;
    }
    void after_change(Document& doc, const CarriedChange& change) override
    {
        const ChangeLineRange& lines = change.removed_lines;
        const std::int64_t w = change.line_delta;
        rebase_sorted_lines(doc.bookmarks, lines.first, lines.last, w, lines.whole);
        LongLines& long_lines = doc.long_lines;
        if (long_lines.lines.empty() && !has_entries(doc))
            return;
        rebase_sorted_lines(long_lines.lines, lines.first, lines.last, w, lines.whole);
        auto rebase_entry = [&](std::uint64_t& line) {
            if (line > lines.last) {
                line = add_saturating(line, w);
                return false;
            }
            return line >= lines.first;
        };
        // Typing in a long line keeps its column index up to the edit: a boundary's column
        // depends only on the chars before it. Changes that touch line breaks drop it.
        std::optional<std::uint64_t> kept_prefix;
        if (lines.first == lines.last && w == 0 && !change.seam.touched &&
            change.inserted.find_first_of("\r\n") == std::string_view::npos) {
            const std::uint64_t line_start =
                text_line_to_char(doc.text, LineIndex(lines.first)).value();
            if (line_start <= change.start)
                kept_prefix = change.start - line_start;
        }
        long_lines.with_entries([&](LongLineEntries& entries) {
            std::erase_if(entries.columns, [&](LongLineEntries::Columns& entry) {
                if (kept_prefix && entry.line == lines.first)
                    return !long_line_index_truncate(entry, *kept_prefix);
                return rebase_entry(entry.line);
            });
            std::erase_if(entries.pieces,
                          [&](LongLineEntries::Piece& entry) { return rebase_entry(entry.line); });
        });
        ++long_lines.generation;
    }
    void skip_change(Document& doc) override
    {
        if (has_entries(doc))
            doc.long_lines.clear_entries();
    }

private:
    static bool has_entries(const Document& doc)
    {
        return !doc.long_lines.with_entries(
            [](const LongLineEntries& entries) { return entries.empty(); });
    }
};

// The document's own wrap layout lays out the changed lines again; it reads the long-line list
// and the hints that the carriers before it moved.
class WrapCarrier final : public PositionCarrier {
public:
    CarrierStage stage() const override { return CarrierStage::Layout; }
    CarrierNeeds needs(const Document& doc) const override
    {
        return doc.fold_layout.wrap ? CarrierNeeds::Carry | CarrierNeeds::Lines
                                    : CarrierNeeds::None;
    }
    void after_change(Document& doc, const CarriedChange& change) override
    {
        FoldLayout& folds = doc.fold_layout;
        if (wrap_layout_update(*folds.wrap, doc.text, change.lines.first, change.lines.last,
                               change.new_last_line(), doc.long_lines,
                               doc_find_inline_hints(doc))) {
            folds.dirty = true;
            fold_rows_rebuild(folds);
        }
    }
};

// The record's carriers keep no state, so one of each serves every document.
constinit TrackerCarrier tracker_carrier;
constinit FoldRegionCarrier fold_region_carrier;
constinit FoldCarrier fold_carrier;
constinit LineListCarrier line_list_carrier;
constinit WrapCarrier wrap_carrier;
constinit const std::array<CarrierSlot, 5> record_carrier_list{{
    {CarrierStage::Positions, &tracker_carrier},
    {CarrierStage::Positions, &fold_region_carrier},
    {CarrierStage::Lines, &fold_carrier},
    {CarrierStage::Lines, &line_list_carrier},
    {CarrierStage::Layout, &wrap_carrier},
}};

// At most this many carriers run on one change.
constexpr std::size_t max_carriers = 64;

} // namespace

void PositionCarrier::before_change(Document&, const CarriedChange&)
{
}

void PositionCarrier::after_change(Document&, const CarriedChange&)
{
}

void PositionCarrier::skip_change(Document&)
{
}

bool PositionCarrier::text_replaced(Document&, const DocText&)
{
    return true;
}

void PositionCarriers::text_replaced(Document& doc, const DocText& new_text)
{
    std::erase_if(m_added,
                  [&](const Added& added) { return !added.carrier->text_replaced(doc, new_text); });
}

std::span<const CarrierSlot> record_carriers()
{
    return record_carrier_list;
}

std::uint64_t CarriedChange::clamp(std::uint64_t p) const
{
    if (p < start)
        return p;
    if (p < end)
        return start;
    return add_plain(p, delta);
}

std::uint64_t CarriedChange::carry(std::uint64_t p) const
{
    // No caret can sit between a CR and its LF: a position that lands inside a pair the change
    // made moves to the pair's start.
    const std::uint64_t q = clamp(p);
    if ((seam.made_at_start && q == start) || (seam.made_at_end && q == start + inserted_chars))
        return q - 1;
    return q;
}

std::uint64_t CarriedChange::new_last_line() const
{
    return add_saturating(lines.last, line_delta);
}

bool CarriedChange::removes_line_of(const DocText& old_text, std::uint64_t p) const
{
    // The lines a removal just after a CR takes out are those the line lists drop: the line
    // between the CR and an LF it meets vanishes with its break (positions on it, its end
    // included, go with it), and a line whose only break taken is the LF of a CR LF keeps the
    // CR as its break and survives.
    const std::uint64_t from = start + (seam.lines_from_next ? 1 : 0);
    const std::uint64_t to = end + (seam.lines_past_lf ? 1 : 0);
    return position_line_removed(CharIndex(from), CharIndex(to), old_text, CharIndex(p));
}

const InlineHints* doc_find_inline_hints(const Document& doc)
{
    return doc.carriers.find<InlineHints>();
}

bool doc_has_position_state(const Document& doc)
{
    bool carried = false;
    doc.carriers.for_each([&](const PositionCarrier& carrier) {
        carried = carried || carrier_needs(carrier.needs(doc), CarrierNeeds::Carry);
    });
    return carried;
}

bool position_line_removed(CharIndex start, CharIndex end, const DocText& text, CharIndex p)
{
    if (p < start || p >= end)
        return false;
    const LineIndex line = text_char_to_line(text, p);
    const std::uint64_t a = text_line_to_char(text, line).value();
    const std::uint64_t b = a + text_line_len_chars(text, line).value();
    const std::uint64_t s = start.value();
    const std::uint64_t e = end.value();
    return s <= a && b <= e && (s < a || b < e);
}

void rebase_sorted_lines(std::vector<std::uint64_t>& lines, std::uint64_t first, std::uint64_t last,
                         std::int64_t delta, bool whole)
{
    if (lines.empty())
        return;
    // Whole-line removals take out [first, last - 1]; others keep the first line and take out
    // the lines it swallowed. An empty removed range has lo > hi.
    const std::uint64_t lo = whole ? first : first + 1;
    const std::uint64_t hi = whole ? (last == 0 ? 0 : last - 1) : last;
    const bool any_removed = lo <= hi && !(whole && last == first);
    std::erase_if(lines,
                  [&](std::uint64_t line) { return any_removed && line >= lo && line <= hi; });
    for (std::uint64_t& line : lines) {
        if (line > hi)
            line = add_saturating(line, delta);
    }
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
}

namespace {

// What every carrier asks of the next change, in carrier order.
struct CarrierAsk {
    std::array<CarrierNeeds, max_carriers> needs{};
    CarrierNeeds all = CarrierNeeds::None;
};

CarrierAsk ask_carriers(const Document& doc)
{
    CarrierAsk ask;
    std::size_t count = 0;
    doc.carriers.for_each([&](const PositionCarrier& carrier) {
        QUORV_ASSERT(count < max_carriers, "a document has at most 64 position carriers");
        ask.needs[count] = carrier.needs(doc);
        ask.all = ask.all | ask.needs[count];
        ++count;
    });
    return ask;
}

// The change goes to the text alone: carriers with something derived from the old text drop it.
void skip_carriers(Document& doc, const CarrierAsk& ask)
{
    if (!carrier_needs(ask.all, CarrierNeeds::Run))
        return;
    std::size_t k = 0;
    doc.carriers.for_each([&](PositionCarrier& carrier) {
        if (carrier_needs(ask.needs[k++], CarrierNeeds::Run))
            carrier.skip_change(doc);
    });
}

} // namespace

bool doc_apply_batch(Document& doc, std::span<const LargeReplace> changes)
{
    const CarrierAsk ask = ask_carriers(doc);
    if (carrier_needs(ask.all, CarrierNeeds::Carry))
        return false;
    skip_carriers(doc, ask);
    text_replace_batch(doc.text, changes);
    return true;
}

void doc_apply_change(Document& doc, CharIndex start, CharIndex removed, std::string_view inserted)
{
    CarriedChange change;
    change.start = start.value();
    change.end = change.start + removed.value();
    change.inserted_chars = utf8_char_count(inserted);
    change.delta = static_cast<std::int64_t>(change.inserted_chars) -
                   static_cast<std::int64_t>(removed.value());
    change.inserted = inserted;

    // Ask every carrier once; the answers say which of them run and what to work out for them.
    const CarrierAsk ask = ask_carriers(doc);
    const std::array<CarrierNeeds, max_carriers>& needs = ask.needs;
    const CarrierNeeds all = ask.all;

    if (!carrier_needs(all, CarrierNeeds::Carry)) {
        // Nothing names a position: the change goes to the text alone.
        skip_carriers(doc, ask);
        text_replace(doc.text, start, removed, inserted);
        return;
    }

    if (carrier_needs(all, CarrierNeeds::Seam))
        change.seam = crlf_seam(doc.text, change.start, change.end, inserted);
    if (carrier_needs(all, CarrierNeeds::Lines)) {
        const std::uint64_t length = text_len_chars(doc.text).value();
        const std::uint64_t end = std::min(change.end, length);
        change.lines = {text_char_to_line(doc.text, start).value(),
                        text_char_to_line(doc.text, CharIndex(end)).value(),
                        removed.value() > 0 && is_line_start(doc.text, change.start) &&
                            is_line_start(doc.text, end)};
        change.removed_lines = change.lines;
        if (carrier_needs(all, CarrierNeeds::RemovedLines) &&
            (change.seam.lines_from_next || change.seam.lines_past_lf))
            change.removed_lines =
                lines_of(doc.text, change.start + (change.seam.lines_from_next ? 1 : 0),
                         change.end + (change.seam.lines_past_lf ? 1 : 0));
    }

    std::size_t k = 0;
    doc.carriers.for_each([&](PositionCarrier& carrier) {
        if (carrier_needs(needs[k++], CarrierNeeds::Run))
            carrier.before_change(doc, change);
    });

    const std::size_t old_lines = text_len_lines(doc.text);
    text_replace(doc.text, start, removed, inserted);
    change.line_delta =
        static_cast<std::int64_t>(text_len_lines(doc.text)) - static_cast<std::int64_t>(old_lines);

    k = 0;
    doc.carriers.for_each([&](PositionCarrier& carrier) {
        if (carrier_needs(needs[k++], CarrierNeeds::Run))
            carrier.after_change(doc, change);
    });
}

void fold_index_rebuild(FoldLayout& layout)
{
    std::vector<LineRange> ranges;
    ranges.reserve(layout.entries.size() + layout.filter_ranges.size());
    for (const FoldEntry& fold : layout.entries) {
        if (fold.header_line < fold.last_line)
            ranges.push_back({fold.header_line + 1, fold.last_line});
    }
    for (const LineRange& range : layout.filter_ranges) {
        if (range.first <= range.last)
            ranges.push_back(range);
    }
    std::sort(ranges.begin(), ranges.end(), [](const LineRange& a, const LineRange& b) {
        return a.first < b.first || (a.first == b.first && a.last < b.last);
    });
    layout.hidden_ranges.clear();
    for (const LineRange& range : ranges) {
        if (!layout.hidden_ranges.empty() &&
            range.first <= add_saturating(layout.hidden_ranges.back().last, 1)) {
            layout.hidden_ranges.back().last =
                std::max(layout.hidden_ranges.back().last, range.last);
        } else {
            layout.hidden_ranges.push_back(range);
        }
    }
    layout.hidden_prefix.assign(1, 0);
    for (const LineRange& range : layout.hidden_ranges)
        layout.hidden_prefix.push_back(layout.hidden_prefix.back() +
                                       (range.last - range.first + 1));
    fold_rows_rebuild(layout);
}

bool fold_line_hidden(const FoldLayout& layout, std::uint64_t line)
{
    const auto it = std::upper_bound(
        layout.hidden_ranges.begin(), layout.hidden_ranges.end(), line,
        [](std::uint64_t value, const LineRange& range) { return value < range.first; });
    return it != layout.hidden_ranges.begin() && std::prev(it)->last >= line;
}

void fold_rows_rebuild(FoldLayout& layout)
{
    layout.row_entries.clear();
    if (layout.wrap) {
        // One walk over the wrapped lines and the hidden ranges side by side.
        const std::vector<LineRange>& ranges = layout.hidden_ranges;
        std::size_t k = 0;
        std::uint64_t rows_before = 0;
        layout.row_entries.reserve(layout.wrap->lines.size());
        for (const WrapLine& entry : layout.wrap->lines) {
            while (k < ranges.size() && ranges[k].last < entry.line)
                ++k;
            if (k < ranges.size() && ranges[k].first <= entry.line)
                continue;
            layout.row_entries.push_back(
                {entry.line, entry.line - layout.hidden_prefix[k], rows_before, entry.extra});
            rows_before += entry.extra;
        }
    }
    layout.dirty = false;
}

std::pair<std::uint64_t, std::uint64_t> fold_layout_row_to_line(const FoldLayout& layout,
                                                                std::uint64_t row)
{
    // The last wrapped line whose first row is at or before the row: the row lies in it, or on
    // an unwrapped visible line after it.
    std::uint64_t visible = row;
    const auto& entries = layout.row_entries;
    const auto after = std::upper_bound(entries.begin(), entries.end(), row,
                                        [](std::uint64_t value, const FoldLayout::RowEntry& entry) {
                                            return value < entry.visible + entry.rows_before;
                                        });
    if (after != entries.begin()) {
        const FoldLayout::RowEntry& entry = *std::prev(after);
        const std::uint64_t first_row = entry.visible + entry.rows_before;
        if (first_row + entry.extra >= row)
            return {entry.line, row - first_row};
        visible = row - (entry.rows_before + entry.extra);
    }
    // The line of a visible index: the hidden ranges before it move it down.
    const auto& ranges = layout.hidden_ranges;
    std::size_t lo = 0;
    std::size_t hi = ranges.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (visible < ranges[mid].first - layout.hidden_prefix[mid])
            hi = mid;
        else
            lo = mid + 1;
    }
    return {layout.hidden_prefix[lo] + visible, 0};
}

namespace {

template <typename Entry, typename LineOf>
std::pair<std::size_t, std::size_t> entries_of_lines(const std::vector<Entry>& entries,
                                                     std::uint64_t first, std::uint64_t last,
                                                     LineOf line_of)
{
    const auto lo = std::lower_bound(
        entries.begin(), entries.end(), first,
        [&](const Entry& entry, std::uint64_t value) { return line_of(entry) < value; });
    const auto hi =
        std::upper_bound(lo, entries.end(), last, [&](std::uint64_t value, const Entry& entry) {
            return value < line_of(entry);
        });
    return {static_cast<std::size_t>(lo - entries.begin()),
            static_cast<std::size_t>(hi - entries.begin())};
}

// Moves the line of every entry from `from` on.
template <typename Entry, typename LineOf>
void shift_entries(std::vector<Entry>& entries, std::size_t from, std::int64_t shift,
                   LineOf line_of)
{
    if (shift == 0)
        return;
    for (std::size_t k = from; k < entries.size(); ++k) {
        std::uint64_t& line = line_of(entries[k]);
        line = add_saturating(line, shift);
    }
}

// Replaces entries [lo, hi) by `fresh` and moves the line of every entry after them.
template <typename Entry, typename LineOf>
void splice_entries(std::vector<Entry>& entries, std::pair<std::size_t, std::size_t> stretch,
                    std::vector<Entry>&& fresh, std::int64_t shift, LineOf line_of)
{
    const auto [lo, hi] = stretch;
    const auto at = static_cast<std::ptrdiff_t>(lo);
    entries.erase(entries.begin() + at, entries.begin() + static_cast<std::ptrdiff_t>(hi));
    entries.insert(entries.begin() + at, std::make_move_iterator(fresh.begin()),
                   std::make_move_iterator(fresh.end()));
    shift_entries(entries, lo + fresh.size(), shift, line_of);
}

} // namespace

bool wrap_layout_update(WrapLayout& layout, const DocText& text, std::uint64_t first,
                        std::uint64_t last_old, std::uint64_t last_new, const LongLines& long_lines,
                        const InlineHints* hints)
{
    const std::int64_t shift =
        static_cast<std::int64_t>(last_new) - static_cast<std::int64_t>(last_old);
    WrapLayoutContext context;
    context.line_count = text_len_lines(text);
    context.wrap_width = layout.wrap_width;
    context.tab_width = layout.tab_width;
    context.long_lines.char_limit = layout.line_limit;
    context.long_lines.lifted_for_all = long_lines.all_long;
    if (!long_lines.all_long)
        context.long_lines.lifted_lines = long_lines.lines;
    if (hints != nullptr)
        context.hints_at = [hints](std::uint64_t line) {
            return hints->line_hints(LineIndex(line));
        };
    for (std::uint64_t line = first; line <= last_new && line < context.line_count; ++line) {
        const std::uint64_t limit =
            layout.line_limit && !long_lines.is_long(line) ? *layout.line_limit : u64_max;
        layout_wrap_line_step(context, line, wrap_line_text(text, line, limit));
    }
    std::vector<WrapLine> fresh;
    fresh.reserve(context.extra_rows.size());
    for (const auto& [line, extra] : context.extra_rows)
        fresh.push_back({line, extra});

    auto line_of = [](auto& entry) -> auto&
    {
        return entry.line;
    };
    const auto stretch = entries_of_lines(layout.lines, first, last_old, line_of);
    const auto checkpoint_stretch = entries_of_lines(layout.checkpoints, first, last_old, line_of);
    const bool same = std::equal(layout.lines.begin() + static_cast<std::ptrdiff_t>(stretch.first),
                                 layout.lines.begin() + static_cast<std::ptrdiff_t>(stretch.second),
                                 fresh.begin(), fresh.end());
    const bool later = stretch.second < layout.lines.size();
    splice_entries(layout.checkpoints, checkpoint_stretch, std::move(context.checkpoints), shift,
                   line_of);
    if (same) {
        // The edited lines wrap as before: only the lines after them move.
        shift_entries(layout.lines, stretch.second, shift, line_of);
        return shift != 0 && later;
    }
    splice_entries(layout.lines, stretch, std::move(fresh), shift, line_of);
    return true;
}

} // namespace quorv::core
