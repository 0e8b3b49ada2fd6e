#pragma once

#include "quorv-core/units.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// Carrying position-bound state across a change of the text. Each owner of such state
// (trackers, folds, line lists and wrap rows here; Vim positions, pane views and
// language-server state above) registers a carrier; `doc_apply_change` works out what the
// carriers ask for once, runs every carrier's step on the old text, changes the text, then runs
// every carrier's step on the new text.
namespace quorv::core {

struct Document;
class DocText;

/// How a change meets CR LF pairs at its two ends. A rope counts CR LF as one break, so a
/// change that pairs a CR with an LF (or parts them) moves a line end by one char more or less
/// than the change's length.
struct CrLfSeam {
    /// Some pair is made or parted at an end of the change.
    bool touched = false;
    /// For a removal just after a CR, the range whose lines the line lists drop moves one char
    /// on at its start when the CR's LF is removed (the CR stays a break by itself) and one char
    /// on at its end when the CR meets an LF (the line between them vanishes with its break).
    bool lines_from_next = false;
    bool lines_past_lf = false;
    /// A pair made: its LF sits at the change's start (the CR before the change meets an LF) or
    /// just behind the inserted text (that text ends in a CR that meets the LF behind the
    /// change).
    bool made_at_start = false;
    bool made_at_end = false;
};

/// Lines of a change in the text before it: the line of its start, the line of its end
/// (clamped to the text) and whether it removes whole lines.
struct ChangeLineRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool whole = false;
};

/// What a carrier asks of the next change, as flags.
enum class CarrierNeeds : std::uint8_t {
    None = 0,
    /// The carrier has something to move when the change is carried.
    Run = 1,
    /// It holds positions, so the change cannot go to the text alone (implies `Run`).
    Carry = 2 | 1,
    /// How the change meets CR LF pairs (`CarriedChange::seam`).
    Seam = 4,
    /// The lines of the change in the old text (`CarriedChange::lines`).
    Lines = 8,
    /// The lines a removal takes out (`CarriedChange::removed_lines`; implies `Seam` and
    /// `Lines`).
    RemovedLines = 16 | 8 | 4,
};

constexpr CarrierNeeds operator|(CarrierNeeds a, CarrierNeeds b)
{
    return static_cast<CarrierNeeds>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}

/// Whether `needs` holds every flag of `flag`.
constexpr bool carrier_needs(CarrierNeeds needs, CarrierNeeds flag)
{
    return (static_cast<std::uint8_t>(needs) & static_cast<std::uint8_t>(flag)) ==
           static_cast<std::uint8_t>(flag);
}

/// One change of the text as the carriers see it: [start, end) of the old text is replaced by
/// `inserted` (`inserted_chars` chars). `seam`, `lines` and `removed_lines` are worked out only
/// when some carrier asked for them; `line_delta` is known once the text changed.
struct CarriedChange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t inserted_chars = 0;
    /// inserted_chars - (end - start).
    std::int64_t delta = 0;
    std::string_view inserted;
    CrLfSeam seam;
    ChangeLineRange lines;
    /// The lines that line lists drop: `lines`, moved a char on at either end around a CR (see
    /// `CrLfSeam`).
    ChangeLineRange removed_lines;
    /// Lines after the change minus lines before it.
    std::int64_t line_delta = 0;

    /// The last line of the change in the new text: `lines.last` moved by `line_delta`.
    std::uint64_t new_last_line() const;

    /// p before the change stays, p inside it moves to its start, p behind it moves by `delta`.
    std::uint64_t clamp(std::uint64_t p) const;
    /// `clamp`, then off the CR LF pair the change made when p landed between its two chars.
    std::uint64_t carry(std::uint64_t p) const;
    /// Whether the change removes the whole line that holds p in `old_text` (its content and at
    /// least one neighbouring break char), with the removed range moved around a CR as for
    /// `removed_lines`.
    bool removes_line_of(const DocText& old_text, std::uint64_t p) const;
};

/// When a carrier runs among the others. Positions go first and line lists next; layouts come
/// last because laying out a line reads the long-line list and the hints moved before.
enum class CarrierStage : std::uint8_t {
    Positions = 0,
    Lines = 1,
    Layout = 2,
};

