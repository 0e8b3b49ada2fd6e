/*
 * Chooses the encoding of a file read through a `ReadAt` callback, then streams the file out block
 * by block. The two setup functions each return a `DecodingPlan`, one after reading the whole file
 * where UTF-8 has to be proved or guessed, the other from the first block alone. `DecodingStream`
 * takes that plan, starts after the skipped mark and either runs the plan's converter or hands the
 * raw bytes on. The plan must come from the same file and size as the stream, because its skip is
 * an offset into that file. Cancellation is tested between blocks, and failures travel up through
 * the `QUORV_TRY` macros.
 */
#include "quorv-search/decoding_stream.h"

#include "quorv-search/text_decode.h"
#include "quorv-search/utf8_internal.h"

#include <algorithm>
#include <cstring>

namespace quorv::search {

namespace {

// Turns a cancelled token into an ordinary failure, so the loops can leave through
// `QUORV_TRY_VOID` as they do for a failed read.
Result<void> check_cancel(const CancelToken& cancel)
{
    if (cancel.is_cancelled())
        return Failure::message("editor-read-cancelled");
    return {};
}

std::string_view as_view(std::span<const std::uint8_t> bytes)
{
    return detail::as_chars(bytes.data(), bytes.size());
}

// `substr` clamps to the bytes there are, so a head shorter than the prefix compares unequal
// instead of being read past its end.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix)
{
    return as_view(bytes).substr(0, prefix.size()) == prefix;
}

// Callers must rule out `text_encoding_auto_tag` first: any value other than 1 or 2 ends up as
// UTF-16BE here.
TextEncoding encoding_of_sniff(std::uint8_t sniff)
{
    switch (sniff) {
    case 1:
        return TextEncoding::of(TextEncodingKind::Utf8Bom);
    case 2:
        return TextEncoding::of(TextEncodingKind::Utf16Le);
    default:
        return TextEncoding::of(TextEncodingKind::Utf16Be);
    }
}

/// UTF-8 when the counts found nothing malformed, lossy UTF-8 when the text is mostly UTF-8
/// with a few damaged bytes; none when a legacy encoding is worth guessing.
std::optional<TextEncoding> encoding_of_utf8_stats(const Utf8Stats& stats)
{
    if (stats.invalid == 0)
        return TextEncoding::utf8();
    // With 2 malformed sequences the text needs a `multi_byte` count of at least 16 to stay lossy
    // UTF-8; at 15 the result is none and the detector gets its turn.
    if (stats.multi_byte >= 8 * stats.invalid)
        return TextEncoding::of(TextEncodingKind::Lossy);
    return std::nullopt;
}

/// The plan for a decided encoding: the mark to skip and the converter to run.
/// `utf8_mark_as_text` is for a UTF-8 request on a file with a mark, which keeps the mark as
/// text and so needs converting.
DecodingPlan plan_for(const TextEncoding& encoding, std::span<const std::uint8_t> head,
                      bool utf8_mark_as_text)
{
    DecodingPlan plan;
    plan.encoding = encoding;
    switch (encoding.kind) {
    case TextEncodingKind::Utf8:
        // The flag matters for this kind alone, so a caller may pass it whatever the encoding is.
        // Without it, UTF-8 gets no decoder and its bytes go out as they are.
        if (utf8_mark_as_text)
            plan.decoder = Charset::Utf8;
        break;
    case TextEncodingKind::Utf8Bom:
        // The kind may come from a request rather than from the bytes, so the mark is looked for
        // before it is skipped; otherwise real text would be lost from a file without one. The
        // UTF-16 cases do the same.
        plan.skip = starts_with(head, "\xEF\xBB\xBF") ? 3 : 0;
        break;
    case TextEncodingKind::Utf16Le:
        plan.skip = starts_with(head, "\xFF\xFE") ? 2 : 0;
        plan.decoder = Charset::Utf16Le;
        break;
    case TextEncodingKind::Utf16Be:
        plan.skip = starts_with(head, "\xFE\xFF") ? 2 : 0;
        plan.decoder = Charset::Utf16Be;
        break;
    case TextEncodingKind::Legacy:
        plan.decoder = encoding.legacy;
        break;
    // Lossy text lands here: no skip and no converter, so its malformed bytes reach the reader
    // unchanged.
    default:
        break;
    }
    return plan;
}

} // namespace

// Fills the whole buffer or fails. A single `read_at` call may return less than asked for, so the
// loop goes on from where it stopped; zero bytes before the buffer is full means the file is
// shorter than its stated size. An empty buffer succeeds without a call.
Result<void> read_exact_at(const ReadAt& read_at, std::uint64_t offset,
                           std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        QUORV_TRY(std::size_t got, read_at(offset + done, buffer.subspan(done)));
        if (got == 0)
            return Failure::message("workspace-search-file-ended-early");
        done += got;
    }
    return {};
}

