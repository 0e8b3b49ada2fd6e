/*
 * Takes documents through loading, editing, undo, closing and reopening, then through split panes
 * that share one document. A load runs in fixed steps: opening a path leaves a pending document, a
 * request is built from it and run, and the result is applied to the set, which fills in the text
 * or marks the document as unsupported. The pane tests switch one document between panes and check
 * that its selection and cursors are swapped with it, and that an edit made in one pane also
 * shifts the caret kept for the other. No window is needed, since all state lives in the
 * DocumentSet or the Document.
 */
#include "quorv-editor/panes/document_set.h"

#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/multi_cursor.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/document/preview_kind.h"
#include "quorv-editor/editing/edit_guard.h"
#include "quorv-editor/load/load_result.h"
#include "quorv-editor/panes/panes.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// Reads from character 0 up to the length counted in characters, so the same comparison serves
// small texts and those above the size limit.
std::string whole_text(const core::Document& doc)
{
    return core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
}

// Reduces a failure to its id so that tests compare stable names; no failure stays an empty
// optional, which never equals an id.
std::optional<std::string> reason_id(const std::optional<Failure>& failure)
{
    if (!failure)
        return std::nullopt;
    return failure->id();
}

// Builds an entry with a single edit at a character index and only reads the document; the caller
// applies the entry. With an empty removed string, as in the calls here, the edit is a pure
// insertion.
core::HistoryEntry replace_entry(const core::Document& doc, std::uint64_t at, std::string removed,
                                 std::string inserted)
{
    core::HistoryEntry entry;
    entry.before_primary = doc.selection;
    entry.edits.push_back({std::move(removed), std::move(inserted), CharIndex(at)});
    // The later selection is derived from the edit list, so the edit has to be in the entry before
    // this line.
    entry.after_primary = core::rebase_selection_over_edits(doc.selection, entry.edits);
    return entry;
}

TEST(DocumentSet, OpenLoadApplyAndEditOnBothTextForms)
{
    quorv::testing::TempDir dir;
    std::string big = "first line\n";
    // The loop ends only when the size is above the limit, which it then passes by no more than
    // one line.
    while (big.size() <= rope_size_limit)
        big += "a line of text that repeats until the file is large\n";
    struct Case {
        const char* name;
        std::string content;
        bool large;
    };
    const Case cases[] = {{"small.txt", "one\ntwo\n", false}, {"big.txt", big, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.content).string();
        DocumentSet set;
        const std::size_t index = docs_open_path(set, path);
        // Opening a path reads no text into the document yet, so edits are refused as pending
        // until a result has been applied.
        EXPECT_EQ(reason_id(doc_read_only_reason(set.docs[index])), "editor-readonly-pending");
        std::optional<DocLoadRequest> request = doc_load_request(set.docs, index);
        ASSERT_TRUE(request);
        const auto [applied, at] =
            docs_apply_load_result(set, doc_load_request_run(*request, LoadEnvironment{}));
        ASSERT_TRUE(applied);
        // The reference is taken after the result was applied, at the index that call returned.
        Document& doc = set.docs[at];
        EXPECT_EQ(doc.text.is_large(), c.large);
        EXPECT_FALSE(doc.read_only);
        EXPECT_FALSE(doc_is_modified(doc));
        EXPECT_GE(doc.version, 1U);

        auto tracker = std::make_shared<core::PositionTracker>();
        tracker->position = 4;
        doc.position_trackers.push_back(tracker);
        doc.bookmarks = {1};
        core::doc_apply_transaction(doc, replace_entry(doc, 0, "", "new\n"), core::ForceMerge::No);
        // Eight characters cover the inserted line and the first four of the old text, which shows
        // the join without comparing the whole large file.
        EXPECT_EQ(whole_text(doc).substr(0, 8), "new\n" + c.content.substr(0, 4));
        EXPECT_EQ(tracker->position.load(), 8U);
        EXPECT_EQ(doc.bookmarks, std::vector<std::uint64_t>{2});
        EXPECT_TRUE(doc_is_modified(doc));
        // Undoing the only edit leads back to the loaded state, so the document must count as
        // unmodified again.
        ASSERT_TRUE(core::doc_undo(doc));
        EXPECT_EQ(whole_text(doc).size(), c.content.size());
        EXPECT_FALSE(doc_is_modified(doc));

        // A second result for the same document no longer applies.
        EXPECT_FALSE(docs_apply_load_result(set, doc_load_request_run(*request, {})).first);
    }
}

