#pragma once

#include "quorv-core/editing/history.h"
#include "quorv-core/text/lines.h"
#include "quorv-core/units.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorv::core {

/// Whether escapes of ASCII chars are decoded too (the commands do; the file codec does not).
enum class AllowAscii : bool {
    No = false,
    Yes = true,
};

struct DecodedEscape {
    char32_t c;
    /// 6, or 12 for a surrogate pair.
    std::size_t length;

    friend bool operator==(const DecodedEscape&, const DecodedEscape&) = default;
};

/// The char of the \uXXXX escape (or surrogate pair of escapes) at `index`, when it stands for
/// a visible char; invisible and control chars keep their escaped form.
std::optional<DecodedEscape> unicode_escape_decode_at(std::span<const char32_t> chars,
                                                      std::size_t index, AllowAscii allow_ascii);

/// Decodes the escapes of visible non-ASCII chars; an escaped backslash never starts one.
std::string unicode_escapes_decode_text(std::string_view text);

/// Whether chars up to U+00FF stay as they are.
enum class EscapeLatin1 : bool {
    No = false,
    Yes = true,
};

/// Writes every char above U+007F (U+00FF with Latin-1) as \u escapes of its UTF-16 units.
std::string unicode_escapes_encode_text(std::string_view text, EscapeCase hex_case,
                                        EscapeLatin1 latin1);

/// The commands over the range [range_start, range_start + chars of `range`), which is the
/// selection, or the whole text for a caret. Nothing when there is nothing to convert.
std::optional<HistoryEntry>
unescape_unicode(std::string_view range, CharIndex range_start, SelRange selection,
                 const MonotonicClock& clock = system_monotonic_clock());
std::optional<HistoryEntry> escape_unicode(std::string_view range, CharIndex range_start,
                                           SelRange selection,
                                           const MonotonicClock& clock = system_monotonic_clock());

} // namespace quorv::core
