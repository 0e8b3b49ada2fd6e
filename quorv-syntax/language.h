#pragma once

#include "quorv-core/editing/language.h"
#include "quorv-syntax/word_list.h"

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace welk::hl {
class CompiledLanguage;
}

namespace quorv::syntax {

/// An opening and closing block-comment delimiter.
struct CommentPair {
    std::string_view open;
    std::string_view close;
};

/// The editor's description of one language: identity, how files are recognised, comment
/// syntax, word characters, indentation hints and the grammar that highlights it. The built-in
/// records are constant data that live as long as the program.
struct LanguageDef {
    /// The line-comment opener after which a long-bracket comment may start; empty for none.
    std::string_view long_bracket{};
    std::string_view id{};
    std::string_view name{};
    /// Without the dot, lower case.
    WordList extensions{};
    /// Exact file names.
    WordList files{};
    WordList prefixes{};
    /// Program names accepted after "#!".
    WordList interpreters{};
    /// Separated by "|" (a comment token may end in a blank).
    WordList line_comments{};
    std::span<const CommentPair> block_comments{};
    WordList string_prefixes{};
    /// Character lists (all ASCII): each byte is one character.
    std::string_view surround{};
    std::string_view name_chars{};
    std::string_view name_sigils{};
    std::string_view name_suffixes{};
    std::string_view indent_after{};
    std::string_view indent_unit = "    ";
    /// The highlighting engine's grammar name; empty for plain text and for the languages
    /// highlighted through the definition registry.
    std::string_view grammar{};
    bool caps_types = false;
    bool ignore_case = false;
    bool nested_comments = false;
    bool apostrophe_strings = false;
    bool backtick_strings = false;
    bool triple_strings = false;
    bool prose_quotes = false;
    bool markup_style = false;
    bool tag_indent = false;
    bool astro = false;
};

/// The built-in records in table order (the order decides ties).
std::span<const LanguageDef> builtin_languages();
/// The record returned for anything no lookup recognises.
const LanguageDef& plain_text_language();

/// "text" gives plain text; otherwise the record with exactly this id.
const LanguageDef* syntax_builtin_language_by_id(std::string_view id);

struct NamedLanguage {
    const LanguageDef* language;
    std::size_t position;
};
/// The first record whose id, then display name, equals `text` without regard to ASCII case.
std::optional<NamedLanguage> syntax_builtin_language_by_name(std::string_view text);

/// By the built-in table only: exact file names, then the extension (with rotated logs), then
/// file-name prefixes. `file_name` has no directory.
const LanguageDef* syntax_builtin_language_for_file(std::string_view file_name);

/// The built-in table, then the user's extension associations, then plain text.
const LanguageDef& syntax_language_by_name(std::string_view file_name);

/// The lower-cased extension under which the associations hold a language; none when a
/// built-in record claims the file name or the name has no usable extension.
std::optional<std::string> syntax_association_key(std::string_view file_name);

/// The language a "-*- ... -*-" first line declares (its mode), else by file name, then by
/// the interpreter named on a "#!" first line.
const LanguageDef& syntax_language_for_file(std::string_view file_name,
                                            std::string_view first_line);

/// The language of a Markdown code fence's info string.
const LanguageDef* syntax_language_for_fence(std::string_view info);

bool syntax_language_has_tokenizer(const LanguageDef& language);

/// The engine language that highlights `language`, compiled on first use; none for plain
/// text, for the languages of the definition registry and for grammars the engine lacks.
const welk::hl::CompiledLanguage* syntax_language_tokenizer(const LanguageDef& language);

/// True when `a` equals `b` or one related-language group holds both.
bool syntax_languages_related(std::string_view a, std::string_view b);

/// A file name proposed for a new document: base name and first extension, else the first
/// exact file name.
std::optional<std::string> syntax_default_file_name(const LanguageDef& language,
                                                    std::string_view base_name);

/// The user's extension associations: a lower-cased extension to a built-in record. The app
/// fills them at start-up and replaces them when the configuration changes.
using ExtensionAssociations = std::map<std::string, const LanguageDef*, std::less<>>;
void syntax_set_extension_associations(ExtensionAssociations associations);

/// What editing reads of a language.
core::EditLanguage edit_language(const LanguageDef& language);

} // namespace quorv::syntax
