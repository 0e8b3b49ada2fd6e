/*
 * Checks the choice of embedded language mostly from the outside, by toggling comments on marked
 * text and comparing the resulting text and selection. A fake highlighter supplies the cached line
 * states and records the buffer it is asked to scan, so a test can see which source was consulted.
 * The last test instead reads the line token straight from the transform context.
 */
#include "quorv-core/editing/operation_language.h"

#include "quorv-core/editing/operation.h"
#include "quorv-core/testing/annotated.h"

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

using testing::AnnotatedText;
using testing::format_annotated;
using testing::parse_annotated;

EditLanguage language(std::string id, std::vector<std::string> line,
                      std::vector<std::pair<std::string, std::string>> block)
{
    EditLanguage out;
    out.id = std::move(id);
    out.line_comments = std::move(line);
    out.block_comments = std::move(block);
    return out;
}

EditLanguage html()
{
    return language("html", {}, {{"<!--", "-->"}});
}

// A highlighter that knows embedded languages from a table of cached line states, and from a
// fresh scan finds the info string of the last fence before the offset.
class FakeEmbedded final
    : public DocumentHighlighter
    , public EmbeddedLanguages {
public:
    std::map<std::uint64_t, EditLanguage> cached;
    bool current = true;
    // Mutable because the scan is a const method but has to leave its input behind for the test.
    mutable std::string scanned_buffer;

    bool has_cache() const override { return true; }
    void invalidate_from_line(LineIndex, LineIndex, std::optional<HighlightSpan>) override {}
    std::optional<bool> quote_closes_string(const DocText&, CharIndex, char32_t) const override
    {
        return std::nullopt;
    }
    bool cache_current() const override { return current; }
    std::optional<EditLanguage> cached_language_at_line(LineIndex line) const override
    {
        const auto it = cached.find(line.value());
        return it == cached.end() ? std::nullopt : std::optional<EditLanguage>(it->second);
    }
    std::optional<EditLanguage> scanned_language_at(std::string_view buffer,
                                                    std::size_t offset) const override
    {
        scanned_buffer = std::string(buffer);
        // The search stops at the offset, so a fence on the target line itself is not seen. For a
        // buffer starting with a python fence and an offset of 10, the fence is at 0 and the
        // newline at 9, giving 9 - 0 - 3 = 6 characters of info string.
        const std::size_t fence = buffer.substr(0, offset).rfind("```");
        if (fence == std::string_view::npos)
            return std::nullopt;
        const std::string_view info =
            buffer.substr(fence + 3, buffer.find('\n', fence) - fence - 3);
        return builtin_language(info);
    }
    std::optional<EditLanguage> builtin_language(std::string_view id) const override
    {
        if (id == "typescript")
            return language("typescript", {"//"}, {{"/*", "*/"}});
        if (id == "python")
            return language("python", {"#"}, {});
        return std::nullopt;
    }
};

struct Outcome {
    std::string text;
    std::string scanned;
};

// Runs one toggle from marked text to marked text. The operation returns an entry and leaves the
// document as it was, so the edits are replayed on a second document built from the same plain
// text. A null fake stands for a document without a highlighter.
Outcome toggle(const std::string& marked, EditLanguage doc_language,
               std::unique_ptr<FakeEmbedded> fake)
{
    const AnnotatedText parsed = parse_annotated(marked);
    Document doc = doc_new(DocText(Rope(parsed.text)));
    doc.language = std::move(doc_language);
    // Ownership moves into the document on the next line, and this pointer stays usable because
    // the document lives until the function returns.
    FakeEmbedded* seen = fake.get();
    doc.highlighter = std::move(fake);
    const auto& range = parsed.ranges.at(parsed.primary);
    doc.selection = {CharIndex(range.anchor), CharIndex(range.head)};
    const std::optional<HistoryEntry> entry =
        edit_op_transform(doc, EditorAction::of(ActionKind::ToggleComment), 4, {});
    Outcome out;
    out.scanned = seen != nullptr ? seen->scanned_buffer : "";
    if (!entry) {
        out.text = "(none)";
        return out;
    }
    std::string text = parsed.text;
    Document applied = doc_new(DocText(Rope(text)));
    // Edits are replayed in order on the changing text, so each start has to count the effect of
    // the edits before it.
    for (const Edit& edit : entry->edits)
        text_replace(applied.text, edit.start, chars_of(edit.removed), edit.inserted);
    AnnotatedText result;
    result.text = text_slice_to_string(applied.text, CharIndex(0), text_len_chars(applied.text));
    // The selection after the operation becomes part of the output, so the expectations check
    // caret placement as well as text.
    result.ranges.push_back(
        {entry->after_primary.anchor.value(), entry->after_primary.head.value()});
    out.text = format_annotated(result);
    return out;
}

