/*
 * Turns a grammar family's range strings into byte sets on first request and keeps them in the
 * pool, in the order of the strings.
 */
#include "welk-hl/record.h"

namespace welk::hl {

ClassSet class_set_from_ranges(std::string_view ranges)
{
    ClassSet set;
    for (std::size_t i = 0; i + 1 < ranges.size(); i += 2) {
        const auto low = static_cast<unsigned>(static_cast<std::uint8_t>(ranges[i]));
        const auto high = static_cast<unsigned>(static_cast<std::uint8_t>(ranges[i + 1]));
        // Counting in unsigned keeps a range ending at 255 from wrapping.
        for (unsigned byte = low; byte <= high; ++byte)
            set.add(static_cast<std::uint8_t>(byte));
    }
    return set;
}

std::span<const ClassSet> GrammarPool::class_sets() const
{
    // Concurrent first callers wait here until the vector is filled; it is not changed afterwards,
    // so the returned span can be read without a lock.
    std::call_once(m_built, [this] {
        m_class_sets.reserve(class_ranges.size());
        for (std::string_view ranges : class_ranges)
            m_class_sets.push_back(class_set_from_ranges(ranges));
    });
    return m_class_sets;
}

} // namespace welk::hl
