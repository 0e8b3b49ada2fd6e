/*
 * Creates editor documents, swaps one for another in place, and derives their language, title,
 * read-only reason and indentation. Language changes all go through doc_set_language: detection
 * from a file name calls it and then clears the mark of a user's choice, and doc_replace calls it
 * to carry a chosen language over. That call can also replace the text, when entering or leaving
 * the properties language switches the escape decoding. The remaining queries only read the
 * document and settle competing settings by a fixed order.
 */
#include "quorv-editor/document/document.h"

#include "quorv-core/editing/history.h"
#include "quorv-editor/document/pane_views.h"
#include "quorv-editor/document/preview_kind.h"
#include "quorv-editor/document/syntax_highlighter.h"
#include "quorv-editor/document/text_install.h"
#include "quorv-search/text_decode.h"
#include "quorv-search/unicode_escapes.h"
#include "quorv-syntax/language.h"

#include <algorithm>
#include <filesystem>

namespace quorv::editor {

namespace {

// The floor of 1 turns a zero width into one column. `hi` must be at least 1, since std::clamp
// needs ordered bounds.
std::uint64_t clamp_to(std::uint64_t value, std::uint64_t hi)
{
    return std::clamp<std::uint64_t>(value, 1, hi);
}

// The last component when it is a normal name (not a root, "." or "..").
std::optional<std::string> path_file_name(std::string_view path)
{
    // "/tmp/a/" gives "a". A lone "/" is kept by the size test, then yields an empty name and so
    // no result.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    return std::string(name);
}

bool paths_equal(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    // Two missing paths count as equal, a missing and a present one do not. The comparison below
    // is purely lexical, so "a/../b" equals "b" but symbolic links are not resolved.
    if (!a || !b)
        return !a && !b;
    return std::filesystem::path(*a).lexically_normal() ==
           std::filesystem::path(*b).lexically_normal();
}

// A .properties file shows its \uXXXX escapes decoded; leaving the language writes them back
// and reads the bytes again. Only unmodified rope documents of a file switch, and only when the
// user did not choose an encoding; a conversion that fails keeps the text as it is.
void switch_unicode_escapes(Document& doc)
{
    if (core::history_current_seq(doc.history) != doc.history.saved_seq || !doc.path ||
        doc.chosen_encoding || !doc.text.is_rope())
        return;
    const bool properties = doc.language.id == "properties";
    const bool escaped = doc.encoding.kind == search::TextEncodingKind::UnicodeEscapes;
    // The text is already in the form the language asks for, so setting the same language again
    // does no work.
    if (properties == escaped)
        return;
    const std::string whole =
        core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
    LoadedText loaded;
    // The file's time, size and line ending are carried over because only the text in memory is
    // converted; the disk is not read here.
    loaded.modified = doc.disk_mtime;
    loaded.file_size = doc.disk_size;
    loaded.line_ending = doc.line_ending;
    if (properties) {
        std::optional<search::UnescapedText> unescaped =
            search::detect_unicode_escapes(whole, search::TextEncoding::utf8(),
                                           search::TextEncoding::unicode_escapes(false, false));
        if (!unescaped)
            return;
        loaded.text = core::DocText(core::Rope(unescaped->text));
        loaded.encoding = unescaped->encoding;
        // The record of the original escapes is kept with the text, and the branch below hands it
        // to the encoder when the document leaves the language.
        loaded.escape_record =
            std::make_shared<const search::EscapeRecord>(std::move(unescaped->record));
    } else {
        const search::EncodedText bytes =
            search::encode_with_unicode_escapes(whole, doc.encoding, doc.escape_record.get());
        if (bytes.unencodable)
            return;
        // The encoding is detected afresh from the rebuilt bytes, so the document ends up with
        // whatever an ordinary decode of them finds.
        search::OwnedDecodedText decoded = search::decode_text_auto_owned(bytes.bytes);
        loaded.text = core::DocText(core::Rope(decoded.text));
        loaded.encoding = decoded.encoding;
    }
    doc_replace_text(doc, std::move(loaded));
}

} // namespace

Document doc_new(std::uint64_t id, core::Rope rope)
{
    Document doc;
    // Must be read before the rope is moved into the document.
    doc.created_empty = rope.len_chars().value() == 0;
    doc.text = core::DocText(std::move(rope));
    doc.id = id;
    return doc;
}

Document doc_new_for_path(std::uint64_t id, std::string path)
{
    Document doc = doc_new(id, core::Rope());
    // A path without a normal last component, such as "/", leaves the default language. The name
    // is made valid UTF-8 only for detection, while the stored path keeps its bytes. As the path
    // is still unset here, switch_unicode_escapes returns early.
    if (const std::optional<std::string> name = path_file_name(path)) {
        std::string valid;
        core::utf8_decode_lossy(*name, valid);
        doc_detect_language(doc, valid);
    }
    doc.path = std::move(path);
    doc.read_only = true;
    doc.load_pending = true;
    return doc;
}

void doc_replace(Document& slot, Document replacement)
{
    // Lies above both versions, for example 7 and 2 give 10, so a version number remembered from
    // either document cannot match the new one.
    replacement.version = slot.version + replacement.version + 1;
    // The alias path survives only when the slot still stands for the same thing: both documents
    // without a path, or both with an equal one.
    if (!slot.path && !replacement.path) {
        replacement.alias_path = std::move(slot.alias_path);
    } else if (slot.path && replacement.path && paths_equal(slot.path, replacement.path)) {
        replacement.alias_path = std::move(slot.alias_path);
    }
    if (slot.language_chosen)
        doc_set_language(replacement, slot.language);
    if (slot.diff_view && replacement.diff_view) {
        // If either side flag was on, the new view turns on the flags of the sides that have
        // content. If both were off, they stay off.
        const std::array<bool, 2> old_flags = slot.diff_view->side_flags();
        if (old_flags[0] || old_flags[1]) {
            replacement.diff_view->set_side_flags({replacement.diff_view->side_has_content(0),
                                                   replacement.diff_view->side_has_content(1)});
        } else {
            replacement.diff_view->set_side_flags({false, false});
        }
    }
    replacement.locked = slot.locked;
    replacement.window_read_only = slot.window_read_only;
    doc_set_align_columns(replacement, slot.align_columns);
    // The replacement's own pane views are dropped first, so afterwards it holds the slot's views
    // or none.
    replacement.carriers.take<PaneViews>();
    if (std::unique_ptr<PaneViews> views = slot.carriers.take<PaneViews>())
        replacement.carriers.put(std::move(views));
    replacement.view_pane = std::exchange(slot.view_pane, std::nullopt);
    // Has to come last, because everything above still reads from or moves out of the old slot.
    slot = std::move(replacement);
}

void doc_set_path(Document& doc, std::string path)
{
    if (const std::optional<std::string> name = path_file_name(path)) {
        std::string valid;
        core::utf8_decode_lossy(*name, valid);
        doc_detect_language(doc, valid);
    }
    doc.path = std::move(path);
}

void doc_set_language(Document& doc, core::EditLanguage language)
{
    doc.language_chosen = true;
    if (!doc.unsupported && !doc.special_title) {
        // Checked before the language is assigned, while the document still holds the old one. An
        // active preview of another kind falls back to the source view.
        const std::optional<PreviewKind> current = doc_preview_kind(doc);
        const bool preview_active =
            doc.image_preview || doc.previewing || doc.table_view || doc.live_mode;
        if (current && preview_active && preview_kind_for_language(language.id) != current)
            doc_set_view_mode(doc, ViewMode::Source);
    }
    doc.language = std::move(language);
    // Languages the engine has a grammar for keep a highlight cache; the rest paint plain.
    doc.highlighter = make_syntax_highlighter(doc.language.id);
    // The version moves although no change record is added here, so a span asked for across this
    // step comes back unknown from the change queries.
    ++doc.version;
    doc.column_layout_cache.reset();
    // Runs last because it reads the new language id and may replace the text.
    switch_unicode_escapes(doc);
}

core::EditLanguage language_for_file_name(std::string_view file_name)
{
    return syntax::edit_language(syntax::syntax_language_by_name(file_name));
}

void doc_detect_language(Document& doc, std::string_view file_name)
{
    // The first line may name the language ("#!" or a mode line); 256 chars of it are plenty.
    const CharIndex head(std::min<std::uint64_t>(core::text_len_chars(doc.text).value(), 256));
    std::string first_line = core::text_slice_to_string(doc.text, CharIndex(0), head);
    // Without a line break find_first_of returns npos and the minimum keeps the whole string.
    // "#!/bin/sh\r\nexit" is cut to its first 9 characters.
    first_line.resize(std::min(first_line.size(), first_line.find_first_of("\r\n")));
    doc_set_language(
        doc, syntax::edit_language(syntax::syntax_language_for_file(file_name, first_line)));
    // doc_set_language has just set this flag, so it can only be cleared after the call.
    doc.language_chosen = false;
}

void doc_set_align_columns(Document& doc, bool align)
{
    // An unchanged setting returns early and keeps the cached layout and its measured widths.
    if (doc.align_columns == align)
        return;
    doc.align_columns = align;
    doc.column_layout_cache.reset();
    doc.column_cache_extra.reset();
}

std::string doc_title(const Document& doc)
{
    if (doc.special_title)
        return *doc.special_title;
    if (doc.path) {
        // A path without a normal file name falls through to the custom name.
        if (const std::optional<std::string> name = path_file_name(*doc.path)) {
            std::string valid;
            core::utf8_decode_lossy(*name, valid);
            return valid;
        }
    }
    if (doc.custom_name)
        return *doc.custom_name;
    return "untitled";
}

std::optional<Failure> doc_read_only_reason(const Document& doc)
{
    if (!doc.read_only)
        return std::nullopt;
    auto reason = [](const char* id) {
        return Failure::message(id);
    };
    // The first match wins, so the order decides which message appears when several conditions
    // hold. A pending load comes before the rest.
    if (doc.load_pending)
        return reason("editor-readonly-pending");
    if (doc.unsupported)
        return reason("editor-readonly-unsupported");
    // A table view in live mode is not counted as a preview.
    if (doc.image_preview || doc.previewing || (doc.table_view && !doc.live_mode))
        return reason("editor-readonly-previewing");
    if (doc.special_title)
        return reason("editor-readonly-tab");
    if (doc.hex_view)
        return reason("editor-readonly-hex");
    if (doc.encoding.kind == search::TextEncodingKind::Binary)
        return reason("editor-readonly-binary");
    if (const core::LargeText* large = doc.text.find_large();
        large != nullptr && large->has_capped_lines())
        return reason("editor-readonly-long-lines");
    return reason("editor-readonly-not-utf8");
}

std::optional<Failure> doc_read_only_message(const Document& doc)
{
    // The document's own reason hides the lock and the window setting, which are reported only
    // when it is not read-only itself.
    if (std::optional<Failure> reason = doc_read_only_reason(doc))
        return reason;
    if (doc.locked)
        return Failure::message("editor-readonly-locked");
    if (doc.window_read_only)
        return Failure::message("editor-readonly-all");
    return std::nullopt;
}

std::uint64_t doc_indent_width(const Document& doc, std::uint64_t default_tab_width)
{
    core::Indentation base;
    if (doc.indent_override) {
        base = *doc.indent_override;
    } else if (doc.detected_indent) {
        base = *doc.detected_indent;
    } else if (!doc.language.indent_unit.empty() && doc.language.indent_unit[0] == '\t') {
        base = {core::IndentKind::Tabs, 1};
    } else {
        // An empty indent unit has size 0 and becomes one space.
        base = {core::IndentKind::Spaces, clamp_to(doc.language.indent_unit.size(), 8)};
    }
    const core::EditorConfigSettings& config = doc.editorconfig;
    const core::IndentKind style = config.indent_style.value_or(base.kind);
    if (style == core::IndentKind::Spaces) {
        const bool size_set = config.indent_size.number || config.indent_size.tab;
        // With neither style nor size configured the base width is returned unclamped, so an
        // override of 12 spaces stays 12. With only a spaces style configured the same 12 is
        // limited to 8 below.
        if (!config.indent_style && !size_set)
            return base.width;
        if (config.indent_size.number)
            return clamp_to(*config.indent_size.number, 8);
        // A tab base has width 1, meaning one tab and not a column count, so turning it into
        // spaces needs the configured tab width or 4.
        if (config.indent_size.tab || base.kind == core::IndentKind::Tabs)
            return clamp_to(config.tab_width.value_or(4), 8);
        return clamp_to(base.width, 8);
    }
    // One step is one tab here, so its width in columns is the tab display width.
    return doc_tab_width(doc, default_tab_width);
}

std::uint64_t doc_tab_width(const core::Document& doc, std::uint64_t default_tab_width)
{
    // The override is returned as it is, whereas configured values are limited to 1 through 16: a
    // tab_width of 40 gives 16. A numeric indent_size stands in only when tab_width is absent.
    if (doc.tab_width_override)
        return *doc.tab_width_override;
    if (doc.editorconfig.tab_width)
        return clamp_to(*doc.editorconfig.tab_width, 16);
    if (doc.editorconfig.indent_size.number)
        return clamp_to(*doc.editorconfig.indent_size.number, 16);
    return default_tab_width;
}

} // namespace quorv::editor
