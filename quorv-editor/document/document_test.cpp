/*
 * Drives doc_apply_change and checks that the positions, line lists, folds, pane views and wrap
 * rows of a document end up where a simple model says they should. The soak test makes the same
 * random edits to the document and to a char array, and works out the expected state from the
 * array's lines. The order inside a step matters: rules that need the old text run first, then the
 * array is edited, then the document, then both are compared. The second test covers CR LF pairing
 * with a table of small rope texts.
 */
#include "quorv-editor/document/document.h"

#include "quorv-core/editing/edit.h"
#include "quorv-core/editing/fold_refresh.h"
#include "quorv-core/text/byte_source.h"
#include "quorv-core/text/large_index.h"
#include "quorv-core/text/lines.h"
#include "quorv-editor/document/pane_views.h"
#include "quorv-editor/editing/vim_text.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Every position-bound structure of an editor document (trackers, language-server state, Vim
// positions, other panes' views, folds, bookmarks, long lines and wrap rows) checked against
// plain models over many random changes, and around CR LF pairs.
namespace quorv::core {
namespace {

using editor::doc_pane_views;
using editor::doc_vim_positions;
using editor::PaneViewState;
using editor::VimPositions;

enum class Form {
    Rope,
    Large,
};

DocText make_text(const std::string& text, Form form)
{
    if (form == Form::Rope)
        return DocText(Rope(text));
    Result<LargeText> large = large_index_file(std::make_shared<MemoryByteSource>(text));
    EXPECT_TRUE(large.ok());
    return DocText(std::move(large.value()));
}

std::vector<char32_t> decode(const std::string& text)
{
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < text.size();)
        out.push_back(utf8_next(text, pos));
    return out;
}

std::string encode(const std::vector<char32_t>& chars, std::size_t from, std::size_t to)
{
    std::string out;
    for (std::size_t k = from; k < to; ++k)
        utf8_push(out, chars[k]);
    return out;
}

// The text as a plain char array, with lines found the slow way: a rope breaks at LF, CR and
// CR LF, a large text at LF only.
struct Model {
    std::vector<char32_t> chars;
    Form form = Form::Rope;

    // (start, content end) of every line.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> lines() const
    {
        // Scans the chars once. "a\r\nb" gives (0, 1) and (3, 4) in both forms, as a CR before an
        // LF is left out of the content; "a\rb" gives (0, 1) and (2, 3) in a rope but the single
        // line (0, 3) in a large text.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
        std::uint64_t start = 0;
        for (std::size_t k = 0; k < chars.size(); ++k) {
            const char32_t c = chars[k];
            if (c == '\n') {
                const bool crlf = form == Form::Rope && k > start && chars[k - 1] == '\r';
                const bool large_cr = form == Form::Large && k > start && chars[k - 1] == '\r';
                out.emplace_back(start, crlf || large_cr ? k - 1 : k);
                start = k + 1;
            } else if (c == '\r' && form == Form::Rope &&
                       (k + 1 >= chars.size() || chars[k + 1] != '\n')) {
                // A CR followed by an LF is passed over here; the LF branch ends that line on the
                // next turn, so the pair counts as one break.
                out.emplace_back(start, k);
                start = k + 1;
            }
        }
        // The text after the last break is a line too, even when empty, so the list is never empty
        // and "a\n" has two lines.
        out.emplace_back(start, chars.size());
        return out;
    }

    // Takes the last line that starts at or before p. The first line starts at 0, so there is a
    // match for any p; an offset inside a line's break still belongs to that line, and the text's
    // end to the last line.
    std::uint64_t line_of(std::uint64_t p) const
    {
        const auto all = lines();
        std::uint64_t line = 0;
        for (std::size_t k = 0; k < all.size(); ++k) {
            if (all[k].first <= p)
                line = k;
        }
        return line;
    }
};

// A language-server stand-in: diagnostics follow the clamp rule, hints drop inside the removed
// text; it checks it sees the old text.
class RecordingLsp final : public PositionCarrier {
public:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> diagnostics;
    std::vector<std::uint64_t> hints;
    std::uint64_t expected_length = 0;
    // Latches: one call that sees a changed text leaves it false for good.
    bool saw_old_text = true;

