/*
 * Checks language lookup by id, name, file name, first line and fence, then the data handed to the
 * editor and the word rules built on each record. The first test walks the whole table and derives
 * its expected values from the records themselves, while the later ones compare fixed examples.
 * Lookups are compared by address where a test must prove that the table's own record came back.
 * The extension associations are state shared by the whole process, so the test that sets them
 * also empties them.
 */
#include "quorv-syntax/language.h"

#include "quorv-syntax/word_class.h"
#include "welk-hl/language.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::syntax {
namespace {

// Runs the full file lookup. With the default empty first line, neither a mode nor an interpreter
// can decide, so the name alone does.
std::string_view id_for_file(std::string_view name, std::string_view first_line = {})
{
    return syntax_language_for_file(name, first_line).id;
}

// Scans in table order, which is the order that settles ties. Callers dereference the result
// unchecked, because the value they search for was taken from a record in the same table.
const LanguageDef* first_with(auto&& has)
{
    for (const LanguageDef& language : builtin_languages()) {
        if (has(language))
            return &language;
    }
    return nullptr;
}

TEST(LanguageTable, EveryRecordIsFoundByItsNamesExtensionsInterpretersAndFences)
{
    // Pins the table size, so adding or removing a record means changing this number too.
    ASSERT_EQ(builtin_languages().size(), 82u);
    for (const LanguageDef& language : builtin_languages()) {
        SCOPED_TRACE(std::string(language.id));
        EXPECT_EQ(syntax_builtin_language_by_id(language.id), &language);
        // Passes only if no other record claims this display name first, as an id or as a name.
        EXPECT_EQ(syntax_builtin_language_by_name(language.name)->language, &language);
        EXPECT_EQ(syntax_language_for_fence(language.id), &language);
        // Earlier records win ties, so each name must reach the first record that lists it.
        for (std::string_view file : language.files) {
            SCOPED_TRACE(std::string(file));
            EXPECT_EQ(id_for_file(file),
                      first_with([&](const LanguageDef& l) { return l.files.contains(file); })->id);
        }
        for (std::string_view extension : language.extensions) {
            SCOPED_TRACE(std::string(extension));
            const LanguageDef* first =
                first_with([&](const LanguageDef& l) { return l.extensions.contains(extension); });
            // Repeated with the name in capitals below, since extensions are listed in lower case
            // but must match in either case.
            EXPECT_EQ(id_for_file("name." + std::string(extension)), first->id);
            std::string upper(extension);
            for (char& c : upper)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            EXPECT_EQ(id_for_file("NAME." + upper), first->id);
        }
        // Expects the record itself rather than the first match, so two records cannot share a
        // prefix. The prefix plus "local" must also not be claimed by an exact name or an
        // extension, which are tried earlier.
        for (std::string_view prefix : language.prefixes)
            EXPECT_EQ(id_for_file(std::string(prefix) + "local"), language.id) << prefix;
        for (std::string_view program : language.interpreters) {
            SCOPED_TRACE(std::string(program));
            const LanguageDef* first =
                first_with([&](const LanguageDef& l) { return l.interpreters.contains(program); });
            // Covers a direct path and the env form, where the program comes after an option and
            // is followed by an argument of its own.
            EXPECT_EQ(id_for_file("script", "#!/usr/bin/" + std::string(program)), first->id);
            EXPECT_EQ(id_for_file("script", "#!/usr/bin/env -S " + std::string(program) + " -x"),
                      first->id);
        }
    }
}

TEST(LanguageTable, FileNameCases)
{
    // The rows fix the order of the steps. "x.py" stays python under a bash line because the name
    // is tried before the interpreter, yet a mode line turns "x.h" from c into cpp. Only the last
    // extension counts, so "x.ts.bak" is text, while "server.log.3" is still seen as a rotated
    // log.
    const struct {
        std::string_view name;
        std::string_view first_line;
        std::string_view id;
    } cases[] = {
        {"Makefile", "", "makefile"},
        {"Makefile.am", "", "makefile"},
        {"GNUmakefile", "", "makefile"},
        {"Cargo.lock", "", "toml"},
        {"x.TS", "", "typescript"},
        {"x.ts.bak", "", "text"},
        {"server.log.3", "", "log"},
        {"server.LOG.2024-01-02", "", "log"},
        {"server.txt.3", "", "text"},
        {".bashrc", "", "shell"},
        {".gitignore", "", "ignore"},
        {"main.cj", "", "cangjie"},
        {"Dockerfile.dev", "", "dockerfile"},
        {"dockerfile", "", "dockerfile"},
        {"README", "", "text"},
        {".env.local", "", "dotenv"},
        {"run", "#!/usr/bin/env -S python3 -u", "python"},
        {"run", "#!/usr/bin/python3.12", "python"},
        {"run", "#!/bin/bash", "shell"},
        {"run", "#!/usr/bin/env node", "javascript"},
        {"run", "#!/usr/bin/env", "text"},
        {"run", "#!/usr/bin/env -S", "text"},
        {"run", "# not an interpreter line", "text"},
        {"x.py", "#!/bin/bash", "python"},
        // A mode line declares the language, which settles a header shared by C and C++.
        {"x.h", "", "c"},
        {"x.h", "// -*- C++ -*-", "cpp"},
        {"x.h", "/* -*- mode: c++; indent-tabs-mode: nil -*- */", "cpp"},
        {"run", "# -*- mode: sh -*-", "shell"},
        {"x.py", "# -*- coding: utf-8 -*-", "python"},
        {"x.h", "// -*- no-such-mode -*-", "c"},
        {"x.h", "// -*- C++ without a close", "c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::string(c.first_line));
        EXPECT_EQ(id_for_file(c.name, c.first_line), c.id);
    }
}

TEST(LanguageTable, FenceInfoStrings)
{
    // The name is matched without regard to case and ends at a blank or comma: "cj,linenums" is
    // looked up as "cj". Braces and a leading dot are dropped, so "{.rust}" gives rust.
    const struct {
        std::string_view info;
        std::string_view id;
    } cases[] = {
        {"TypeScript", "typescript"},
        {"golang", "go"},
        {"py", "python"},
        {"{.rust}", "rust"},
        {"C++", "cpp"},
        {"c#", "csharp"},
        {"  js title=\"a\"", "javascript"},
        {"console", "shell"},
        {"OCTAVE", "matlab"},
        {"cj,linenums", "cangjie"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.info));
        const LanguageDef* found = syntax_language_for_fence(c.info);
        // Stops the test here on a miss, since the next line dereferences the pointer.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->id, c.id);
    }
    // A fence that names nothing known gives null, unlike a file name, which falls back to plain
    // text.
    EXPECT_EQ(syntax_language_for_fence("nothing-known"), nullptr);
    EXPECT_EQ(syntax_language_for_fence(" {} "), nullptr);
}

TEST(LanguageTable, AssociationsComeAfterTheBuiltIns)
{
    // "bak" is free for the user to assign, while "py" belongs to a built-in record, so its
    // association must have no effect.
    syntax_set_extension_associations({{"bak", syntax_builtin_language_by_id("ini")},
                                       {"py", syntax_builtin_language_by_id("c")}});
    EXPECT_EQ(id_for_file("x.ts.bak"), "ini");
    EXPECT_EQ(id_for_file("x.py"), "python");
    // The key is the last extension in lower case. A name whose only dot comes first, or one that
    // ends in a dot, has no extension to use.
    EXPECT_EQ(syntax_association_key("x.ts.BAK"), "bak");
    EXPECT_EQ(syntax_association_key("x.py"), std::nullopt);
    EXPECT_EQ(syntax_association_key(".hidden"), std::nullopt);
    EXPECT_EQ(syntax_association_key("trailing."), std::nullopt);
    EXPECT_EQ(syntax_language_for_fence("bak")->id, "ini");
    // Restores the empty map; other tests expect "x.ts.bak" to be plain text.
    syntax_set_extension_associations({});
    EXPECT_EQ(id_for_file("x.ts.bak"), "text");
}

TEST(LanguageTable, RelatedGroupsDefaultNamesAndTokenizers)
{
    // Groups may overlap, so the relation does not carry over: html is related to both css and
    // typescript, but those two are not related to each other.
    EXPECT_TRUE(syntax_languages_related("html", "css"));
    EXPECT_TRUE(syntax_languages_related("html", "typescript"));
    EXPECT_FALSE(syntax_languages_related("css", "typescript"));
    EXPECT_TRUE(syntax_languages_related("rust", "rust"));

    EXPECT_EQ(syntax_default_file_name(*syntax_builtin_language_by_id("makefile"), "build"),
              "build.mk");
    // This record yields its exact file name, so the base name "x" is ignored. Plain text has
    // neither an extension nor a file name to offer.
    EXPECT_EQ(syntax_default_file_name(*syntax_builtin_language_by_id("ignore"), "x"),
              ".gitignore");
    EXPECT_EQ(syntax_default_file_name(plain_text_language(), "x"), std::nullopt);

    // Cangjie has a tokenizer although the engine lookup below returns null for it, because the
    // definition registry highlights it.
    EXPECT_TRUE(syntax_language_has_tokenizer(*syntax_builtin_language_by_id("cangjie")));
    EXPECT_TRUE(syntax_language_has_tokenizer(*syntax_builtin_language_by_id("rust")));
    EXPECT_FALSE(syntax_language_has_tokenizer(plain_text_language()));
    const welk::hl::CompiledLanguage* c =
        syntax_language_tokenizer(*syntax_builtin_language_by_id("c"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name(), "c");
    EXPECT_EQ(syntax_language_tokenizer(*syntax_builtin_language_by_id("cangjie")), nullptr);
    EXPECT_EQ(syntax_language_tokenizer(plain_text_language()), nullptr);
    // Ids are matched exactly, including case, unlike names and fences.
    EXPECT_EQ(syntax_builtin_language_by_id("Rust"), nullptr);
    EXPECT_EQ(syntax_builtin_language_by_id("text"), &plain_text_language());
}

TEST(LanguageTable, EditLanguageCarriesTheEditingData)
{
    const core::EditLanguage batch = edit_language(*syntax_builtin_language_by_id("batch"));
    // Both the order and the trailing blanks must survive the split at "|".
    EXPECT_EQ(batch.line_comments,
              (std::vector<std::string>{"::", "REM ", "rem ", "Rem ", "@REM ", "@rem "}));
    const core::EditLanguage liquid = edit_language(*syntax_builtin_language_by_id("liquid"));
    ASSERT_EQ(liquid.block_comments.size(), 2u);
    EXPECT_EQ(liquid.block_comments[0].first, "{% comment %}");
    EXPECT_TRUE(liquid.markup);
    const core::EditLanguage go = edit_language(*syntax_builtin_language_by_id("go"));
    EXPECT_EQ(go.indent_unit, "\t");
    EXPECT_TRUE(go.backtick_strings);
    EXPECT_EQ(edit_language(*syntax_builtin_language_by_id("markdown")).surround,
              (std::vector<char32_t>{'*', '_', '~', '$'}));
}

// Positions count code points, and `at` may equal the line length, which means the end of the
// line.
std::optional<WordRange> range_in(std::string_view id, std::u32string_view line, std::size_t at)
{
    return lang_word_range_at(*syntax_builtin_language_by_id(id),
                              std::span<const char32_t>(line.data(), line.size()), at);
}

TEST(WordClass, WordRanges)
{
    // Ranges are half-open: "valid?" covers 2 to 7, giving {2, 8}. Position 8 just after the
    // suffix finds nothing, whereas python's "abc" is still found from position 3, right behind
    // its last letter.
    EXPECT_EQ(range_in("ruby", U"x.valid?(", 4), (WordRange{2, 8}));
    EXPECT_EQ(range_in("ruby", U"x.valid?(", 8), std::nullopt);
    EXPECT_EQ(range_in("ruby", U"@@count = 1", 3), (WordRange{0, 7}));
    EXPECT_EQ(range_in("css", U"  --main-color: red", 5), (WordRange{2, 14}));
    EXPECT_EQ(range_in("python", U"abc def", 3), (WordRange{0, 3}));
    EXPECT_EQ(range_in("python", U"a  b", 2), std::nullopt);
    // A digit may continue a word but not start one.
    EXPECT_EQ(range_in("python", U"3abc", 1), std::nullopt);
    EXPECT_EQ(range_in("python", U"abc3", 4), (WordRange{0, 4}));
    // The five letters count as five positions whatever their UTF-8 length, so the range is {4,
    // 9}.
    EXPECT_EQ(range_in("python", U"x = ñandú", 5), (WordRange{4, 9}));
    EXPECT_EQ(range_in("python", U"变量名 = 1", 0), (WordRange{0, 3}));
    EXPECT_EQ(range_in("python", U"", 0), std::nullopt);
}

TEST(WordClass, WholeWords)
{
    const LanguageDef& ruby = *syntax_builtin_language_by_id("ruby");
    EXPECT_TRUE(lang_is_word(ruby, U"valid?"));
    // One suffix character at most is accepted, and sigils or a suffix without a name do not make
    // a word.
    EXPECT_FALSE(lang_is_word(ruby, U"valid??"));
    EXPECT_FALSE(lang_is_word(ruby, U"@@"));
    EXPECT_FALSE(lang_is_word(ruby, U"?"));
    EXPECT_TRUE(lang_is_word(ruby, U"$stdout"));
    const LanguageDef& clojure = *syntax_builtin_language_by_id("clojure");
    EXPECT_TRUE(lang_is_word(clojure, U"->thread"));
    EXPECT_TRUE(lang_is_word_char(plain_text_language(), U'²'));
    EXPECT_FALSE(lang_is_word_char(plain_text_language(), U'-'));
}

} // namespace
} // namespace quorv::syntax