/// Carries one kind of position-bound state across changes of a document's text. Carriers of
/// one stage run in the order they were added, the record's own first. A step never adds or
/// removes carriers.
class PositionCarrier {
public:
    virtual ~PositionCarrier() = default;
    virtual CarrierStage stage() const = 0;
    /// What the carrier asks of the next change, read before the text changes.
    virtual CarrierNeeds needs(const Document& doc) const = 0;
    /// Runs on the old text, when `needs` asked to run.
    virtual void before_change(Document& doc, const CarriedChange& change);
    /// Runs on the new text, when `needs` asked to run.
    virtual void after_change(Document& doc, const CarriedChange& change);
    /// The change went to the text alone (no carrier holds positions) although `needs` asked to
    /// run: drop what was derived from the old text.
    virtual void skip_change(Document& doc);
    /// The whole text was replaced (a reload): forget what belonged to the old text. False
    /// asks the list to drop the carrier.
    virtual bool text_replaced(Document& doc, const DocText& new_text);
};

/// A carrier with its stage, read once when it joins the list.
struct CarrierSlot {
    CarrierStage stage = CarrierStage::Positions;
    PositionCarrier* carrier = nullptr;
};

/// The carriers of the record's own state, in stage order: trackers, fold regions, folds, line
/// lists and the document's own wrap layout. They keep no state of their own.
std::span<const CarrierSlot> record_carriers();

/// A document's carriers: the record's own and those that higher components added, each
/// owned by the list. Higher components find their carrier again by its type.
class PositionCarriers {
public:
    /// Adds a carrier (replacing one of the same type) and returns it.
    template <typename T>
    T& put(std::unique_ptr<T> carrier)
    {
        static_assert(std::is_base_of_v<PositionCarrier, T>);
        take<T>();
        T& added = *carrier;
        const CarrierStage stage = added.stage();
        auto at = m_added.begin();
        while (at != m_added.end() && at->stage <= stage)
            ++at;
        m_added.insert(at, Added{stage, std::move(carrier)});
        return added;
    }
    /// The carrier of type `T` (or a type derived from it), when there is one.
    template <typename T>
    T* find()
    {
        for (const Added& added : m_added) {
            if (T* found = dynamic_cast<T*>(added.carrier.get()))
                return found;
        }
        return nullptr;
    }
    template <typename T>
    const T* find() const
    {
        for (const Added& added : m_added) {
            if (const T* found = dynamic_cast<const T*>(added.carrier.get()))
                return found;
        }
        return nullptr;
    }
    /// The carrier of type `T`, added with its defaults when there is none.
    template <typename T>
    T& find_or_add()
    {
        if (T* found = find<T>())
            return *found;
        return put(std::make_unique<T>());
    }
    /// Takes the carrier of type `T` out of the list.
    template <typename T>
    std::unique_ptr<T> take()
    {
        for (auto it = m_added.begin(); it != m_added.end(); ++it) {
            if (dynamic_cast<T*>(it->carrier.get()) != nullptr) {
                std::unique_ptr<T> out(static_cast<T*>(it->carrier.release()));
                m_added.erase(it);
                return out;
            }
        }
        return nullptr;
    }

    /// Calls `fn` with every carrier in running order: by stage, the record's own before the
    /// added ones within a stage.
    template <typename Fn>
    void for_each(Fn&& fn) const
    {
        const std::span<const CarrierSlot> record = record_carriers();
        std::size_t r = 0;
        std::size_t a = 0;
        while (r < record.size() || a < m_added.size()) {
            if (a == m_added.size() || (r < record.size() && record[r].stage <= m_added[a].stage))
                fn(*record[r++].carrier);
            else
                fn(*m_added[a++].carrier);
        }
    }

    /// Tells every added carrier that the whole text was replaced, dropping those that ask for
    /// it (the record's own state is reset by the caller that replaced the text).
    void text_replaced(Document& doc, const DocText& new_text);

private:
    // Sorted by stage, in the order added within a stage.
    struct Added {
        CarrierStage stage = CarrierStage::Positions;
        std::unique_ptr<PositionCarrier> carrier;
    };
    std::vector<Added> m_added;
};

} // namespace quorv::core