// Works in two modes. With `requested` it only validates, giving that kind back or lossy UTF-8 at
// the first malformed sequence. Without it, the counts of the whole file decide, and the detector
// runs on one window only when they settle nothing.
Result<TextEncoding> guess_stream_encoding(const ReadAt& read_at, std::uint64_t size,
                                           std::span<const std::uint8_t> first_block,
                                           std::optional<TextEncodingKind> requested,
                                           const CancelToken& cancel)
{
    Utf8Stats stats;
    std::vector<std::uint8_t> buffer;
    // Bytes at the end of a block that the counter did not consume, such as a character cut in
    // two. They move to the front of the buffer and the next block is read in behind them.
    std::size_t carried = 0;
    std::uint64_t offset = 0;
    // Where the detector window starts: fixed by the first byte of 0x80 or above, from the
    // start of its line (remembered across blocks) and at most 32 KiB before it.
    std::optional<std::uint64_t> window_start;
    std::uint64_t line_start = 0;
    while (offset < size) {
        QUORV_TRY_VOID(check_cancel(cancel));
        std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(decoding_block_size, size - offset));
        buffer.resize(carried + count);
        // Reuses the block the caller already read, but only if it has exactly the length wanted.
        // Nothing is carried at offset 0, so copying to the start of the buffer is right.
        if (offset == 0 && first_block.size() == count) {
            std::copy(first_block.begin(), first_block.end(), buffer.begin());
        } else {
            QUORV_TRY_VOID(
                read_exact_at(read_at, offset, std::span(buffer).subspan(carried, count)));
        }
        if (!requested && !window_start) {
            // Starts after the carried bytes, which the previous round has scanned. With 2 bytes
            // carried at offset 100, index 2 is file position 100.
            for (std::size_t i = carried; i < buffer.size(); ++i) {
                std::uint64_t absolute = offset + (i - carried);
                if (buffer[i] == '\n') {
                    line_start = absolute + 1;
                } else if (buffer[i] >= 0x80) {
                    window_start = detector_window_start(absolute, line_start);
                    break;
                }
            }
        }
        offset += count;
        bool last = offset == size;
        std::uint64_t invalid_before = stats.invalid;
        std::size_t consumed = utf8_stats_add(stats, as_view(buffer), last);
        // One malformed sequence settles a validation, so the rest of the file is not read.
        if (requested && stats.invalid > invalid_before)
            return TextEncoding::of(TextEncodingKind::Lossy);
        carried = buffer.size() - consumed;
        // `memmove`, because the two ranges may overlap when little was consumed.
        std::memmove(buffer.data(), buffer.data() + consumed, carried);
    }
    if (requested)
        return TextEncoding::of(*requested);
    if (std::optional<TextEncoding> decided = encoding_of_utf8_stats(stats))
        return *decided;

    std::uint64_t start = window_start.value_or(0);
    std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(detector_window_size, size - start));
    buffer.resize(length);
    QUORV_TRY_VOID(read_exact_at(read_at, start, buffer));
    // The last argument tells the detector whether the window reaches the end of the file or may
    // cut a character short.
    std::optional<Charset> guess = detect_legacy_charset(as_view(buffer), start + length == size);
    if (!guess || *guess == Charset::Utf8)
        return TextEncoding::of(TextEncodingKind::Lossy);
    return TextEncoding::legacy_of(*guess);
}

