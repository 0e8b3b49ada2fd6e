#pragma once

#include "quorv-core/editing/action_options.h"
#include "quorv-core/editing/history.h"
#include "quorv-core/result.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/units.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::core {

/// Containers deeper than this are refused rather than reformatted.
inline constexpr std::size_t k_json_max_depth = 512;

/// Layout of pretty-printed JSON: one tab or 1 to 8 spaces per level, the document's line
/// ending, and the indentation of the line the value starts on.
struct JsonReformatOptions {
    std::string indent_unit;
    std::string line_ending;
    std::string base_indent;
};

enum class JsonErrorKind : std::uint8_t {
    NotFound,
    Invalid,
    Incomplete,
    TooDeep,
};

/// Why JSON could not be reformatted; `position` (a document char index) is meaningful only
/// for `Invalid`.
struct JsonReformatError {
    JsonErrorKind kind = JsonErrorKind::NotFound;
    CharIndex position;

    /// A failure marked with `kind`, carrying the position as "position".
    operator Failure() const;
    friend bool operator==(const JsonReformatError&, const JsonReformatError&) = default;
};

/// The reformat error a failure of the JSON commands carries (see `JsonReformatError`'s
/// conversion); none for other failures.
std::optional<JsonReformatError> json_reformat_error_of(const Failure& failure);

/// A scanner failure in bytes of its input.
struct JsonScanError {
    JsonErrorKind kind = JsonErrorKind::Invalid;
    std::size_t offset = 0;

    /// A failure marked with `kind`, carrying the offset as "offset".
    operator Failure() const;
    friend bool operator==(const JsonScanError&, const JsonScanError&) = default;
};

/// The scan error a scanner failure carries.
JsonScanError json_scan_error_of(const Failure& failure);

struct JsonScanOutput {
    std::string output;
    /// Byte offset just after the value.
    std::size_t end = 0;
};

/// Re-emits the JSON value at the start of `bytes` (after whitespace) in one forward pass with
/// an explicit closer stack: pretty with `options`, compact without. Scalars are copied byte
/// for byte. Text after the value is left for the caller.
Result<JsonScanOutput> json_reformat_scan(std::string_view bytes,
                                          const JsonReformatOptions* options);

/// The offset after the closing quote of the string whose body starts at `bytes` (the byte
/// after the opening quote).
Result<std::size_t> json_scan_string(std::string_view bytes);

/// Options for a value starting at a position: `line_before` is the text of the position's
/// line from its start up to the position.
JsonReformatOptions json_reformat_options(std::string_view line_before, std::string indent_unit,
                                          std::string line_ending);

/// The indentation unit of the JSON commands: a tab, or `width` spaces with the width clamped
/// into 1..8.
std::string json_indent_unit(bool use_spaces, std::uint64_t width);

/// Whether the value may be searched for in the whole text when the caret is not on JSON
/// (only for a text held whole in memory, of at most 16 MiB).
enum class JsonWholeDocument : bool {
    No = false,
    Yes = true,
};

struct JsonReformatRequest {
    JsonLayout layout = JsonLayout::Pretty;
    std::string indent_unit = "    ";
    std::string line_ending = "\n";
    JsonWholeDocument whole_document = JsonWholeDocument::No;
};

/// One reformat: the replaced text, its replacement and where it starts.
struct JsonReplacement {
    std::string removed;
    std::string inserted;
    CharIndex start;
};

/// Gives, for a document char position, the text of its line from the line start up to it.
using JsonLineBefore = std::function<std::string(CharIndex)>;

/// Reformats the JSON of a range that starts at `start`: whitespace around the value stays in
/// the document, anything else after it is Invalid.
Result<JsonReplacement> json_reformat_text(CharIndex start, std::string_view range,
                                           const JsonReformatRequest& request,
                                           const JsonLineBefore& line_before);

/// The edit of a reformat; none when the JSON is already laid out this way. A failure carries
/// its `JsonReformatError` (`json_reformat_error_of`).
using JsonReformatResult = Result<std::optional<HistoryEntry>>;

/// Reformats the JSON of a selection, or at a caret the JSON container on the caret's line
/// (with the whole text tried first when allowed), in a text held as one string.
JsonReformatResult json_reformat_range(std::string_view text, CharIndex anchor, CharIndex head,
                                       const JsonReformatRequest& request,
                                       const MonotonicClock& clock = system_monotonic_clock());

/// The same over a document text: the whole text is read only when the request allows the
/// whole-document attempt (and the text is a rope); otherwise only the lines of the range.
JsonReformatResult json_reformat_range(const DocText& text, CharIndex anchor, CharIndex head,
                                       const JsonReformatRequest& request,
                                       const MonotonicClock& clock = system_monotonic_clock());

/// The message to show for a failed reformat, with the position's 1-based line and column.
Failure json_reformat_failure(const JsonReformatError& error, JsonLayout layout,
                              std::string_view text);

} // namespace quorv::core
