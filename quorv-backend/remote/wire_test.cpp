/*
 * Pins down the byte layouts that both sides of the remote protocol depend on, by decoding
 * payloads built with WireWriter or written out as literals. The metadata, error, save and read
 * decoders are each fed a well-formed payload and then damaged ones: cut short, with extra bytes,
 * or with values out of range. Failures are compared by kind or text, so a changed error message
 * breaks these tests as well.
 */
#include "quorv-backend/remote/wire.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-backend/fs/save.h"

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

// Writes the record field by field instead of calling encode_metadata_record, so that a test can
// store values the encoder would have no reason to produce. The fields add up to
// 1+8+1+8+4+1+1+4+4+24 = 56 bytes.
std::string record(std::uint8_t kind, bool has_modified, std::uint32_t nanoseconds)
{
    WireWriter out;
    out.u8(kind).u64(5).flag(has_modified).i64(-1).u32(nanoseconds).flag(false).flag(true);
    out.u32(0100644).u32(1000).u64(1).u64(2).u64(3);
    return out.take();
}

TEST(WireMetadata, RoundTripsAndRejectsBadRecords)
{
    BackendMetadata metadata{.modified = FileTime{-1, 750'000'000},
                             .identity = FileIdentity{2, 3, 4, 0100444, 1000},
                             .size = 9,
                             .read_only = true,
                             .kind = FileKind::Symlink};
    WireWriter out;
    encode_metadata_record(out, metadata);
    ASSERT_EQ(out.size(), 56u);
    WireCursor cursor(out.data());
    EXPECT_EQ(*remote_decode_metadata(cursor), metadata);

    struct Case {
        std::string payload;
        std::string error;
    };
    std::string good = record(0, true, 0);
    // The second case ends after 10 bytes yet still reports the kind, so the kind must be checked
    // before the later fields are read. The third shows that nanoseconds are range-checked even
    // when the record says it has no modification time.
    for (const Case& c : {Case{record(4, true, 0), "unknown file kind"},
                          Case{record(4, true, 0).substr(0, 10), "unknown file kind"},
                          Case{record(0, false, 1'000'000'000), "nanoseconds out of range"},
                          Case{good.substr(0, 55), "payload truncated"}}) {
        SCOPED_TRACE(c.error);
        WireCursor bad(c.payload);
        EXPECT_EQ(remote_decode_metadata(bad).failure(),
                  IoError(IoErrorKind::InvalidData, c.error));
    }
    // With the time flag off, the stored seconds and the 5 nanoseconds must be dropped, not turned
    // into a time.
    std::string untimed = record(0, false, 5);
    WireCursor without_time(untimed);
    EXPECT_FALSE(remote_decode_metadata(without_time)->modified.has_value());
}

TEST(WireErrors, DecodeErrorPayloads)
{
    auto payload = [](std::uint8_t code, std::string message, std::string extra = {}) {
        WireWriter out;
        out.u8(code).bytes(message).raw(extra);
        return out.take();
    };
    EXPECT_EQ(remote_decode_error(payload(1, "gone")), IoError(IoErrorKind::NotFound, "gone"));
    EXPECT_EQ(remote_decode_error(payload(12, "x")).kind(), IoErrorKind::Interrupted);
    EXPECT_EQ(remote_decode_error(payload(0, "x")).kind(), IoErrorKind::Other);
    EXPECT_EQ(remote_decode_error(payload(13, "x")).kind(), IoErrorKind::Other);
    // Bytes after the message are tolerated here, unlike in save and read replies.
    EXPECT_EQ(remote_decode_error(payload(2, "ok", "extra")),
              IoError(IoErrorKind::PermissionDenied, "ok"));
    // The payload is 1+4+3 = 8 bytes: cutting it to 4 ends inside the length field, cutting it to
    // 7 loses the last letter.
    EXPECT_EQ(remote_decode_error(payload(2, "abc").substr(0, 4)), payload_truncated());
    EXPECT_EQ(remote_decode_error(payload(2, "abc").substr(0, 7)), payload_truncated());
    // A byte that is not valid UTF-8 comes out as the replacement character U+FFFD.
    EXPECT_EQ(remote_decode_error(payload(2, "\xFF")).text(), "\xEF\xBF\xBD");
    // Every coded kind survives the trip through an error payload.
    for (std::uint8_t code = 1; code <= 12; ++code)
        EXPECT_EQ(remote_error_code(remote_error_kind(code)), code);
}

TEST(WireSave, DecodeSaveReplies)
{
    EXPECT_EQ(decode_save_reply("\x02").failure().kind<SaveFailureKind>(),
              SaveFailureKind::IdentityChange);
    // For a failure code the rest of the payload is ignored; trailing bytes are an error after a
    // successful save's metadata.
    EXPECT_EQ(decode_save_reply("\x01"
                                "junk")
                  .failure()
                  .kind<SaveFailureKind>(),
              SaveFailureKind::ReadOnly);
    EXPECT_EQ(IoError::from_failure(decode_save_reply("\x07").failure()).text(),
              "unknown save result");
    EXPECT_EQ(IoError::from_failure(decode_save_reply("").failure()).text(), "payload truncated");
    WireWriter saved;
    saved.u8(0);
    encode_metadata_record(saved, BackendMetadata{.size = 3});
    EXPECT_EQ(decode_save_reply(saved.data())->size, 3u);
    EXPECT_EQ(IoError::from_failure(decode_save_reply(saved.data() + "x").failure()).text(),
              "payload has trailing bytes");
}

TEST(WireRead, DecodeReadReplies)
{
    WireWriter ok;
    ok.bytes("data").u8(1);
    ReadChunk chunk = *decode_read_reply(ok.data());
    EXPECT_EQ(chunk.data, "data");
    EXPECT_TRUE(chunk.at_end);
    EXPECT_EQ(decode_read_reply(ok.data() + "x").failure(), payload_has_trailing_bytes());
    // The full reply is 4+4+1 = 9 bytes, so 8 bytes hold the whole text but lack the end flag.
    EXPECT_EQ(decode_read_reply(ok.data().substr(0, 8)).failure(), payload_truncated());
    EXPECT_EQ(decode_read_reply("\x0a\0\0\0"
                                "123456789")
                  .failure(),
              payload_truncated());
}

} // namespace
} // namespace quorv::backend