// A UTF-8 result is confirmed over the whole file before it is returned, whether it was requested
// or came from a mark. Other requested encodings are taken as given after the first block is read.
Result<DecodingPlan> open_decoding_stream(const ReadAt& read_at, std::uint64_t size,
                                          const std::optional<TextEncoding>& requested,
                                          const CancelToken& cancel)
{
    QUORV_TRY_VOID(check_cancel(cancel));
    std::vector<std::uint8_t> first(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, decoding_block_size)));
    QUORV_TRY_VOID(read_exact_at(read_at, 0, first));

    TextEncoding encoding;
    // Set when the guess has already counted the whole file, so that a UTF-8 answer does not cause
    // a second pass.
    bool checked = false;
    if (!requested) {
        std::uint8_t sniff = sniff_bom_or_utf16(as_view(first));
        if (sniff == text_encoding_auto_tag) {
            QUORV_TRY(encoding, guess_stream_encoding(read_at, size, first, std::nullopt, cancel));
            checked = true;
        } else {
            encoding = encoding_of_sniff(sniff);
        }
    } else {
        encoding = *requested;
    }
    if (encoding.kind == TextEncodingKind::UnicodeEscapes)
        return Failure::message("workspace-search-escapes-not-encoding");

    bool bom = starts_with(first, "\xEF\xBB\xBF");
    bool requested_utf8_with_bom = requested && requested->kind == TextEncodingKind::Utf8 && bom;
    if (!checked && !requested_utf8_with_bom &&
        (encoding.kind == TextEncodingKind::Utf8 || encoding.kind == TextEncodingKind::Utf8Bom)) {
        // Passing the kind selects the validating mode: the encoding comes back unchanged or
        // becomes lossy.
        QUORV_TRY(encoding, guess_stream_encoding(read_at, size, first, encoding.kind, cancel));
    }

    // A UTF-8 request on a file with a mark keeps the mark as text (its kind is still UTF-8:
    // such a request skips the check above).
    return plan_for(encoding, first, requested_utf8_with_bom);
}

namespace {

/// The encoding of a head with no mark, UTF-16 pattern or declaration: UTF-8 when the head is
/// valid, lossy UTF-8 when it is mostly so, else the detector's guess when it decodes the
/// head cleanly.
TextEncoding detect_head_encoding(std::span<const std::uint8_t> head, bool whole_file)
{
    Utf8Stats stats;
    (void)utf8_stats_add(stats, as_view(head), whole_file);
    if (std::optional<TextEncoding> decided = encoding_of_utf8_stats(stats))
        return *decided;

    std::string_view bytes = as_view(head);
    std::size_t first_high = 0;
    // Malformed UTF-8 needs a byte of 0x80 or above, so one exists by now and the search stops
    // inside the head.
    while (first_high < bytes.size() && static_cast<std::uint8_t>(bytes[first_high]) < 0x80)
        ++first_high;
    // Finds the start of the line holding that byte. For "ab\ncd" followed by 0xE9, the high byte
    // is at 5, the newline at 2 and the line starts at 3.
    std::size_t newline = bytes.substr(0, first_high).rfind('\n');
    std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
    std::size_t start = detector_window_start(first_high, line_start);
    bool last = whole_file;
    std::optional<Charset> guess = detect_legacy_charset(bytes.substr(start), last);
    if (!guess || *guess == Charset::Utf8)
        return TextEncoding::of(TextEncodingKind::Lossy);
    // A character cut at the end of the head is not malformed: only a whole file is flushed.
    Decoder decoder(*guess);
    std::string ignored;
    // The guess saw only the window, so the whole head is decoded as a test and the text thrown
    // away. A single replacement rejects the guess.
    if (decoder.decode(head, whole_file, ignored))
        return TextEncoding::of(TextEncodingKind::Lossy);
    return TextEncoding::legacy_of(*guess);
}

} // namespace

