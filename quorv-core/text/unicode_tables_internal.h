#pragma once

#include <span>

// The generated tables behind unicode_tables.h (see quorv-core/tools/gen_unicode_tables.py).
namespace quorv::core::detail {

struct UnicodeRange {
    char32_t first;
    char32_t last;
};

/// A char whose case mapping is not itself; unused cells of `mapped` are 0.
struct CaseMapping {
    char32_t cp;
    char32_t mapped[3];
};

std::span<const UnicodeRange> unicode_alphabetic_ranges();
std::span<const UnicodeRange> unicode_cased_ranges();
std::span<const UnicodeRange> unicode_case_ignorable_ranges();
std::span<const UnicodeRange> unicode_numeric_ranges();
std::span<const UnicodeRange> unicode_wide_ranges();
std::span<const UnicodeRange> unicode_zero_width_ranges();
std::span<const CaseMapping> unicode_upper_mappings();
std::span<const CaseMapping> unicode_lower_mappings();
std::span<const CaseMapping> unicode_title_mappings();

} // namespace quorv::core::detail
