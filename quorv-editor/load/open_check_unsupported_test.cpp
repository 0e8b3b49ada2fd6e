/*
 * Checks the two steps from an open error to the text shown: first the placeholder made from each
 * kind of failure, then the message made from a placeholder. Messages are compared as keys with
 * arguments, so translated wording plays no part. The last check runs both steps in a row.
 */
#include "quorv-editor/load/open_check_unsupported.h"

#include "quorv-editor/load/open_check.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

TEST(OpenCheckUnsupported, PlaceholderFromOpenError)
{
    using backend::IoError;
    using backend::IoErrorKind;
    struct Case {
        std::string_view name;
        Failure error;
        UnsupportedTag tag;
        // Expected to be 0 for Unreadable rows, as the conversion sets a size for Binary and
        // TooLarge alone.
        std::uint64_t size;
        std::optional<Failure> reason;
    };
    // In the last row the reason is the whole failure, still wrapped by open_failure_message,
    // because a loader message is handed on unchanged.
    const Case cases[] = {
        {"binary", open_failure_binary(12), UnsupportedTag::Binary, 12, std::nullopt},
        {"too large", open_failure_too_large(5ULL << 30), UnsupportedTag::TooLarge, 5ULL << 30,
         std::nullopt},
        {"missing", IoError(IoErrorKind::NotFound, "No such file"), UnsupportedTag::Unreadable, 0,
         Failure::message("editor-unreadable-not-found")},
        {"forbidden", IoError(IoErrorKind::PermissionDenied, "Denied"), UnsupportedTag::Unreadable,
         0, Failure::message("editor-unreadable-permission")},
        {"other", IoError(IoErrorKind::InputOutput, "I/O error"), UnsupportedTag::Unreadable, 0,
         Failure::message("editor-unreadable-failed", {{"error", "I/O error"}})},
        {"own message", open_failure_message(Failure::message("editor-original-changed")),
         UnsupportedTag::Unreadable, 0,
         open_failure_message(Failure::message("editor-original-changed"))},
    };
    for (const Case& c : cases) {
        // Names the row in a failure report, since the rows share the same expectations.
        SCOPED_TRACE(c.name);
        UnsupportedKind kind = unsupported_from_open_error(c.error);
        EXPECT_EQ(kind.tag, c.tag);
        EXPECT_EQ(kind.size, c.size);
        EXPECT_EQ(kind.reason, c.reason);
    }
}

TEST(OpenCheckUnsupported, PlaceholderTexts)
{
    EXPECT_EQ(display_unsupported_kind({UnsupportedTag::Docx, 0, std::nullopt}),
              Failure::message("editor-unsupported-docx"));
    // 5ULL << 30 is exactly 5 GiB, so the digit after the point must still be printed as 0.
    EXPECT_EQ(display_unsupported_kind({UnsupportedTag::TooLarge, 5ULL << 30, std::nullopt}),
              Failure::message("editor-unsupported-too-large", {{"size", "5.0"}, {"limit", 4}}));
    // Byte sizes here count in decimal units, 1500000 giving 1.5 MB, while the too-large text
    // divides by 1 << 30.
    EXPECT_EQ(display_unsupported_kind({UnsupportedTag::Binary, 1500000, std::nullopt}),
              Failure::message("editor-unsupported-binary", {{"size", Failure::text("1.5 MB")}}));
    UnsupportedKind missing =
        unsupported_from_open_error(backend::IoError(backend::IoErrorKind::NotFound));
    EXPECT_EQ(display_unsupported_kind(missing),
              Failure::message("editor-unsupported-unreadable",
                               {{"reason", Failure::message("editor-unreadable-not-found")}}));
}

} // namespace
} // namespace quorv::editor