// Passes the expected text through the same parser and formatter as the result, so that a
// difference in how a selection is marked does not fail a comparison.
std::string normal(const std::string& marked)
{
    return format_annotated(parse_annotated(marked));
}

TEST(EffectiveLanguage, CachedStateChoosesTheEmbeddedSyntax)
{
    auto fake = std::make_unique<FakeEmbedded>();
    // Keys count lines from 0, so this state belongs to the line holding the caret, below the
    // opening tag.
    fake->cached[1] = language("css", {}, {{"/*", "*/"}});
    EXPECT_EQ(toggle("<style>\na {}#[|]#\n</style>", html(), std::move(fake)).text,
              normal("<style>\n/* a {} */#[|]#\n</style>"));

    // A stale cache, or a document language without embedded regions, keeps the own syntax.
    fake = std::make_unique<FakeEmbedded>();
    fake->cached[1] = language("css", {}, {{"/*", "*/"}});
    // The css entry is still in the table, but a cache that is not current ends the lookup before
    // the table is read.
    fake->current = false;
    EXPECT_EQ(toggle("<style>\na {}#[|]#", html(), std::move(fake)).text,
              normal("<style>\n<!-- a {} -->#[|]#"));
    fake = std::make_unique<FakeEmbedded>();
    fake->cached[1] = language("css", {}, {{"/*", "*/"}});
    EXPECT_EQ(toggle("x\nb#[|]#", language("c", {"//"}, {}), std::move(fake)).text,
              normal("x\n// b#[|]#"));
    EXPECT_EQ(toggle("x\nb#[|]#", html(), nullptr).text, normal("x\n<!-- b -->#[|]#"));
}

TEST(EffectiveLanguage, FreshScanReadsTheLinesUpToTheSelection)
{
    const EditLanguage markdown = language("markdown", {}, {{"<!--", "-->"}});
    Outcome out = toggle("```python\nx = 1#[|]#\n```", markdown, std::make_unique<FakeEmbedded>());
    EXPECT_EQ(out.text, normal("```python\n# x = 1#[|]#\n```"));
    // The buffer stops after the selected line, so the closing fence is absent, and a newline is
    // added after the last line as well.
    EXPECT_EQ(out.scanned, "```python\nx = 1\n");

    // A fence naming a language with no definition falls back to the document's syntax.
    out = toggle("```nosuch\nx#[|]#\n```", markdown, std::make_unique<FakeEmbedded>());
    EXPECT_EQ(out.text, normal("```nosuch\n<!-- x -->#[|]#\n```"));

    // Line 0 is never scanned; a too-long line is handed over empty.
    out = toggle("```python#[|]#", markdown, std::make_unique<FakeEmbedded>());
    EXPECT_EQ(out.scanned, "");
    // The first line is one byte over the limit of 40,008, so it leaves just its newline in the
    // buffer.
    out = toggle(std::string(40'009, 'y') + "\nz#[|]#", markdown, std::make_unique<FakeEmbedded>());
    EXPECT_EQ(out.scanned, "\nz\n");
}

TEST(EffectiveLanguage, FrontMatterNarrowsTheSelectionToItsLines)
{
    EditLanguage astro = html();
    // Both settings matter: the id has to be in the list of languages with embedded regions, and
    // the flag turns on the search for front matter.
    astro.id = "astro";
    astro.front_matter = true;
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"#[---\na\nb|]#\n---\n<p>", "#[---\n// a\n// b|]#\n---\n<p>"},
        {"#[---\na\nb\n---\n<p>|]#", "#[---\n// a\n// b\n---\n<p>|]#"},
        {"---\na#[|]#\n---", "---\n// a#[|]#\n---"},
        // Line 0 alone, or an empty front matter, changes nothing.
        {"--#[|]#-\na\n---", "(none)"},
        {"---\n---#[|]#\n<p>", "(none)"},
        // After the closing fence the ordinary detection runs.
        {"---\na\n---\n<p>#[|]#", "---\na\n---\n<!-- <p> -->#[|]#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The (none) marker is not annotated text, so it skips normalization. Wrapping it in a
        // string makes the test compare contents, not pointers.
        EXPECT_EQ(toggle(c.input, astro, std::make_unique<FakeEmbedded>()).text,
                  c.expected == std::string("(none)") ? "(none)" : normal(c.expected));
    }
}

TEST(TransformContext, LineTokensAreSpacedOnlyWhenShort)
{
    Document doc = doc_new(DocText(Rope("")));
    doc.language = language("mermaid", {"%%"}, {});
    EXPECT_EQ(transform_context(doc, 4).line_token, "%%");
    // The language is swapped on the same document between the two calls, so the token must be
    // derived anew from the current language.
    doc.language = language("python", {"#"}, {});
    EXPECT_EQ(transform_context(doc, 4).line_token, "# ");
}

} // namespace
} // namespace quorv::core