// The same missing path ends in two ways. A document that was merely added becomes an unreadable
// placeholder, while one opened directly becomes an empty, editable file.
TEST(DocumentSet, MissingFileOpensEmptyOnlyWhenAllowed)
{
    quorv::testing::TempDir dir;
    const std::string path = (dir.path() / "new.txt").string();
    DocumentSet set;
    const std::size_t added = docs_find_or_add(set, path);
    auto request = doc_load_request(set.docs, added);
    ASSERT_TRUE(request);
    DocLoadResult result = doc_load_request_run(*request, {});
    result.editorconfig.end_of_line = core::LineEnding::CrLf;
    ASSERT_TRUE(docs_apply_load_result(set, std::move(result)).first);
    EXPECT_EQ(set.docs[added].unsupported->tag, UnsupportedTag::Unreadable);
    EXPECT_EQ(reason_id(doc_read_only_reason(set.docs[added])), "editor-readonly-unsupported");

    // Opening it directly retries and allows a missing file.
    const std::size_t opened = docs_open_path(set, path);
    // The retry replaces the placeholder where it stands, so the index from the first call remains
    // valid.
    EXPECT_EQ(opened, added);
    request = doc_load_request(set.docs, opened);
    ASSERT_TRUE(request && request->allow_missing);
    result = doc_load_request_run(*request, {});
    // Set by hand between running and applying, so the line ending expected below can be traced to
    // the editorconfig values: the missing file has no line breaks to detect one from.
    result.editorconfig.end_of_line = core::LineEnding::CrLf;
    ASSERT_TRUE(docs_apply_load_result(set, std::move(result)).first);
    const Document& doc = set.docs[opened];
    EXPECT_FALSE(doc.read_only);
    EXPECT_FALSE(doc_is_modified(doc));
    EXPECT_EQ(doc.line_ending, core::LineEnding::CrLf);
    EXPECT_EQ(doc.path, path);
}

// No flag is cleared along the way, so every expectation also shows that the newest reason
// outranks all those set before it.
TEST(DocumentSet, ReadOnlyReasonsComeInOrder)
{
    Document doc = doc_new(1, core::Rope("text"));
    EXPECT_FALSE(doc_read_only_message(doc));
    doc.window_read_only = true;
    EXPECT_EQ(reason_id(doc_read_only_message(doc)), "editor-readonly-all");
    doc.locked = true;
    EXPECT_EQ(reason_id(doc_read_only_message(doc)), "editor-readonly-locked");
    doc.read_only = true;
    EXPECT_EQ(reason_id(doc_read_only_message(doc)), "editor-readonly-not-utf8");
    // Each step adds the next more important reason.
    doc.encoding = search::TextEncoding::of(search::TextEncodingKind::Binary);
    EXPECT_EQ(reason_id(doc_read_only_reason(doc)), "editor-readonly-binary");
    doc.hex_view = std::make_unique<HexView>();
    EXPECT_EQ(reason_id(doc_read_only_reason(doc)), "editor-readonly-hex");
    doc.special_title = "Output";
    EXPECT_EQ(reason_id(doc_read_only_reason(doc)), "editor-readonly-tab");
    doc.previewing = true;
    EXPECT_EQ(reason_id(doc_read_only_reason(doc)), "editor-readonly-previewing");
    doc.unsupported = UnsupportedKind{};
    EXPECT_EQ(reason_id(doc_read_only_reason(doc)), "editor-readonly-unsupported");
    doc.load_pending = true;
    EXPECT_EQ(reason_id(doc_read_only_reason(doc)), "editor-readonly-pending");

    // Caret motions pass the guard even so; typing does not.
    EXPECT_FALSE(doc_edit_guard(doc, core::EditorAction::of(core::ActionKind::Left)));
    EXPECT_EQ(reason_id(doc_edit_guard(doc, core::EditorAction::insert("x"))),
              "editor-readonly-pending");
}

// The text mixes all three kinds of line break. Converting them must make one undo entry, and
// undoing it must bring back each break as it was, not one common kind. The conversion returns a
// failure when it is refused, so a false result means that it was accepted.
TEST(DocumentSet, LineEndingConversionUndoesInOneStep)
{
    Document doc = doc_new(1, core::Rope("a\r\nb\nc\rd"));
    ASSERT_FALSE(doc_set_line_ending(doc, core::LineEnding::Lf));
    EXPECT_EQ(whole_text(doc), "a\nb\nc\nd");
    EXPECT_EQ(doc.history.undo.size(), 1U);
    EXPECT_EQ(doc.line_ending, core::LineEnding::Lf);
    ASSERT_TRUE(core::doc_undo(doc));
    EXPECT_EQ(whole_text(doc), "a\r\nb\nc\rd");

    ASSERT_FALSE(doc_set_line_ending(doc, core::LineEnding::CrLf));
    EXPECT_EQ(whole_text(doc), "a\r\nb\r\nc\r\nd");
    // Converting to the ending that the text already has must leave the history alone, or undo
    // would gain a step that changes nothing.
    const std::size_t entries = doc.history.undo.size();
    ASSERT_FALSE(doc_set_line_ending(doc, core::LineEnding::CrLf));
    EXPECT_EQ(doc.history.undo.size(), entries);

    doc.locked = true;
    EXPECT_EQ(reason_id(doc_set_line_ending(doc, core::LineEnding::Cr)), "editor-readonly-locked");
}

