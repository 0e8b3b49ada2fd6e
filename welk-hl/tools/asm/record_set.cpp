/*
 * Builds LanguageRecord objects from an assembly held in memory, so that freshly assembled
 * grammars can be used without compiling generated source. Pools are built before records, since
 * each record refers to its pool by pointer.
 */
#include "welk-hl/tools/asm/record_set.h"

namespace welk::hl::assembler {

// Takes over the assembly first; everything below is built from the member, not from the emptied
// parameter.
RecordSet::RecordSet(Assembly assembly)
    : m_assembly(std::move(assembly))
{
    for (const AssembledPool& pool : m_assembly.pools) {
        PoolViews& views = m_pools.emplace_back();
        views.strings.assign(pool.strings.begin(), pool.strings.end());
        views.classes.assign(pool.class_ranges.begin(), pool.class_ranges.end());
        // Held through a unique_ptr, so the pool's address stays the same when m_pools grows.
        views.pool = std::make_unique<GrammarPool>(views.strings, views.classes, pool.patterns,
                                                   pool.shared_rules);
    }
    for (const AssembledRecord& record : m_assembly.records) {
        RecordViews& views = m_views.emplace_back();
        views.aliases.assign(record.aliases.begin(), record.aliases.end());
        for (const AssembledKeywordGroup& group : record.keyword_groups) {
            std::vector<KeywordEntry>& entries = views.entries.emplace_back();
            // The entry list is completed before the group is made from it.
            for (const AssembledKeywordEntry& entry : group.entries)
                entries.push_back({entry.style, entry.words});
            views.groups.push_back({entries, group.case_insensitive});
        }
        m_records.push_back({record.name,
                             views.aliases,
                             m_pools[record.pool].pool.get(),
                             views.groups,
                             {},
                             record.bytecode,
                             record.initial_state});
    }
}

const LanguageRecord* RecordSet::find(std::string_view name) const
{
    // Compares exact names and ignores aliases; with duplicates, the first record wins.
    for (const LanguageRecord& record : m_records)
        if (record.name == name)
            return &record;
    return nullptr;
}

} // namespace welk::hl::assembler
