/*
 * Holds the encoding picker's table and derives from it the labels shown in the picker, the status
 * bar and error messages. A label is either plain text or a message id, and an empty `message_id`
 * is what tells the two apart throughout. `encoding_label_text` resolves a label through the
 * caller's lookup and can cut it down to its parenthesised part. `unencodable_char_error` has no
 * lookup, so for a legacy encoding it takes the name stored in the table.
 */
#include "quorv-editor/save/encoding_choice.h"

#include "quorv-core/text/utf8.h"

#include <array>

namespace quorv::editor {

namespace {

using search::Charset;
using search::TextEncoding;
using search::TextEncodingKind;

// Leaves the fixed label empty; the picker shows the text behind `id`, while `name` serves where
// that text cannot be looked up.
constexpr EncodingChoice legacy_row(Charset charset, std::string_view id, std::string_view name)
{
    return {TextEncoding{TextEncodingKind::Legacy, false, false, charset}, {}, id, name};
}

// Leaves the message id empty, which makes `encoding_choice_label` use `label`. The charset is
// only a filler, since the kind already decides the encoding.
constexpr EncodingChoice fixed_row(TextEncodingKind kind, std::string_view label)
{
    return {TextEncoding{kind, false, false, Charset::Utf8}, label, {}, {}};
}

// The short names must stay equal to the parenthesised part of the labels in every bundle.
constexpr std::array<EncodingChoice, 23> choices = {
    fixed_row(TextEncodingKind::Utf8, "UTF-8"),
    fixed_row(TextEncodingKind::Utf8Bom, "UTF-8 BOM"),
    fixed_row(TextEncodingKind::Utf16Le, "UTF-16 LE"),
    fixed_row(TextEncodingKind::Utf16Be, "UTF-16 BE"),
    EncodingChoice{TextEncoding{TextEncodingKind::UnicodeEscapes, false, false, Charset::Utf8},
                   {},
                   "editor-encoding-unicode-escapes",
                   {}},
    legacy_row(Charset::Gb18030, "editor-encoding-gb18030", "GB18030"),
    legacy_row(Charset::Gbk, "editor-encoding-gbk", "GBK"),
    legacy_row(Charset::Big5, "editor-encoding-big5", "Big5"),
    legacy_row(Charset::ShiftJis, "editor-encoding-shift-jis", "Shift JIS"),
    legacy_row(Charset::EucJp, "editor-encoding-euc-jp", "EUC-JP"),
    legacy_row(Charset::EucKr, "editor-encoding-euc-kr", "EUC-KR"),
    legacy_row(Charset::Windows1252, "editor-encoding-windows-1252", "Windows 1252"),
    legacy_row(Charset::Macintosh, "editor-encoding-mac-roman", "Mac Roman"),
    legacy_row(Charset::Windows1250, "editor-encoding-windows-1250", "Windows 1250"),
    legacy_row(Charset::Windows1251, "editor-encoding-windows-1251", "Windows 1251"),
    legacy_row(Charset::Koi8R, "editor-encoding-koi8-r", "KOI8-R"),
    legacy_row(Charset::Windows1253, "editor-encoding-windows-1253", "Windows 1253"),
    legacy_row(Charset::Windows1254, "editor-encoding-windows-1254", "Windows 1254"),
    legacy_row(Charset::Windows1255, "editor-encoding-windows-1255", "Windows 1255"),
    legacy_row(Charset::Windows1256, "editor-encoding-windows-1256", "Windows 1256"),
    legacy_row(Charset::Windows1257, "editor-encoding-windows-1257", "Windows 1257"),
    legacy_row(Charset::Windows1258, "editor-encoding-windows-1258", "Windows 1258"),
    legacy_row(Charset::Windows874, "editor-encoding-windows-874", "Windows 874"),
};

// The kind is tested as well because the other rows carry a filler charset. The pointer leads into
// the static table and stays valid for the whole run; null means the picker does not offer this
// charset.
const EncodingChoice* find_legacy_row(Charset charset)
{
    for (const EncodingChoice& row : choices) {
        if (row.encoding.kind == TextEncodingKind::Legacy && row.encoding.legacy == charset)
            return &row;
    }
    return nullptr;
}

EncodingLabel fixed(std::string_view text)
{
    return {std::string(text), {}, false};
}

// With `parenthesised` set, the looked-up text is later shortened by
// `short_label_of_choice_label`.
EncodingLabel message(std::string_view id, bool parenthesised = false)
{
    return {{}, std::string(id), parenthesised};
}

} // namespace

std::span<const EncodingChoice> encoding_choices()
{
    // A view of the static table, so callers may keep it.
    return choices;
}

EncodingLabel encoding_choice_label(const EncodingChoice& row)
{
    if (row.message_id.empty())
        return fixed(row.fixed_label);
    return message(row.message_id);
}

EncodingLabel encoding_short_label(const TextEncoding& encoding)
{
    // The Unicode names repeat the fixed labels of the table, so a change to one belongs in both
    // places.
    switch (encoding.kind) {
    case TextEncodingKind::Utf8:
        return fixed("UTF-8");
    case TextEncodingKind::Utf8Bom:
        return fixed("UTF-8 BOM");
    case TextEncodingKind::Utf16Le:
        return fixed("UTF-16 LE");
    case TextEncodingKind::Utf16Be:
        return fixed("UTF-16 BE");
    case TextEncodingKind::Legacy:
        // Reuses the picker's message and asks for its parenthesised part, so no separate short
        // message is needed for each legacy encoding.
        if (const EncodingChoice* row = find_legacy_row(encoding.legacy))
            return message(row->message_id, true);
        return fixed(search::charset_name(encoding.legacy));
    case TextEncodingKind::Lossy:
        return message("editor-encoding-lossy");
    case TextEncodingKind::Binary:
        return message("editor-encoding-binary");
    case TextEncodingKind::UnicodeEscapes:
        return message("editor-encoding-unicode-escapes-short");
    }
    // Reached only by a value that no case names. Leaving out a default label lets a compiler warn
    // when a kind is added.
    return fixed("UTF-8");
}

std::string_view short_label_of_choice_label(std::string_view label)
{
    std::size_t open = label.find(" (");
    // The size test rejects a label that ends right after " (", where there is nothing to cut out.
    if (open == std::string_view::npos || open + 2 >= label.size() || !label.ends_with(')'))
        return label;
    // The 3 covers the space and both parentheses. For "Western (Windows 1252)", `open` is 7 and
    // the size 22, so 12 characters are taken from position 9. Empty parentheses give an empty
    // label.
    return label.substr(open + 2, label.size() - open - 3);
}

std::string encoding_label_text(const EncodingLabel& label,
                                const std::function<std::string(std::string_view)>& lookup)
{
    // A plain text returns before `lookup` is touched, so the lookup is called only for message
    // ids.
    if (label.message_id.empty())
        return label.text;
    std::string text = lookup(label.message_id);
    if (!label.parenthesised)
        return text;
    // The short label is a view into the local `text`, so it must be copied before the function
    // returns.
    return std::string(short_label_of_choice_label(text));
}

Failure unencodable_char_error(char32_t c, const TextEncoding& encoding)
{
    std::string character;
    core::utf8_push(character, c);
    std::string name;
    EncodingLabel label = encoding_short_label(encoding);
    // Covers the Unicode kinds and also a legacy charset outside the picker, whose label is its
    // standard name.
    if (label.message_id.empty()) {
        // A legacy encoding that gets this far has a row, since one without a row was given a
        // plain text label above. The lookup is therefore null only for the other kinds.
        name = label.text;
    } else if (const EncodingChoice* row = encoding.kind == TextEncodingKind::Legacy
                                               ? find_legacy_row(encoding.legacy)
                                               : nullptr) {
        name = row->short_name;
    } else {
        // Lossy, binary and escaped texts are written as UTF-8 or ASCII and never meet a
        // character they cannot hold; name their stored form should one be reported.
        name = search::encoding_label(encoding).value_or("UTF-8");
    }
    // Both arguments are finished text, so whoever formats the failure has no nested message to
    // resolve.
    return Failure::message("editor-encoding-unencodable",
                            {{"char", std::move(character)}, {"encoding", std::move(name)}});
}

} // namespace quorv::editor