TEST(DocumentSet, TabsInsertMoveAndCloseKeepTheActiveDocument)
{
    DocumentSet set;
    for (int k = 0; k < 3; ++k)
        docs_insert_open(set, doc_new(++set.next_id, core::Rope()));
    // The active tab is an index, so it has to be adjusted whenever tabs shift. The new tab lands
    // at 3, behind the active one, and 1 stays right.
    set.active = 1;
    EXPECT_EQ(docs_insert_open(set, doc_new(++set.next_id, core::Rope())), 3U);
    EXPECT_EQ(set.active, 1U);
    // Moving the last tab to the front pushes the others back by one, so the active document goes
    // from 1 to 2.
    docs_move_open(set, 3, 0);
    EXPECT_EQ(set.active, 2U);
    // Closing the active last tab leaves indexes 0 to 2, and the active index falls back to 2.
    set.active = 3;
    EXPECT_TRUE(docs_close_open(set, 3));
    EXPECT_EQ(set.active, 2U);
    EXPECT_EQ(set.open_count, 3U);
}

TEST(DocumentSet, BookmarksOfAClosedFileComeBackWithinTheText)
{
    quorv::testing::TempDir dir;
    const std::string path = dir.write("ten.txt", "0\n1\n2\n3\n4\n5\n6\n7\n8\n9").string();
    DocumentSet set;
    docs_load_now(set, docs_open_path(set, path), {});
    // The file has ten lines, 0 to 9. Closing remembers both bookmarks, but after reopening only 3
    // fits the text and 50 is dropped.
    set.docs[0].bookmarks = {3, 50};
    ASSERT_TRUE(docs_close_open(set, 0));
    docs_load_now(set, docs_open_path(set, path), {});
    EXPECT_EQ(set.docs[0].bookmarks, std::vector<std::uint64_t>{3});
}

// Both panes show the same document, whose selection field holds the caret of the current pane
// only; the other pane's caret is kept aside and swapped in by pane_switch_to.
TEST(Panes, SplitKeepsAPerPaneCaret)
{
    DocumentSet set;
    docs_insert_open(set, doc_new(++set.next_id, core::Rope("hello world")));
    set.active = 0;
    set.docs[0].selection = core::SelRange::caret(CharIndex(6));
    const auto [found, pane] = pane_split_with_document(set, 0, false, 1, set.current_pane);
    ASSERT_TRUE(found);
    EXPECT_EQ(set.current_pane, pane);
    EXPECT_EQ(set.docs[0].selection, core::SelRange::caret(CharIndex(6)));
    // Three characters inserted at 0 must also move the first pane's stored caret, from 6 to 9.
    // The caret set next belongs to the new pane and must not overwrite it.
    core::doc_apply_change(set.docs[0], CharIndex(0), CharIndex(0), ">> ");
    set.docs[0].selection = core::SelRange::caret(CharIndex(1));
    ASSERT_TRUE(pane_switch_to(set, 0));
    EXPECT_EQ(set.docs[0].selection, core::SelRange::caret(CharIndex(9)));
    ASSERT_TRUE(pane_switch_to(set, pane));
    EXPECT_EQ(set.docs[0].selection, core::SelRange::caret(CharIndex(1)));
}

TEST(Panes, SecondaryCursorsTravelWithTheirPane)
{
    DocumentSet set;
    docs_insert_open(set, doc_new(++set.next_id, core::Rope("one two three")));
    set.active = 0;
    // The last argument picks the primary by its place in the list, here the caret at 4; the caret
    // at 0 becomes the extra one.
    core::cursors_set_from_positions(
        set.docs[0], {core::SelRange::caret(CharIndex(0)), core::SelRange::caret(CharIndex(4))}, 1);
    const auto [found, pane] = pane_split_with_document(set, 0, false, 1, set.current_pane);
    ASSERT_TRUE(found);
    // The new pane starts from the primary alone and makes a set of its own.
    EXPECT_TRUE(core::cursors_extra(set.docs[0]).empty());
    core::cursors_set_from_positions(
        set.docs[0], {core::SelRange::caret(CharIndex(8)), core::SelRange::caret(CharIndex(13))},
        0);
    ASSERT_TRUE(pane_switch_to(set, 0));
    // Back in the first pane the set is live again: an action reaches both cursors.
    ASSERT_EQ(core::cursors_extra(set.docs[0]).size(), 1u);
    // Typing at 0 and 4 inserts two characters before the other pane's primary at 8, so that one
    // is found at 10 after the switch.
    core::cursors_apply_motion(set.docs[0], core::EditorAction::insert("#"), 10, 4, {});
    EXPECT_EQ(whole_text(set.docs[0]), "#one #two three");
    // The edit moved the parked view's primary and dropped its secondary cursors.
    ASSERT_TRUE(pane_switch_to(set, pane));
    EXPECT_EQ(set.docs[0].selection, core::SelRange::caret(CharIndex(10)));
    EXPECT_TRUE(set.docs[0].cursor_state.stored_extra().empty());
}