// Reads one block at most, so the cost does not grow with the file, and damage further on goes
// unnoticed here. The order is a hint, then a mark or UTF-16 pattern, then a declaration in the
// text, then detection; the first that answers wins.
Result<DecodingPlan> large_decode_setup(const ReadAt& read_at, std::uint64_t size,
                                        const std::optional<TextEncoding>& hint,
                                        const CancelToken& cancel)
{
    QUORV_TRY_VOID(check_cancel(cancel));
    if (hint && hint->kind == TextEncodingKind::UnicodeEscapes)
        return Failure::message("workspace-search-escapes-not-encoding");
    std::vector<std::uint8_t> head(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, decoding_block_size)));
    QUORV_TRY_VOID(read_exact_at(read_at, 0, head));
    // Decides whether an incomplete character at the end of the head counts as malformed or as
    // merely cut by the block.
    bool whole_file = head.size() == size;

    TextEncoding encoding;
    if (hint) {
        encoding = *hint;
    } else if (std::uint8_t sniff = sniff_bom_or_utf16(as_view(head));
               sniff != text_encoding_auto_tag) {
        encoding = encoding_of_sniff(sniff);
    } else if (std::optional<Charset> declared = find_encoding_declaration(as_view(head))) {
        encoding =
            *declared == Charset::Utf8 ? TextEncoding::utf8() : TextEncoding::legacy_of(*declared);
    } else {
        encoding = detect_head_encoding(head, whole_file);
    }

    // A UTF-8 hint on a file with a mark keeps the mark as text, so it is converted.
    return plan_for(encoding, head, hint && starts_with(head, "\xEF\xBB\xBF"));
}

DecodingStream::DecodingStream(ReadAt read_at, std::uint64_t size, const DecodingPlan& plan,
                               CancelToken cancel)
    : m_read_at(std::move(read_at))
    , m_size(size)
    , m_offset(std::min(plan.skip, size))
    , m_cancel(std::move(cancel))
{
    // Without a decoder, `read` passes the raw bytes through.
    if (plan.decoder)
        m_decoder.emplace(*plan.decoder);
}

// Returns up to `buffer.size()` bytes, and 0 at the end. The buffer must not be empty, since that
// gives 0 as well. A read may end in the middle of a UTF-8 character.
Result<std::size_t> DecodingStream::read(std::span<std::uint8_t> buffer)
{
    while (true) {
        if (m_position < m_decoded.size()) {
            std::size_t count = std::min(buffer.size(), m_decoded.size() - m_position);
            std::memcpy(buffer.data(), m_decoded.data() + m_position, count);
            m_position += count;
            return count;
        }
        // Tested only once the decoded bytes are used up, so the output of the last block is still
        // delivered.
        if (m_end)
            return std::size_t{0};
        QUORV_TRY_VOID(check_cancel(m_cancel));
        std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(decoding_block_size, m_size - m_offset));
        m_raw.resize(count);
        QUORV_TRY_VOID(read_exact_at(m_read_at, m_offset, m_raw));
        // Advances only after a full read, so a failed one leaves the position where it was.
        m_offset += count;
        // Set before decoding because the decoder needs it as its `last` flag, to flush what it
        // holds.
        m_end = m_offset >= m_size;
        m_decoded.clear();
        m_position = 0;
        if (!m_decoder) {
            m_decoded.assign(detail::as_chars(m_raw.data(), m_raw.size()));
            // Goes round again to serve the bytes. The decoder path loops too, as a block may
            // decode to nothing while a character is incomplete.
            continue;
        }
        std::optional<std::size_t> most = Decoder::max_utf8_length(count);
        if (!most)
            return Failure::message("workspace-search-decoded-too-large");
        // Reserves for the worst case, so appending does not reallocate midway.
        m_decoded.reserve(*most);
        if (m_decoder->decode(m_raw, m_end, m_decoded))
            m_replaced = true;
    }
}

} // namespace quorv::search