    CarrierStage stage() const override { return CarrierStage::Positions; }
    CarrierNeeds needs(const Document&) const override { return CarrierNeeds::Carry; }
    void before_change(Document& doc, const CarriedChange& change) override
    {
        saw_old_text = saw_old_text && text_len_chars(doc.text).value() == expected_length;
        const std::uint64_t s = change.start;
        const std::uint64_t e = change.end;
        const std::int64_t d = static_cast<std::int64_t>(utf8_char_count(change.inserted)) -
                               static_cast<std::int64_t>(e - s);
        // With s = 4, e = 7 and one char inserted, 2 stays, 5 goes to 4 and 10 goes to 8. Casting
        // a negative d to unsigned wraps, and the addition wraps back to the right value.
        auto clamp = [&](std::uint64_t p) {
            return p < s ? p : p < e ? s : p + static_cast<std::uint64_t>(d);
        };
        for (auto& [a, b] : diagnostics) {
            a = clamp(a);
            b = clamp(b);
        }
        std::erase_if(hints, [&](std::uint64_t p) { return p >= s && p < e; });
        for (std::uint64_t& p : hints) {
            if (p >= e)
                p += static_cast<std::uint64_t>(d);
        }
    }
};

// With nothing removed s equals e, so a position right at the insertion point lands after the
// inserted text: p = 4, s = e = 4, d = 2 gives 6.
std::uint64_t clamp_rule(std::uint64_t p, std::uint64_t s, std::uint64_t e, std::int64_t d)
{
    return p < s ? p : p < e ? s : p + static_cast<std::uint64_t>(d);
}

class DocumentSoak : public ::testing::TestWithParam<Form> {};

// The expected bookmarks, long lines, folds and tracked positions are carried from step to step
// and not reread from the document, so a wrong answer in one step cannot become the starting point
// of the next.
TEST_P(DocumentSoak, RandomEditsKeepPositionsInStepWithAPlainModel)
{
    const Form form = GetParam();
    std::mt19937_64 random(20240611);
    std::string initial;
    const char* pieces[] = {"abc", "é", "中文", "😀", "\n", "\r\n", "\r", "  ", "x"};
    for (int k = 0; k < 400; ++k)
        initial += pieces[random() % std::size(pieces)];
    // A large text breaks only at LF; keep lone CRs out of it so lines stay comparable.
    if (form == Form::Large)
        std::erase(initial, '\r');

    Document doc = doc_new(make_text(initial, form));
    Model model{decode(initial), form};

    // tracked holds the expected position of the tracker at the same index. The test keeps its own
    // shared pointers, so it can still read the trackers once the document is gone.
    std::vector<std::shared_ptr<PositionTracker>> trackers;
    std::vector<std::uint64_t> tracked;
    for (int k = 0; k < 12; ++k) {
        auto tracker = std::make_shared<PositionTracker>();
        const std::uint64_t p = random() % (model.chars.size() + 1);
        tracker->position = p;
        tracked.push_back(p);
        doc.position_trackers.push_back(tracker);
        trackers.push_back(std::move(tracker));
    }
    auto lsp = std::make_unique<RecordingLsp>();
    // Taken before the unique_ptr is moved into the document, so the test can still set
    // expected_length and read saw_old_text.
    RecordingLsp* lsp_view = lsp.get();
    for (int k = 0; k < 20; ++k) {
        const std::uint64_t a = random() % (model.chars.size() + 1);
        lsp->diagnostics.emplace_back(a, a + (random() % 4));
        lsp->hints.push_back(random() % (model.chars.size() + 1));
    }
    doc.carriers.put(std::move(lsp));
    const std::size_t line_count = model.lines().size();
    std::vector<std::uint64_t> bookmarks;
    for (std::uint64_t line = 0; line < line_count; line += 7)
        bookmarks.push_back(line);
    doc.bookmarks = bookmarks;
    doc.long_lines.lines = {1, 5, 9};
    VimPositions& vim_state = doc_vim_positions(doc);
    std::vector<PaneViewState>& pane_views = doc_pane_views(doc);
    for (std::uint64_t k = 0; k < 10; ++k)
        vim_state.marks.emplace_back(U'a' + k, random() % (model.chars.size() + 1));
    PaneViewState view;
    view.pane = 2;
    view.selection = {CharIndex(5), CharIndex(40)};
    view.scroll_top = 30.0;
    pane_views.push_back(view);
    // Only the rope gets a wrap layout, built once over all lines. Later steps compare what the
    // edits made of it with a layout built afresh with the same settings.
    if (form == Form::Rope) {
        doc.fold_layout.wrap = WrapLayout{12, 4, std::nullopt, {}, {}};
        const std::uint64_t last_line = text_len_lines(doc.text) - 1;
        wrap_layout_update(*doc.fold_layout.wrap, doc.text, 0, last_line, last_line, doc.long_lines,
                           nullptr);
    }

    std::vector<std::uint64_t> long_lines = doc.long_lines.lines;
    // No fold tracker: the change itself must keep the folds right.
    std::vector<FoldEntry> folds;

    const char* inserts[] = {"", "a", "é", "中", "😀", "\n", "\r\n", "\r", "xy\nz", "\n\n"};
    for (int step = 0; step < 10000; ++step) {
        const auto all_lines = model.lines();
        // With more than three lines the header is at most the third line from the end, so a line
        // follows it. The fold hides one to three lines, clipped at the last line.
        if (step % 40 == 0 && folds.size() < 4 && all_lines.size() > 3) {
            // A new fold over a few lines, and a line filter that the next change clears.
            const std::uint64_t header = random() % (all_lines.size() - 2);
            const std::uint64_t last =
                std::min<std::uint64_t>(header + 1 + random() % 3, all_lines.size() - 1);
            const bool taken = std::any_of(folds.begin(), folds.end(), [&](const FoldEntry& f) {
                return f.header_line == header;
            });
            if (!taken) {
                folds.push_back({header, last, all_lines[header].second, all_lines[last].second});
                std::stable_sort(folds.begin(), folds.end(),
                                 [](const FoldEntry& a, const FoldEntry& b) {
                                     return a.header_line < b.header_line;
                                 });
            }
            // Handed over only at these steps; between them the document must keep its entries
            // right by itself.
            doc.fold_layout.entries = folds;
            doc.fold_layout.filter_ranges = {{0, 0}};
            fold_index_rebuild(doc.fold_layout);
        }
        const std::uint64_t length = model.chars.size();
        std::uint64_t s = random() % (length + 1);
        std::uint64_t r = std::min<std::uint64_t>(random() % 4, length - s);
        if (step % 17 == 0 && all_lines.size() > 2) {
            // A whole-line delete: from a line start to the next line's start.
            const std::size_t line = random() % (all_lines.size() - 1);
            // Picked among all lines but the last, which has no next line for the removal to end
            // at.
            s = all_lines[line].first;
            r = all_lines[line + 1].first - s;
        }
        std::string inserted;
        for (std::uint64_t k = random() % 3; k > 0; --k)
            inserted += inserts[random() % std::size(inserts)];
        if (length > 2500 && inserted.size() > 1)
            inserted.resize(1);
        if (form == Form::Large)
            std::erase(inserted, '\r');
        const std::uint64_t e = s + r;
        // Counted in chars, not bytes: "中" put in place of one char gives 0.
        const std::int64_t d =
            static_cast<std::int64_t>(utf8_char_count(inserted)) - static_cast<std::int64_t>(r);

        // The expected state, from the model before and after the change.
        const std::uint64_t first = model.line_of(s);
        // A removal just after a CR: when it takes the CR's LF the CR stays a break by itself
        // (the lines it drops start one char on), and when it leaves the CR before an LF they
        // pair and the line between them vanishes with its break (they end one char on).
        const bool after_cr =
            form == Form::Rope && r > 0 && inserted.empty() && s > 0 && model.chars[s - 1] == '\r';
        const std::uint64_t from = s + (after_cr && model.chars[s] == '\n' ? 1 : 0);
        const std::uint64_t to = e + (after_cr && e < length && model.chars[e] == '\n' ? 1 : 0);
        const std::uint64_t list_first = model.line_of(from);
        const std::uint64_t last = model.line_of(to);
        const bool line_start_s = all_lines[list_first].first == from;
        const bool line_start_e = all_lines[last].first == to;
        // Vim marks go with the same lines as the line lists.
        auto removes_line = [&](std::uint64_t p) {
            if (p < from || p >= to)
                return false;
            // A mark goes only with its whole line: the line's content must lie in the range and
            // the range must reach beyond it. Removing just the content leaves an empty line, and
            // the mark stays.
            const auto [a, b] = all_lines[model.line_of(p)];
            return from <= a && b <= to && (from < a || b < to);
        };
        // A position that lands between the CR and the LF of a pair the change makes moves to
        // the pair's start.
        const std::uint64_t n = utf8_char_count(inserted);
        const bool cr_before = form == Form::Rope && s > 0 && model.chars[s - 1] == '\r';
        const bool lf_after = form == Form::Rope && e < length && model.chars[e] == '\n';
        // The CR before the change now meets an LF, either the first inserted char or, with
        // nothing inserted, the char at e. Asking that something was removed or inserted keeps an
        // empty change inside an existing pair from counting.
        const bool made_at_start = cr_before && (r > 0 || n > 0) &&
                                   (inserted.empty() ? lf_after : inserted.front() == '\n');
        const bool made_at_end = lf_after && !inserted.empty() && inserted.back() == '\r';
        // In "y\rq\nz" with q replaced by LF, a, CR, position 2 clamps to 2 and 3 shifts to 5.
        // Both fall between a CR and its LF, so they step back to 1 and 4.
        auto carry = [&](std::uint64_t p) {
            const std::uint64_t q = clamp_rule(p, s, e, d);
            return (made_at_start && q == s) || (made_at_end && q == s + n) ? q - 1 : q;
        };
        // Between a CR and its LF no caret can sit; a mark that was not there before never
        // gets there.
        auto inside_pair = [&](std::uint64_t p) {
            // Reads the model as it stands at the call: the old text while the marks are
            // collected, the new one in the asserts after the change.
            return form == Form::Rope && p > 0 && p < model.chars.size() &&
                   model.chars[p - 1] == '\r' && model.chars[p] == '\n';
        };
        std::vector<char32_t> marks_off_pairs;
        std::vector<std::pair<char32_t, std::uint64_t>> marks;
        // Must run before the model is edited, since removes_line looks up old lines. Marks that
        // start off a pair are noted by letter, as only those are held to the rule afterwards.
        for (const auto& [c, p] : vim_state.marks) {
            if (!inside_pair(p))
                marks_off_pairs.push_back(c);
            if (!removes_line(p))
                marks.emplace_back(c, carry(p));
        }
        // A tracker in the removed range is lost for good, while a mark that stays is clamped to
        // s. gone is tested first so that it is never shifted like a position.
        for (std::uint64_t& p : tracked) {
            if (p != PositionTracker::gone && p >= s)
                p = p < e ? PositionTracker::gone : carry(p);
        }
        const std::vector<char32_t> ins = decode(inserted);
        model.chars.erase(model.chars.begin() + static_cast<std::ptrdiff_t>(s),
                          model.chars.begin() + static_cast<std::ptrdiff_t>(e));
        model.chars.insert(model.chars.begin() + static_cast<std::ptrdiff_t>(s), ins.begin(),
                           ins.end());
        // Measured, not derived from the inserted text, because pairing or parting a CR and an LF
        // changes the line count too.
        const std::int64_t w = static_cast<std::int64_t>(model.lines().size()) -
                               static_cast<std::int64_t>(all_lines.size());
        // The range runs from one line start to a later one. Lines list_first to last - 1 then
        // vanish and last lives on; otherwise the lines after list_first through last merge into
        // list_first.
        const bool whole = to > from && line_start_s && line_start_e;
        std::vector<std::uint64_t> expected_bookmarks;
        for (std::uint64_t line : bookmarks) {
            const bool gone = whole ? (line >= list_first && line + 1 <= last)
                                    : (line > list_first && line <= last);
            const std::uint64_t upper = whole ? (last == 0 ? 0 : last - 1) : last;
            if (gone)
                continue;
            const std::uint64_t moved =
                line > upper ? static_cast<std::uint64_t>(static_cast<std::int64_t>(line) + w)
                             : line;
            // The list ascends, so comparing with the last entry is enough to leave out a
            // duplicate.
            if (expected_bookmarks.empty() || expected_bookmarks.back() != moved)
                expected_bookmarks.push_back(moved);
        }
        bookmarks = expected_bookmarks;
        // Applies the bookmark rule to the long lines; it needs w, so it comes after the model's
        // edit.
        auto rebase_lines = [&](const std::vector<std::uint64_t>& lines) {
            std::vector<std::uint64_t> out;
            const std::uint64_t upper = whole ? (last == 0 ? 0 : last - 1) : last;
            for (const std::uint64_t line : lines) {
                const bool gone = whole ? (line >= list_first && line + 1 <= last)
                                        : (line > list_first && line <= last);
                if (gone)
                    continue;
                const std::uint64_t moved =
                    line > upper ? static_cast<std::uint64_t>(static_cast<std::int64_t>(line) + w)
                                 : line;
                if (out.empty() || out.back() != moved)
                    out.push_back(moved);
            }
            return out;
        };
        long_lines = rebase_lines(long_lines);
        // Folds: behind the change they move, a change inside the body stretches it, a change
        // after them leaves them, anything else (the header's text, the last end) drops them.
        const bool break_inserted = inserted.find_first_of("\r\n") != std::string::npos;
        std::vector<FoldEntry> expected_folds;
        for (FoldEntry f : folds) {
            auto shift = [](std::uint64_t v, std::int64_t by) {
                return static_cast<std::uint64_t>(static_cast<std::int64_t>(v) + by);
            };
            // A change that ends in or before the header's text shifts the whole fold. One that
            // ends exactly at header_end does so only without a break, since a break there would
            // put a new line between header and body.
            if (e < f.header_end || (e == f.header_end && !break_inserted)) {
                expected_folds.push_back({shift(f.header_line, w), shift(f.last_line, w),
                                          shift(f.header_end, d), shift(f.last_end, d)});
            } else if (f.header_end < s && e <= f.last_end) {
                // The header stays and the end moves with the change. If no hidden line is left,
                // last_line meets header_line and the fold is dropped.
                f.last_line = shift(f.last_line, w);
                f.last_end = shift(f.last_end, d);
                if (f.last_line > f.header_line)
                    expected_folds.push_back(f);
            } else if (s > f.last_end) {
                expected_folds.push_back(f);
            }
        }
        const auto lines_after = model.lines();
        for (FoldEntry& f : expected_folds) {
            f.header_end = lines_after[f.header_line].second;
            f.last_end = lines_after[f.last_line].second;
        }
        folds = expected_folds;
        // Copied now, since doc_apply_change updates the pane views in place.
        const double scroll_before = pane_views[0].scroll_top;
        const SelRange view_before = pane_views[0].selection;

        lsp_view->expected_length = length;
        doc_apply_change(doc, CharIndex(s), CharIndex(r), inserted);

        SCOPED_TRACE(::testing::Message() << "step " << step << " s=" << s << " r=" << r);
        for (std::size_t k = 0; k < trackers.size(); ++k)
            ASSERT_EQ(trackers[k]->position.load(), tracked[k]);
        ASSERT_EQ(doc.bookmarks, bookmarks);
        ASSERT_EQ(doc.long_lines.lines, long_lines);
        ASSERT_EQ(doc.fold_layout.entries, folds);
        ASSERT_TRUE(doc.fold_layout.filter_ranges.empty());
        // The last line of each fold must be hidden. A header may be hidden only when another fold
        // that starts above it covers it.
        for (const FoldEntry& f : folds) {
            ASSERT_TRUE(fold_line_hidden(doc.fold_layout, f.last_line));
            ASSERT_FALSE(fold_line_hidden(doc.fold_layout, f.header_line) &&
                         std::none_of(folds.begin(), folds.end(), [&](const FoldEntry& outer) {
                             return outer.header_line < f.header_line &&
                                    f.header_line <= outer.last_line;
                         }));
        }
        ASSERT_EQ(vim_state.marks, marks);
        for (const auto& [c, p] : marks) {
            if (std::find(marks_off_pairs.begin(), marks_off_pairs.end(), c) !=
                marks_off_pairs.end()) {
                ASSERT_FALSE(inside_pair(p)) << "mark " << static_cast<char>(c) << " at " << p;
            }
        }
        // carry uses only values fixed before the model's edit, so it still gives the right answer
        // here.
        ASSERT_EQ(pane_views[0].selection.anchor.value(), carry(view_before.anchor.value()));
        ASSERT_EQ(pane_views[0].selection.head.value(), carry(view_before.head.value()));
        const auto first_line = static_cast<double>(first);
        ASSERT_EQ(pane_views[0].scroll_top,
                  scroll_before > first_line
                      ? std::max(scroll_before + static_cast<double>(w), first_line)
                      : scroll_before);
        ASSERT_TRUE(lsp_view->saw_old_text);
        ASSERT_EQ(text_len_lines(doc.text), model.lines().size());
        ASSERT_EQ(text_len_chars(doc.text).value(), model.chars.size());
        if (step % 50 == 0 || step == 9999) {
            ASSERT_EQ(text_slice_to_string(doc.text, CharIndex(0), text_len_chars(doc.text)),
                      encode(model.chars, 0, model.chars.size()));
            if (doc.fold_layout.wrap) {
                WrapLayout fresh{12, 4, std::nullopt, {}, {}};
                const std::uint64_t last_line = text_len_lines(doc.text) - 1;
                wrap_layout_update(fresh, doc.text, 0, last_line, last_line, doc.long_lines,
                                   nullptr);
                ASSERT_EQ(doc.fold_layout.wrap->lines, fresh.lines);
            }
        }
    }
    // Dropping the document tells every live tracker that its text is gone.
    doc = Document();
    for (const auto& tracker : trackers)
        EXPECT_EQ(tracker->position.load(), PositionTracker::gone);
}

INSTANTIATE_TEST_SUITE_P(BothForms, DocumentSoak, ::testing::Values(Form::Rope, Form::Large));

// Each case plants the same offsets in five kinds of carrier, makes one change and compares the
// outcome with the numbers in the table.
TEST(DocumentChange, ChangesThatPairOrPartCrAndLfKeepLineEndsRight)
{
    // A rope counts CR LF as one break: a change that pairs a CR with an LF (or parts them)
    // moves a line end one char more or less than its own length. No fold tracker runs here.
    struct Case {
        const char* name;
        const char* text;
        // Header line, last line, then the offsets where the content of each ends. In "h\nx\ny\nz"
        // the fold {0, 2, 1, 5} runs from h to y, whose content ends at 5.
        FoldEntry fold;
        std::uint64_t start;
        std::uint64_t removed;
        const char* inserted;
        // Empty when the change must drop the fold, as when a removal from 3 to 4 runs past a
        // last_end of 3.
        std::optional<FoldEntry> expected;
        // Used for the long lines as well, which follow the same rule.
        std::vector<std::uint64_t> bookmarks;
        std::vector<std::uint64_t> expected_bookmarks;
        // Positions carried as Vim marks, pending positions, change-list entries, tracked
        // positions and pane-view selections.
        std::vector<std::uint64_t> positions;
        // The marks and pending positions left, in order (those on a vanished line go).
        std::vector<std::uint64_t> expected_marks;
        // Where each position goes when nothing drops it; a tracker inside the removed text
        // is gone instead.
        std::vector<std::uint64_t> expected_carried;
    };
    const Case cases[] = {
        // "h\nx\ny\nz": the fold hides x and y.
        {"a CR typed before the LF that ends the last line",
         "h\nx\ny\nz",
         {0, 2, 1, 5},
         5,
         0,
         "\r",
         FoldEntry{0, 2, 1, 5},
         {2, 3},
         {2, 3},
         {4, 5, 6},
         {4, 5, 7},
         {4, 5, 7}},
        {"text ending in a CR typed there",
         "h\nx\ny\nz",
         {0, 2, 1, 5},
         5,
         0,
         "ab\r",
         FoldEntry{0, 2, 1, 7},
         {2, 3},
         {2, 3},
         {5, 6},
         {7, 9},
         {7, 9}},
        {"a replacement ending in a CR before that LF",
         "h\nx\nyy\nz",
         {0, 2, 1, 6},
         5,
         1,
         "\r",
         FoldEntry{0, 2, 1, 5},
         {3},
         {3},
         {5, 6, 7},
         {5, 5, 7},
         {5, 5, 7}},
        // "h\nx\ry\rq\nz": removing q pairs the CR after y with the LF after q.
        {"removing the text between a CR and an LF",
         "h\nx\ry\rq\nz",
         {0, 3, 1, 7},
         6,
         1,
         "",
         FoldEntry{0, 2, 1, 5},
         {2, 3, 4},
         {2, 3},
         {4, 5, 6, 7, 8},
         {4, 5, 7},
         {4, 5, 5, 5, 7}},
        {"removing it with the CR before the LF",
         "h\nx\ry\rq\r\nz",
         {0, 4, 1, 10},
         6,
         2,
         "",
         FoldEntry{0, 3, 1, 8},
         {3, 4},
         {3},
         {5, 6, 7, 9},
         {5, 7},
         {5, 5, 5, 7}},
        // "y\rq\nb\nz": the fold's header line q vanishes into y's line.
        {"the header line vanishing into the line before",
         "y\rq\nb\nz",
         {1, 2, 3, 5},
         2,
         1,
         "",
         FoldEntry{0, 1, 1, 4},
         {1, 3},
         {2},
         {1, 2, 3, 4},
         {1, 3},
         {1, 1, 1, 3}},
        // "y\rq\nz" with q replaced by LF, a, CR: a pair is made at each end of the change.
        {"a replacement that pairs both of its ends",
         "y\rq\nz",
         {0, 1, 1, 3},
         2,
         1,
         "\na\r",
         FoldEntry{0, 1, 1, 4},
         {1, 2},
         {1, 2},
         {2, 3, 4},
         {1, 4, 6},
         {1, 4, 6}},
        // "h\nx\r\ny\nz": the fold hides y under x.
        {"text typed inside a CR LF parts it",
         "h\nx\r\ny\nz",
         {1, 2, 3, 6},
         4,
         0,
         "a",
         FoldEntry{1, 3, 3, 7},
         {2, 3},
         {3, 4},
         {3, 5},
         {3, 6},
         {3, 6}},
        {"removing the CR of a pair in the body",
         "h\nx\r\ny\nz",
         {0, 2, 1, 6},
         3,
         1,
         "",
         FoldEntry{0, 2, 1, 5},
         {2},
         {2},
         {3, 5},
         {3, 4},
         {3, 4}},
        {"removing the LF of a pair in the body",
         "h\nx\r\ny\nz",
         {0, 2, 1, 6},
         4,
         1,
         "",
         FoldEntry{0, 2, 1, 5},
         {2, 3},
         {2, 3},
         {3, 5},
         {3, 4},
         {3, 4}},
        // "h\nx\r\ny": the CR stays a break by itself, so the last line survives empty.
        {"removing the LF of a pair with the line after it",
         "h\nx\r\ny",
         {0, 2, 1, 6},
         4,
         2,
         "",
         FoldEntry{0, 2, 1, 4},
         {2},
         {2},
         {3, 5, 6},
         {3, 4, 4},
         {3, 4, 4}},
        {"removing the CR of the pair that ends the last line drops the fold",
         "h\nx\r\ny",
         {0, 1, 1, 3},
         3,
         1,
         "",
         std::nullopt,
         {1, 2},
         {1, 2},
         {3, 5},
         {3, 4},
         {3, 4}},
        // "h\rx\ry": an LF typed after a CR pairs with it.
        {"an LF typed after the CR that ends the header line",
         "h\rx\ry",
         {0, 1, 1, 3},
         2,
         0,
         "\n",
         FoldEntry{0, 1, 1, 4},
         {1, 2},
         {1, 2},
         {1, 2},
         {1, 3},
         {1, 3}},
        {"an LF typed after the CR that ends the last line",
         "h\rx\ry",
         {0, 1, 1, 3},
         4,
         0,
         "\nw",
         FoldEntry{0, 1, 1, 3},
         {2},
         {2},
         {3, 4, 5},
         {3, 6, 7},
         {3, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc = doc_new(DocText(Rope(c.text)));
        doc.fold_layout.entries.push_back(c.fold);
        fold_index_rebuild(doc.fold_layout);
        doc.bookmarks = c.bookmarks;
        doc.long_lines.lines = c.bookmarks;
        VimPositions& vim_state = doc_vim_positions(doc);
        std::vector<PaneViewState>& pane_views = doc_pane_views(doc);
        std::vector<std::shared_ptr<PositionTracker>> trackers;
        for (std::size_t k = 0; k < c.positions.size(); ++k) {
            const std::uint64_t p = c.positions[k];
            vim_state.marks.emplace_back(U'a' + static_cast<char32_t>(k), p);
            vim_state.pending.push_back(p);
            vim_state.change_list.push_back(p);
            trackers.push_back(std::make_shared<PositionTracker>());
            trackers.back()->position = p;
            doc.position_trackers.push_back(trackers.back());
            PaneViewState view;
            view.selection = {CharIndex(p), CharIndex(p)};
            pane_views.push_back(view);
        }
        doc_apply_change(doc, CharIndex(c.start), CharIndex(c.removed), c.inserted);
        EXPECT_EQ(doc.bookmarks, c.expected_bookmarks);
        EXPECT_EQ(doc.long_lines.lines, c.expected_bookmarks);
        std::vector<std::uint64_t> marks;
        for (const auto& mark : vim_state.marks)
            marks.push_back(mark.second);
        // A vanished line takes its marks and pending positions along, while the change list keeps
        // an entry for each position, so they are compared with different lists.
        EXPECT_EQ(marks, c.expected_marks);
        EXPECT_EQ(std::vector<std::uint64_t>(vim_state.pending.begin(), vim_state.pending.end()),
                  c.expected_marks);
        EXPECT_EQ(vim_state.change_list, c.expected_carried);
        for (std::size_t k = 0; k < c.positions.size(); ++k) {
            const std::uint64_t p = c.positions[k];
            // The range is half-open: the position at start is inside as soon as one char is
            // removed, and nothing is inside for a plain insertion.
            const bool removed = p >= c.start && p < c.start + c.removed;
            EXPECT_EQ(trackers[k]->position.load(),
                      removed ? PositionTracker::gone : c.expected_carried[k])
                << "tracker at " << p;
            EXPECT_EQ(pane_views[k].selection.anchor.value(), c.expected_carried[k]);
            EXPECT_EQ(pane_views[k].selection.head.value(), c.expected_carried[k]);
        }
        if (c.expected) {
            ASSERT_EQ(doc.fold_layout.entries.size(), 1U);
            EXPECT_EQ(doc.fold_layout.entries[0], *c.expected);
            // A fold hides the lines after its header through its last line: header 0 and last 2
            // give the range 1 to 2.
            EXPECT_EQ(
                doc.fold_layout.hidden_ranges,
                (std::vector<LineRange>{{c.expected->header_line + 1, c.expected->last_line}}));
        } else {
            EXPECT_TRUE(doc.fold_layout.entries.empty());
        }
    }
}

} // namespace
} // namespace quorv::core