TEST(DocumentSet, PropertiesLanguageSwitchesUnicodeEscapes)
{
    const std::string escaped = "name=caf\\u00E9\r\n";
    // Each call gives a fresh, unmodified document with a path and no chosen encoding, the
    // starting point that the cases below each spoil in one respect. The disk time is an arbitrary
    // value that only has to survive the language switch.
    auto make = [&] {
        Document doc = doc_new(1, core::Rope(escaped));
        doc.path = "/work/messages.txt";
        doc.disk_mtime = backend::FileTime{1234, 5};
        doc.disk_size = escaped.size();
        doc.line_ending = core::LineEnding::CrLf;
        return doc;
    };
    core::EditLanguage properties;
    properties.id = "properties";

    // An unmodified file shows its escapes decoded, and encodes them again when the language
    // stops being "properties"; the disk state and line ending stay.
    Document doc = make();
    doc_set_language(doc, properties);
    EXPECT_EQ(whole_text(doc), "name=caf\u00e9\r\n");
    EXPECT_EQ(doc.encoding.kind, search::TextEncodingKind::UnicodeEscapes);
    EXPECT_TRUE(doc.escape_record);
    EXPECT_EQ(doc.disk_mtime, (backend::FileTime{1234, 5}));
    EXPECT_EQ(doc.line_ending, core::LineEnding::CrLf);
    EXPECT_FALSE(doc_is_modified(doc));
    // An empty language is enough to leave properties; the text must match the file's own spelling
    // again, capital E in the escape included.
    doc_set_language(doc, core::EditLanguage{});
    EXPECT_EQ(whole_text(doc), escaped);
    EXPECT_EQ(doc.encoding.kind, search::TextEncodingKind::Utf8);
    EXPECT_FALSE(doc.escape_record);

    struct Case {
        const char* name;
        void (*setup)(Document&);
    };
    // Each setup breaks one condition for decoding: unsaved edits, no file path, or an encoding
    // picked explicitly. Any one of them must keep the text and encoding as they are.
    const Case unchanged[] = {
        {"modified",
         [](Document& d) {
             core::doc_apply_transaction(d, replace_entry(d, 0, "", "#"), core::ForceMerge::No);
         }},
        {"no path",
         [](Document& d) {
             d.path.reset();
         }},
        {"chosen encoding",
         [](Document& d) {
             d.chosen_encoding = search::TextEncoding::utf8();
         }},
    };
    for (const Case& c : unchanged) {
        SCOPED_TRACE(c.name);
        Document kept = make();
        c.setup(kept);
        // Taken after the setup, so the inserted character of the modified case is part of the
        // expected text.
        const std::string before = whole_text(kept);
        doc_set_language(kept, properties);
        EXPECT_EQ(whole_text(kept), before);
        EXPECT_EQ(kept.encoding.kind, search::TextEncodingKind::Utf8);
    }
}

// The preview itself blocks editing, and switching to source mode lifts that. The second file name
// shows that the extension is matched regardless of case.
TEST(PreviewKind, SvgPreviewIsReadOnlyUntilSourceMode)
{
    Document doc = doc_new(1, core::Rope("<svg/>"));
    doc_detect_language(doc, "icon.svg");
    ASSERT_TRUE(doc_set_view_mode(doc, ViewMode::Preview));
    EXPECT_EQ(reason_id(doc_read_only_reason(doc)), "editor-readonly-previewing");
    EXPECT_EQ(doc_preview_mode(doc), ViewMode::Preview);
    ASSERT_TRUE(doc_set_view_mode(doc, ViewMode::Source));
    EXPECT_FALSE(doc.read_only);
    doc_detect_language(doc, "notes.Markdown");
    EXPECT_EQ(doc_preview_kind(doc), PreviewKind::Markdown);
}

} // namespace
} // namespace quorv::editor
