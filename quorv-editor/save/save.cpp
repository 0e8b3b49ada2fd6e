/*
 * Writes rope texts to disk in a chosen encoding. Kinds whose bytes are already in the rope are
 * streamed chunk by chunk, while other encodings are converted completely in memory first. Either
 * way the content becomes a callback that the atomic file writer runs against its sink. Two
 * further helpers write bytes to an open file and sync it, and resolve the path a save should aim
 * at.
 */
#include "quorv-editor/save/save.h"

#include "quorv-backend/fs/local.h"
#include "quorv-backend/target.h"
#include "quorv-editor/save/encoding_choice.h"
#include "quorv-editor/save/save_internal.h"
#include "quorv-search/unicode_escapes.h"

#include <system_error>

namespace quorv::editor {

namespace {

using search::TextEncoding;
using search::TextEncodingKind;

// Texts of these kinds are the rope's own bytes and are streamed chunk by chunk.
bool streams_as_utf8(TextEncodingKind kind)
{
    return kind == TextEncodingKind::Utf8 || kind == TextEncodingKind::Utf8Bom ||
           kind == TextEncodingKind::Lossy || kind == TextEncodingKind::Binary;
}

Result<void> write_rope_chunks(backend::ByteSink& sink, const core::Rope& rope)
{
    core::RopeChunks chunks = rope.chunks();
    while (std::optional<std::string_view> chunk = chunks.next()) {
        // The first refused chunk ends the loop, and its error is passed on as it came.
        if (backend::IoResult<void> written = sink.write(*chunk); !written.ok())
            return written.failure();
    }
    return {};
}

Result<void> write_bytes(backend::ByteSink& sink, std::string_view bytes)
{
    if (backend::IoResult<void> written = sink.write(bytes); !written.ok())
        return written.failure();
    return {};
}

} // namespace

backend::IoResult<backend::UniqueFd> write_bytes_synced(backend::UniqueFd file,
                                                        std::string_view bytes)
{
    // The order matters: the flush empties the buffer into the file, and a sync before it would
    // miss the bytes still buffered. The file is handed back to the caller, who owns it again on
    // success.
    backend::BufferedFdSink sink(file.get(), save_buffer_size);
    QUORV_TRY_VOID(sink.write(bytes));
    QUORV_TRY_VOID(sink.flush());
    QUORV_TRY_VOID(backend::file_sync_fd(file.get()));
    return file;
}

std::filesystem::path save_target_path(const std::filesystem::path& path)
{
    // A remote path must not be resolved against the local file system, where it could fail or
    // match an unrelated file.
    if (backend::path_is_remote(path))
        return path;
    std::error_code error;
    // Resolving symbolic links makes the save replace the file a link points to, not the link
    // itself. The error code overload keeps a missing file from throwing.
    std::filesystem::path canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical;
}

Result<backend::BackendMetadata> rope_write_file(const std::filesystem::path& target,
                                                 const core::Rope& rope,
                                                 const TextEncoding& encoding,
                                                 const search::EscapeRecord* escape_record)
{
    ContentWriter write;
    backend::SaveOptions options{.in_place_fallback = true};
    // Declared outside the branch because the callback refers to it; it must live until the write
    // at the end has run.
    std::string encoded;
    if (streams_as_utf8(encoding.kind)) {
        // The rope's chunks are sent without a mark, so the UTF-8 one is requested through the
        // options.
        options.bom = encoding.kind == TextEncodingKind::Utf8Bom;
        write = [&rope](backend::ByteSink& sink) {
            return write_rope_chunks(sink, rope);
        };
    } else {
        // The rope is copied into one string and converted whole, so memory use grows with the
        // text. In return, an unencodable character is known before the target is opened.
        search::EncodedText converted =
            search::encode_with_unicode_escapes(rope.to_string(), encoding, escape_record);
        if (converted.unencodable)
            return unencodable_char_error(*converted.unencodable, encoding)
                .with_kind(backend::IoErrorKind::Other);
        encoded = std::move(converted.bytes);
        write = [&encoded](backend::ByteSink& sink) {
            return write_bytes(sink, encoded);
        };
    }
    return write_file_atomic(target, options, write);
}

} // namespace quorv::editor
