#pragma once

#include "welk-hl/record.h"

#include <memory>
#include <mutex>
#include <span>

// The built-in records as the grammar assembler emits them.
namespace welk::hl::detail {

/// A record's process-wide slot: compiled on first use and kept for the life of the process.
struct LazySlot {
    std::once_flag once;
    std::shared_ptr<const CompiledLanguage> language;
};

/// Every built-in record, sub-languages included, in the assembler's order.
std::span<const LanguageRecord* const> builtin_records();
/// The slot of each record, same order.
std::span<LazySlot> builtin_slots();
/// The compiled language of record number `index`, compiled on first use.
const CompiledLanguage* builtin_language_at(std::size_t index);

} // namespace welk::hl::detail
