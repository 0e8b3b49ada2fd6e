/*
 * Maps a failed open, or a file kind with a view of its own, to a placeholder value, and maps that
 * value to a message. unsupported_from_open_error keeps either a size or a reason, and
 * display_unsupported_kind later formats that size or nests that reason as a message argument.
 * Both sides work on message keys with arguments.
 */
#include "quorv-editor/load/open_check_unsupported.h"

#include "quorv-editor/load/open_check.h"

#include <cmath>

namespace quorv::editor {

namespace {

// The I/O kind is tried first. An error that is neither missing nor forbidden goes on to the
// loader check and, failing that, to the general message with the error's own text.
Failure unreadable_reason(const Failure& error)
{
    switch (backend::io_error_kind(error)) {
    case backend::IoErrorKind::NotFound:
        return Failure::message("editor-unreadable-not-found");
    case backend::IoErrorKind::PermissionDenied:
        return Failure::message("editor-unreadable-permission");
    default:
        break;
    }
    // The loader's own messages are whole sentences already.
    if (error.kind<OpenFailureKind>() == OpenFailureKind::LoaderMessage)
        return error;
    return Failure::message("editor-unreadable-failed",
                            {{"error", backend::IoError::from_failure(error).describe()}});
}

/// `value` with one digit after the point, independent of the locale.
std::string one_decimal(double value)
{
    // `value` must not be negative, or the cast wraps. Rounding to whole tenths before splitting
    // lets a carry reach the integer part: 1.96 becomes 20 tenths and prints "2.0".
    auto tenths = static_cast<std::uint64_t>(std::llround(value * 10.0));
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

} // namespace

UnsupportedKind unsupported_from_open_error(const Failure& error)
{
    UnsupportedKind kind;
    // Empty for a failure of another type. An empty optional equals neither constant below, so
    // such errors take the Unreadable branch.
    std::optional<OpenFailureKind> open = error.kind<OpenFailureKind>();
    if (open == OpenFailureKind::Binary || open == OpenFailureKind::TooLarge) {
        kind.tag =
            open == OpenFailureKind::Binary ? UnsupportedTag::Binary : UnsupportedTag::TooLarge;
        kind.size = open_failure_size(error);
    } else {
        kind.tag = UnsupportedTag::Unreadable;
        kind.reason = unreadable_reason(error);
    }
    return kind;
}

UnsupportedTag unsupported_tag_of(PlaceholderFileKind kind)
{
    switch (kind) {
    case PlaceholderFileKind::Image:
        return UnsupportedTag::Image;
    case PlaceholderFileKind::Workbook:
        return UnsupportedTag::Workbook;
    case PlaceholderFileKind::Docx:
        return UnsupportedTag::Docx;
    case PlaceholderFileKind::Epub:
        return UnsupportedTag::Epub;
    case PlaceholderFileKind::Media:
        return UnsupportedTag::Media;
    }
    // Reached for a value that no case above handles.
    return UnsupportedTag::Binary;
}

Failure display_unsupported_kind(const UnsupportedKind& kind)
{
    switch (kind.tag) {
    case UnsupportedTag::Image:
        return Failure::message("editor-unsupported-image");
    case UnsupportedTag::Workbook:
        return Failure::message("editor-unsupported-workbook");
    case UnsupportedTag::Docx:
        return Failure::message("editor-unsupported-docx");
    case UnsupportedTag::Epub:
        return Failure::message("editor-unsupported-epub");
    case UnsupportedTag::Pdf:
        return Failure::message("editor-unsupported-pdf");
    case UnsupportedTag::Media:
        return Failure::message("editor-unsupported-media");
    // Leaves the switch for the final return, which also serves a tag outside the list.
    case UnsupportedTag::Binary:
        break;
    case UnsupportedTag::TooLarge:
        // The size is cast to double before the division, so 4.5 GiB shows "4.5" and not "4.0".
        return Failure::message(
            "editor-unsupported-too-large",
            {{"size", one_decimal(static_cast<double>(kind.size) / (1ULL << 30))}, {"limit", 4}});
    case UnsupportedTag::Unreadable:
        return Failure::message("editor-unsupported-unreadable",
                                {{"reason", kind.reason.value_or(Failure::message(
                                                "editor-unreadable-failed", {{"error", ""}}))}});
    }
    return Failure::message("editor-unsupported-binary", {{"size", format_byte_size(kind.size)}});
}

} // namespace quorv::editor
