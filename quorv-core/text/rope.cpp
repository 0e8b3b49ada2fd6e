/*
 * Stores UTF-8 text as a tree of small immutable leaves, where each node carries the combined
 * counts of its subtree. Building cuts text into leaves and groups them upward level by level; an
 * edit copies only the nodes along its path, shares the rest with the old tree and then swaps the
 * root. Position queries walk down from the root, adding up the counts of the subtrees to the
 * left, and read the text of just one leaf. Slices and cursors hold the root plus byte positions,
 * so they keep reading the tree they were made from after the rope is edited. Two rules hold the
 * tree together: the children of a node share one height, and counts are added in text order,
 * because a CR LF pair may lie across two leaves.
 */
#include "quorv-core/text/rope.h"

#include "quorv-core/assert.h"

#include <algorithm>
#include <utility>

namespace quorv::core {

namespace detail {

// A node of height 0 is a leaf and uses `text`; a taller node uses `children`. `sum` must match
// the content below, since descents trust it without looking further. Nodes are handed out as
// pointers to const, so one node can sit in several trees.
struct RopeNode {
    TextSummary sum;
    // Distance to the leaves. It also decides which of `text` and `children` counts, and lets two
    // trees be joined at matching levels.
    std::uint32_t height = 0;
    std::string text;
    std::vector<RopeNodePtr> children;
};

} // namespace detail

namespace {

using detail::RopeNode;
using detail::RopeNodePtr;

// Chunks of about a kilobyte keep edits cheap to copy and lookups short to scan.
constexpr std::size_t max_leaf = 1024;
// Kept far below the maximum so that splitting an oversized merge cannot yield underfull halves:
// 1025 bytes split into 512 and 513, both well over 256. The maximum itself is not strict, as a
// cut moved back to a char boundary leaves up to three more bytes for the next leaf, and the
// builder's last leaf may reach 1279.
constexpr std::size_t min_leaf = 256;
constexpr std::size_t max_children = 16;
// The same margin as for leaves: 17 children split into 8 and 9.
constexpr std::size_t min_children = 4;

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The tests run from the highest lead down, because each one also accepts the leads above it. A
// stray continuation byte gives 1, so a caller stepping by this length still moves forward.
std::size_t sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Decodes the char at `at`; a broken sequence gives U+FFFD and a length of 1.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at)
{
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = sequence_length(lead);
    // A length of 1 with the high bit set is a continuation byte where a lead was expected.
    if (length == 1)
        return {lead < 0x80 ? char32_t(lead) : char32_t(0xFFFD), 1};
    if (at + length > text.size())
        return {0xFFFD, 1};
    // The shift leaves just the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto byte = static_cast<unsigned char>(text[at + i]);
        if (!is_continuation(byte))
            return {0xFFFD, 1};
        value = (value << 6) | (byte & 0x3F);
    }
    return {value, length};
}

// The largest char boundary at or below `at`, looking back at most three bytes.
std::size_t boundary_at_or_before(std::string_view text, std::size_t at)
{
    std::size_t cut = at;
    // The end of the text counts as a boundary, so `at == text.size()` skips the loop. Otherwise
    // three steps reach the lead of a four-byte char even from its last byte.
    for (int back = 0; back < 3 && cut > 0 && cut < text.size(); ++back) {
        if (!is_continuation(static_cast<unsigned char>(text[cut])))
            return cut;
        --cut;
    }
    // Still on a continuation byte after the steps back means the text is not valid UTF-8 here, so
    // the requested place is returned unchanged rather than a cut that is no better.
    if (cut < text.size() && is_continuation(static_cast<unsigned char>(text[cut])))
        return at;
    return cut;
}

RopeNodePtr make_leaf(std::string text)
{
    auto node = std::make_shared<RopeNode>();
    // The counts are taken before the string is moved away; after the move `text` no longer holds
    // the content.
    node->sum = TextSummary::of(text);
    node->text = std::move(text);
    return node;
}

// Takes its height from the first child alone, so the caller must pass children of equal height.
RopeNodePtr make_internal(std::vector<RopeNodePtr> children)
{
    QUORV_ASSERT(!children.empty(), "a rope node has children");
    auto node = std::make_shared<RopeNode>();
    node->height = children.front()->height + 1;
    for (const RopeNodePtr& child : children)
        node->sum = node->sum + child->sum;
    node->children = std::move(children);
    return node;
}

// Cuts at even fractions instead of filling leaves one by one, which avoids a tiny last leaf. For
// 2500 bytes `count` is 3 and the targets are 833 and 1666. Empty text gives one empty leaf.
std::vector<RopeNodePtr> split_into_leaves(std::string_view text)
{
    std::vector<RopeNodePtr> leaves;
    if (text.size() <= max_leaf) {
        leaves.push_back(make_leaf(std::string(text)));
        return leaves;
    }
    std::size_t count = (text.size() + max_leaf - 1) / max_leaf;
    leaves.reserve(count);
    std::size_t start = 0;
    for (std::size_t i = 1; i < count; ++i) {
        std::size_t target = text.size() * i / count;
        std::size_t cut = boundary_at_or_before(text, target);
        // A cut that moved back to or before the previous one would make an empty leaf; its bytes
        // go to the next leaf instead.
        if (cut <= start)
            continue;
        leaves.push_back(make_leaf(std::string(text.substr(start, cut - start))));
        start = cut;
    }
    leaves.push_back(make_leaf(std::string(text.substr(start))));
    return leaves;
}

// Groups same-height nodes under parents of even size.
std::vector<RopeNodePtr> group_into_parents(std::vector<RopeNodePtr> nodes)
{
    std::vector<RopeNodePtr> parents;
    // Rounded up, so 19 nodes need two parents, with 9 and 10 children. More than one node always
    // gives fewer parents than nodes, which is why the loop in `build_root` ends.
    std::size_t count = (nodes.size() + max_children - 1) / max_children;
    parents.reserve(count);
    std::size_t start = 0;
    for (std::size_t i = 1; i <= count; ++i) {
        std::size_t end = nodes.size() * i / count;
        parents.push_back(make_internal(std::vector<RopeNodePtr>(
            std::make_move_iterator(nodes.begin() + static_cast<std::ptrdiff_t>(start)),
            std::make_move_iterator(nodes.begin() + static_cast<std::ptrdiff_t>(end)))));
        start = end;
    }
    return parents;
}

// Applied to siblings, not to the root, which may be as small as its content requires.
bool is_underfull(const RopeNode& node)
{
    return node.height == 0 ? node.text.size() < min_leaf : node.children.size() < min_children;
}

bool is_empty_node(const RopeNode& node)
{
    return node.height == 0 ? node.text.empty() : node.children.empty();
}

// Two siblings as one node, or two when together they are too big.
std::vector<RopeNodePtr> merge_siblings(const RopeNode& left, const RopeNode& right)
{
    // Both nodes must have the same height; only the left one is checked.
    if (left.height == 0)
        return split_into_leaves(left.text + right.text);
    std::vector<RopeNodePtr> children = left.children;
    children.insert(children.end(), right.children.begin(), right.children.end());
    if (children.size() <= max_children) {
        std::vector<RopeNodePtr> one;
        one.push_back(make_internal(std::move(children)));
        return one;
    }
    return group_into_parents(std::move(children));
}

// Drops empty children and merges underfull ones into a neighbour.
void normalize(std::vector<RopeNodePtr>& children)
{
    std::erase_if(children, [](const RopeNodePtr& child) { return is_empty_node(*child); });
    std::size_t i = 0;
    // A lone child has no neighbour to merge with and stays as it is. Its parent then has one
    // child and counts as underfull itself, so the level above can repair it.
    while (i < children.size() && children.size() > 1) {
        if (!is_underfull(*children[i])) {
            ++i;
            continue;
        }
        // The right neighbour is preferred; the last child uses its left one. With at least two
        // children left, `i - 1` is valid in that case.
        std::size_t left = i + 1 < children.size() ? i : i - 1;
        std::vector<RopeNodePtr> merged = merge_siblings(*children[left], *children[left + 1]);
        auto at = children.begin() + static_cast<std::ptrdiff_t>(left);
        at = children.erase(at, at + 2);
        children.insert(at, merged.begin(), merged.end());
        // Two results mean the pair was too big for one node and was split evenly, so both are
        // large enough to step over. A single result may still be underfull and is looked at
        // again: leaves of 50, 60 and 900 bytes first become 110 and 900, then 1010.
        if (merged.size() > 1)
            i = left + merged.size();
        else
            i = left;
    }
}

// Turns the edited children of one node into nodes one level up: none if nothing remains, one if
// they fit, otherwise several. The caller splices these in place of the old node, so a large
// insertion widens each level on the way up.
std::vector<RopeNodePtr> finish_level(std::vector<RopeNodePtr> children)
{
    normalize(children);
    if (children.size() <= max_children) {
        std::vector<RopeNodePtr> one;
        if (!children.empty())
            one.push_back(make_internal(std::move(children)));
        return one;
    }
    return group_into_parents(std::move(children));
}

// Returns replacements of the same height as `node` and leaves `node` itself untouched. `at` is a
// byte offset within this node and must lie on a char boundary.
std::vector<RopeNodePtr> insert_node(const RopeNode& node, std::size_t at, std::string_view text)
{
    if (node.height == 0) {
        std::string joined;
        joined.reserve(node.text.size() + text.size());
        joined.append(node.text, 0, at);
        joined.append(text);
        joined.append(node.text, at);
        return split_into_leaves(joined);
    }
    std::size_t index = 0;
    std::size_t offset = 0;
    // The strict comparison sends an insertion at the border of two children to the end of the
    // left one: with children of 300 and 400 bytes, offset 300 becomes offset 300 in the first.
    // Past the last border the last child takes it.
    while (index + 1 < node.children.size() && at > offset + node.children[index]->sum.bytes) {
        offset += node.children[index]->sum.bytes;
        ++index;
    }
    std::vector<RopeNodePtr> replaced = insert_node(*node.children[index], at - offset, text);
    std::vector<RopeNodePtr> children;
    children.reserve(node.children.size() + replaced.size());
    children.insert(children.end(), node.children.begin(),
                    node.children.begin() + static_cast<std::ptrdiff_t>(index));
    children.insert(children.end(), replaced.begin(), replaced.end());
    children.insert(children.end(), node.children.begin() + static_cast<std::ptrdiff_t>(index + 1),
                    node.children.end());
    return finish_level(std::move(children));
}

// The node without bytes [from, to); null when nothing is left.
RopeNodePtr remove_node(const RopeNodePtr& node, std::size_t from, std::size_t to)
{
    if (node->height == 0) {
        std::string text = node->text;
        text.erase(from, to - from);
        if (text.empty())
            return nullptr;
        return make_leaf(std::move(text));
    }
    std::vector<RopeNodePtr> children;
    children.reserve(node->children.size());
    std::size_t offset = 0;
    for (const RopeNodePtr& child : node->children) {
        std::size_t start = offset;
        std::size_t end = offset + child->sum.bytes;
        offset = end;
        // A child outside the range is reused by pointer, so its whole subtree stays shared with
        // the old tree.
        if (end <= from || start >= to) {
            children.push_back(child);
            continue;
        }
        if (from <= start && end <= to)
            continue;
        RopeNodePtr rest =
            remove_node(child, std::max(from, start) - start, std::min(to, end) - start);
        if (rest)
            children.push_back(std::move(rest));
    }
    normalize(children);
    if (children.empty())
        return nullptr;
    // Even a single remaining child gets a parent, so the result keeps the height of the node it
    // replaces and still fits among its siblings.
    return make_internal(std::move(children));
}

// Appends `tail` (not taller than `node`) at the right edge of `node`.
std::vector<RopeNodePtr> append_right(const RopeNodePtr& node, const RopeNodePtr& tail)
{
    // At equal height the tail becomes a sibling. A former root can be underfull, so the pair is
    // normalized before it goes up.
    if (node->height == tail->height) {
        std::vector<RopeNodePtr> pair{node, tail};
        normalize(pair);
        return pair;
    }
    std::vector<RopeNodePtr> children(node->children.begin(), node->children.end() - 1);
    // Only the right edge is rebuilt. The recursion returns nodes as tall as the old last child,
    // so they can take its place.
    std::vector<RopeNodePtr> last = append_right(node->children.back(), tail);
    children.insert(children.end(), last.begin(), last.end());
    return finish_level(std::move(children));
}

// Prepends `head` (not taller than `node`) at the left edge of `node`.
std::vector<RopeNodePtr> append_left(const RopeNodePtr& head, const RopeNodePtr& node)
{
    if (node->height == head->height) {
        std::vector<RopeNodePtr> pair{head, node};
        normalize(pair);
        return pair;
    }
    std::vector<RopeNodePtr> children = append_left(head, node->children.front());
    children.insert(children.end(), node->children.begin() + 1, node->children.end());
    return finish_level(std::move(children));
}

RopeNodePtr empty_leaf()
{
    return make_leaf(std::string());
}

// Accepts zero or more nodes of one height and adds levels until one root is left. An empty list
// becomes an empty leaf, so `m_root` need not be tested for null.
RopeNodePtr build_root(std::vector<RopeNodePtr> nodes)
{
    if (nodes.empty())
        return empty_leaf();
    while (nodes.size() > 1)
        nodes = group_into_parents(std::move(nodes));
    RopeNodePtr root = std::move(nodes.front());
    // Merging may leave a root with one child; such levels only lengthen every descent.
    while (root->height > 0 && root->children.size() == 1)
        root = root->children.front();
    return root;
}

// Finishes a removal, which keeps the old height and may leave a chain of single children, or null
// when all text is gone.
RopeNodePtr collapse_root(RopeNodePtr root)
{
    if (!root)
        return empty_leaf();
    while (root->height > 0 && root->children.size() == 1)
        root = root->children.front();
    return root;
}

// The leaf that holds the byte (the last leaf for the end) and the leaf's first byte.
std::pair<const RopeNode*, std::size_t> leaf_at_byte(const RopeNode* node, std::size_t at)
{
    std::size_t offset = 0;
    while (node->height > 0) {
        std::size_t index = 0;
        // Unlike insertion, a byte on a border belongs to the child on its right, because that is
        // where the byte is stored. The raw pointer returned is valid only while the tree is held.
        while (index + 1 < node->children.size() &&
               at >= offset + node->children[index]->sum.bytes) {
            offset += node->children[index]->sum.bytes;
            ++index;
        }
        node = node->children[index].get();
    }
    return {node, offset};
}

// Past the end there is no value, and an empty optional is unequal to any byte, so callers can
// compare with '\n' directly.
std::optional<unsigned char> byte_at(const RopeNode* root, std::size_t at)
{
    if (at >= root->sum.bytes)
        return std::nullopt;
    auto [leaf, start] = leaf_at_byte(root, at);
    return static_cast<unsigned char>(leaf->text[at - start]);
}

enum class Metric {
    Chars,
    Bytes,
    Utf16,
};

std::size_t measure(const TextSummary& sum, Metric metric)
{
    switch (metric) {
    case Metric::Chars:
        return sum.chars;
    case Metric::Bytes:
        return sum.bytes;
    case Metric::Utf16:
        return sum.utf16;
    }
    return 0;
}

// The counts of the longest prefix whose measure stays within `target`, ending on a char
// boundary (a target inside a char rounds down to its start).
TextSummary prefix_by(const RopeNode* node, Metric metric, std::size_t target)
{
    TextSummary before;
    std::size_t remaining = target;
    while (node->height > 0) {
        std::size_t index = 0;
        while (index + 1 < node->children.size() &&
               measure(node->children[index]->sum, metric) <= remaining) {
            remaining -= measure(node->children[index]->sum, metric);
            before = before + node->children[index]->sum;
            ++index;
        }
        node = node->children[index].get();
    }
    std::string_view text = node->text;
    std::size_t at = 0;
    if (metric == Metric::Bytes) {
        at = boundary_at_or_before(text, std::min(remaining, text.size()));
    } else {
        while (at < text.size()) {
            std::size_t length =
                std::min(sequence_length(static_cast<unsigned char>(text[at])), text.size() - at);
            // A four-byte sequence takes two UTF-16 units. With one unit remaining before such a
            // char the loop stops, so a target between its two surrogates rounds down to the start
            // of the char.
            std::size_t cost = metric == Metric::Chars ? 1 : (length == 4 ? 2 : 1);
            if (cost > remaining)
                break;
            remaining -= cost;
            at += length;
        }
    }
    return before + TextSummary::of(text.substr(0, at));
}

// The counts of the text before the start of `line` (1 or more, at most the break count).
TextSummary prefix_by_line(const RopeNode* root, std::size_t line)
{
    const RopeNode* node = root;
    TextSummary before;
    while (node->height > 0) {
        std::size_t index = 0;
        while (index + 1 < node->children.size() &&
               (before + node->children[index]->sum).breaks < line) {
            before = before + node->children[index]->sum;
            ++index;
        }
        node = node->children[index].get();
    }
    std::string_view text = node->text;
    std::size_t breaks = before.breaks;
    // Carries a CR over from the previous leaf, so that an LF at the start of this one is not
    // counted again.
    bool previous_cr = before.bytes > 0 && before.ends_with_cr;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char byte = text[i];
        if (byte == '\r' || (byte == '\n' && !previous_cr))
            ++breaks;
        previous_cr = byte == '\r';
        if (breaks < line)
            continue;
        std::size_t end = i + 1;
        if (byte == '\r' && end < text.size() && text[end] == '\n')
            ++end;
        TextSummary prefix = before + TextSummary::of(text.substr(0, end));
        // A CR that ends the leaf may have its LF at the start of the next one. Only the CR
        // itself is asked about: an LF already taken from this leaf is the pair's own.
        if (byte == '\r' && i + 1 == text.size() && byte_at(root, prefix.bytes) == '\n')
            prefix = prefix + TextSummary::of("\n");
        return prefix;
    }
    QUORV_ASSERT(false, "a rope leaf holds the line breaks its counts promise");
    return before;
}

// The line of a prefix: its breaks, less one when it ends between a CR and its LF.
std::size_t line_of_prefix(const RopeNode* root, const TextSummary& prefix)
{
    if (prefix.bytes > 0 && prefix.ends_with_cr && byte_at(root, prefix.bytes) == '\n')
        return prefix.breaks - 1;
    return prefix.breaks;
}

} // namespace

TextSummary TextSummary::of(std::string_view text)
{
    TextSummary sum;
    sum.bytes = text.size();
    std::size_t continuation = 0;
    std::size_t four_byte = 0;
    std::size_t breaks = 0;
    bool previous_cr = false;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        continuation += is_continuation(byte) ? 1 : 0;
        four_byte += byte >= 0xF0 ? 1 : 0;
        breaks += (byte == '\r' || (byte == '\n' && !previous_cr)) ? 1 : 0;
        previous_cr = byte == '\r';
    }
    // Each char has exactly one byte that is not a continuation byte, and those above U+FFFF add a
    // second UTF-16 unit. "é😀" has 6 bytes, 4 of them continuation bytes: 2 chars and 3 units.
    sum.chars = text.size() - continuation;
    sum.utf16 = sum.chars + four_byte;
    sum.breaks = breaks;
    sum.starts_with_lf = !text.empty() && text.front() == '\n';
    sum.ends_with_cr = !text.empty() && text.back() == '\r';
    return sum;
}

TextSummary operator+(const TextSummary& left, const TextSummary& right)
{
    // An empty side must not supply edge flags: its false values would hide a CR or LF at the true
    // edge and break later additions. This also makes a default summary a valid starting value.
    if (left.bytes == 0)
        return right;
    if (right.bytes == 0)
        return left;
    TextSummary sum;
    sum.bytes = left.bytes + right.bytes;
    sum.chars = left.chars + right.chars;
    sum.utf16 = left.utf16 + right.utf16;
    // "a\r" and "\nb" have one break each, and their sum has one as well.
    sum.breaks = left.breaks + right.breaks - (left.ends_with_cr && right.starts_with_lf ? 1 : 0);
    sum.starts_with_lf = left.starts_with_lf;
    sum.ends_with_cr = right.ends_with_cr;
    return sum;
}

Rope::Rope()
    : m_root(empty_leaf())
{
}

Rope::Rope(std::string_view text)
{
    RopeBuilder builder;
    builder.append(text);
    m_root = builder.finish().m_root;
}

Rope::Rope(detail::RopeNodePtr root)
    : m_root(std::move(root))
{
}

const TextSummary& Rope::summary() const
{
    return m_root->sum;
}

CharIndex Rope::len_chars() const
{
    return CharIndex(m_root->sum.chars);
}

ByteOffset Rope::len_bytes() const
{
    return ByteOffset(m_root->sum.bytes);
}

Utf16Offset Rope::len_utf16() const
{
    return Utf16Offset(m_root->sum.utf16);
}

std::size_t Rope::line_breaks() const
{
    return m_root->sum.breaks;
}

std::size_t Rope::height() const
{
    return m_root->height;
}

LineIndex Rope::char_to_line(CharIndex at) const
{
    TextSummary prefix = prefix_by(m_root.get(), Metric::Chars, at.value());
    return LineIndex(line_of_prefix(m_root.get(), prefix));
}

CharIndex Rope::line_to_char(LineIndex line) const
{
    std::size_t wanted = std::min(line.value(), line_breaks());
    if (wanted == 0)
        return CharIndex(0);
    return CharIndex(prefix_by_line(m_root.get(), wanted).chars);
}

ByteOffset Rope::char_to_byte(CharIndex at) const
{
    return ByteOffset(prefix_by(m_root.get(), Metric::Chars, at.value()).bytes);
}

CharIndex Rope::byte_to_char(ByteOffset at) const
{
    return CharIndex(prefix_by(m_root.get(), Metric::Bytes, at.value()).chars);
}

ByteOffset Rope::line_to_byte(LineIndex line) const
{
    std::size_t wanted = std::min(line.value(), line_breaks());
    if (wanted == 0)
        return ByteOffset(0);
    return ByteOffset(prefix_by_line(m_root.get(), wanted).bytes);
}

LineIndex Rope::byte_to_line(ByteOffset at) const
{
    TextSummary prefix = prefix_by(m_root.get(), Metric::Bytes, at.value());
    return LineIndex(line_of_prefix(m_root.get(), prefix));
}

Utf16Offset Rope::char_to_utf16(CharIndex at) const
{
    return Utf16Offset(prefix_by(m_root.get(), Metric::Chars, at.value()).utf16);
}

CharIndex Rope::utf16_to_char(Utf16Offset at) const
{
    return CharIndex(prefix_by(m_root.get(), Metric::Utf16, at.value()).chars);
}

TextSummary Rope::summary_before(CharIndex at) const
{
    return prefix_by(m_root.get(), Metric::Chars, at.value());
}

std::optional<char32_t> Rope::char_at(CharIndex at) const
{
    if (at >= len_chars())
        return std::nullopt;
    std::size_t byte = char_to_byte(at).value();
    // The start byte of a char and its remaining bytes lie in the same leaf, as leaves are cut on
    // char boundaries, so decoding needs no second leaf.
    auto [leaf, start] = leaf_at_byte(m_root.get(), byte);
    return decode_at(leaf->text, byte - start).first;
}

std::string Rope::slice_to_string(CharIndex start, CharIndex end) const
{
    return slice(start, end).to_string();
}

std::string Rope::to_string() const
{
    std::string text;
    text.reserve(m_root->sum.bytes);
    RopeChunks all = chunks();
    while (std::optional<std::string_view> chunk = all.next())
        text.append(*chunk);
    return text;
}

RopeSlice Rope::slice(CharIndex start, CharIndex end) const
{
    CharIndex length = len_chars();
    end = std::min(end, length);
    // The end is clamped first and then limits the start, so a reversed range gives an empty slice
    // at `end`.
    start = std::min(start, end);
    RopeSlice result;
    result.m_root = m_root;
    result.m_byte_start = char_to_byte(start).value();
    result.m_byte_end = char_to_byte(end).value();
    result.m_char_start = start.value();
    result.m_char_len = end - start;
    return result;
}

RopeSlice Rope::line(LineIndex line) const
{
    std::size_t wanted = std::min(line.value(), line_breaks());
    TextSummary start = wanted == 0 ? TextSummary{} : prefix_by_line(m_root.get(), wanted);
    // The last line has no break to end it and runs to the end of the text. It is empty when the
    // text ends with a break.
    TextSummary end =
        wanted == line_breaks() ? m_root->sum : prefix_by_line(m_root.get(), wanted + 1);
    RopeSlice result;
    result.m_root = m_root;
    result.m_byte_start = start.bytes;
    result.m_byte_end = end.bytes;
    result.m_char_start = start.chars;
    result.m_char_len = CharIndex(end.chars - start.chars);
    return result;
}

RopeChunks Rope::chunks() const
{
    return RopeChunks(m_root, {}, 0, m_root->sum.bytes);
}

RopeChunks Rope::chunks_in_bytes(ByteOffset start, ByteOffset end) const
{
    std::size_t stop = std::min(end.value(), m_root->sum.bytes);
    return RopeChunks(m_root, {}, std::min(start.value(), stop), stop);
}

RopeChunks Rope::chunks_at_line(LineIndex line) const
{
    return chunks_in_bytes(line_to_byte(line), len_bytes());
}

RopeChars Rope::chars_at(CharIndex at) const
{
    std::size_t byte = char_to_byte(at).value();
    // The range covers the whole rope and only the cursor starts at `byte`, so `prev` can go back
    // before the index.
    return RopeChars(m_root, {}, 0, m_root->sum.bytes, byte);
}

RopeLines Rope::lines() const
{
    return RopeLines(*this);
}

void Rope::insert(CharIndex at, std::string_view text)
{
    if (text.empty())
        return;
    std::size_t byte = char_to_byte(at).value();
    // The root is replaced only after the new tree is complete, so an exception during building
    // leaves the rope as it was.
    m_root = build_root(insert_node(*m_root, byte, text));
}

void Rope::remove(CharIndex start, CharIndex end)
{
    CharIndex length = len_chars();
    end = std::min(end, length);
    // Also covers a start past the end of the text, since `end` has been clamped by now.
    if (start >= end)
        return;
    std::size_t from = char_to_byte(start).value();
    std::size_t to = char_to_byte(end).value();
    m_root = collapse_root(remove_node(m_root, from, to));
}

void Rope::replace(CharIndex start, CharIndex end, std::string_view text)
{
    // The removal comes first and leaves `start` meaning the same place, as only text after it
    // goes away. With `start` at or past `end` nothing is removed and the text is simply inserted
    // at `start`.
    remove(start, end);
    insert(start, text);
}

void Rope::append(const Rope& other)
{
    if (other.empty())
        return;
    if (empty()) {
        // Shares the other tree instead of copying it, so both ropes then report the same tree.
        m_root = other.m_root;
        return;
    }
    // The shorter tree is hung into the edge of the taller one at its own height, which keeps all
    // leaves at equal depth.
    std::vector<RopeNodePtr> nodes = m_root->height >= other.m_root->height
                                         ? append_right(m_root, other.m_root)
                                         : append_left(m_root, other.m_root);
    m_root = build_root(std::move(nodes));
}

RopeBuilder::RopeBuilder() = default;
RopeBuilder::~RopeBuilder() = default;
RopeBuilder::RopeBuilder(RopeBuilder&&) noexcept = default;
RopeBuilder& RopeBuilder::operator=(RopeBuilder&&) noexcept = default;

void RopeBuilder::append(std::string_view text)
{
    // Feeding at most one leaf's worth at a time keeps `m_pending` under 2304 bytes, so the erase
    // at its front moves little and a long text stays linear.
    for (std::size_t at = 0; at < text.size(); at += max_leaf) {
        m_pending.append(text.substr(at, max_leaf));
        // Waits for 1280 bytes before cutting 1024, so at least 256 stay behind and the last leaf
        // of a longer text is not underfull. It also means the byte after the cut is present when
        // the boundary is checked.
        while (m_pending.size() >= max_leaf + min_leaf)
            flush_leaf(max_leaf);
    }
}

void RopeBuilder::flush_leaf(std::size_t length)
{
    std::size_t cut = boundary_at_or_before(m_pending, length);
    // A cut of zero would take nothing out, and the loop in `append` would not end.
    if (cut == 0)
        cut = length;
    m_leaves.push_back(make_leaf(m_pending.substr(0, cut)));
    m_pending.erase(0, cut);
}

Rope RopeBuilder::finish()
{
    if (!m_pending.empty())
        m_leaves.push_back(make_leaf(std::move(m_pending)));
    // A moved-from string or vector has unspecified content; clearing both leaves the builder
    // empty and ready for another text.
    m_pending.clear();
    std::vector<RopeNodePtr> leaves = std::move(m_leaves);
    m_leaves.clear();
    return Rope(build_root(std::move(leaves)));
}

RopeSlice RopeSlice::borrowed(std::string_view text)
{
    RopeSlice result;
    result.m_borrowed = text;
    result.m_byte_end = text.size();
    result.m_char_len = CharIndex(TextSummary::of(text).chars);
    return result;
}

Utf16Offset RopeSlice::len_utf16() const
{
    if (is_light())
        return Utf16Offset(TextSummary::of(m_borrowed).utf16);
    TextSummary start = prefix_by(m_root.get(), Metric::Bytes, m_byte_start);
    TextSummary end = prefix_by(m_root.get(), Metric::Bytes, m_byte_end);
    // The slice stores no UTF-16 count, so it is the difference of two prefixes of the whole rope.
    return Utf16Offset(end.utf16 - start.utf16);
}

std::size_t RopeSlice::line_breaks() const
{
    if (is_light())
        return TextSummary::of(m_borrowed).breaks;
    // Needed before the correction below: an empty slice between a CR and its LF would otherwise
    // report one break.
    if (empty())
        return 0;
    TextSummary start = prefix_by(m_root.get(), Metric::Bytes, m_byte_start);
    TextSummary end = prefix_by(m_root.get(), Metric::Bytes, m_byte_end);
    // A slice that starts on the LF of a CR LF holds that LF as a break of its own, but the rope
    // counted the pair before the slice. In "a\r\nb" from byte 2 both prefixes have one break, so
    // the difference of 0 is raised to 1.
    bool joined =
        start.bytes > 0 && start.ends_with_cr && byte_at(m_root.get(), m_byte_start) == '\n';
    return end.breaks - start.breaks + (joined ? 1 : 0);
}

// Gives an offset relative to the slice. A light slice has no tree and is walked char by char; a
// rope-backed one looks up the absolute char and subtracts its own start.
ByteOffset RopeSlice::byte_of(CharIndex at) const
{
    at = std::min(at, m_char_len);
    if (is_light()) {
        std::size_t byte = 0;
        for (std::size_t i = 0; i < at.value() && byte < m_borrowed.size(); ++i)
            byte += std::min(sequence_length(static_cast<unsigned char>(m_borrowed[byte])),
                             m_borrowed.size() - byte);
        return ByteOffset(byte);
    }
    return ByteOffset(prefix_by(m_root.get(), Metric::Chars, m_char_start + at.value()).bytes -
                      m_byte_start);
}

std::optional<char32_t> RopeSlice::char_at(CharIndex at) const
{
    if (at >= m_char_len)
        return std::nullopt;
    return chars_at(at).next();
}

RopeSlice RopeSlice::slice(CharIndex start, CharIndex end) const
{
    end = std::min(end, m_char_len);
    start = std::min(start, end);
    RopeSlice result = *this;
    // Both offsets are computed from this slice before `result` is changed.
    std::size_t from = byte_of(start).value();
    std::size_t to = byte_of(end).value();
    if (is_light()) {
        result.m_borrowed = m_borrowed.substr(from, to - from);
        // A light slice narrows the view itself, so its byte range starts at zero again.
        result.m_byte_start = 0;
        result.m_byte_end = to - from;
    } else {
        result.m_byte_start = m_byte_start + from;
        result.m_byte_end = m_byte_start + to;
        result.m_char_start = m_char_start + start.value();
    }
    result.m_char_len = end - start;
    return result;
}

std::string RopeSlice::to_string() const
{
    std::string text;
    text.reserve(m_byte_end - m_byte_start);
    RopeChunks all = chunks();
    while (std::optional<std::string_view> chunk = all.next())
        text.append(*chunk);
    return text;
}

RopeChunks RopeSlice::chunks() const
{
    return RopeChunks(m_root, m_borrowed, m_byte_start, m_byte_end);
}

RopeChars RopeSlice::chars_at(CharIndex at) const
{
    return RopeChars(m_root, m_borrowed, m_byte_start, m_byte_end,
                     m_byte_start + byte_of(at).value());
}

RopeChunks::RopeChunks(detail::RopeNodePtr root, std::string_view borrowed, std::size_t start,
                       std::size_t end)
    : m_root(std::move(root))
    , m_borrowed(borrowed)
    , m_pos(start)
    , m_end(end)
{
}

std::optional<std::string_view> RopeChunks::next()
{
    if (m_pos >= m_end)
        return std::nullopt;
    if (!m_root) {
        std::string_view chunk = m_borrowed.substr(m_pos, m_end - m_pos);
        m_pos = m_end;
        return chunk;
    }
    // Each call descends from the root again, so the position is the only state to keep. The chunk
    // points into a leaf and stays valid while this object or another owner holds the tree.
    auto [leaf, start] = leaf_at_byte(m_root.get(), m_pos);
    std::size_t stop = std::min(m_end, start + leaf->text.size());
    std::string_view chunk = std::string_view(leaf->text).substr(m_pos - start, stop - m_pos);
    m_pos = stop;
    return chunk;
}

RopeChars::RopeChars(detail::RopeNodePtr root, std::string_view borrowed, std::size_t start,
                     std::size_t end, std::size_t pos)
    : m_root(std::move(root))
    , m_borrowed(borrowed)
    , m_start(start)
    , m_end(end)
    , m_pos(pos)
{
}

// Keeps the current leaf while `byte` stays inside it, so a scan descends once per leaf and not
// once per char. Returns false if no chunk holds the byte, as with an empty borrowed string.
bool RopeChars::load_chunk(std::size_t byte)
{
    if (!m_chunk.empty() && byte >= m_chunk_start && byte < m_chunk_start + m_chunk.size())
        return true;
    if (!m_root) {
        m_chunk = m_borrowed;
        // A borrowed string is one chunk counted from its own start, while a leaf records its
        // offset within the rope.
        m_chunk_start = 0;
    } else {
        auto [leaf, start] = leaf_at_byte(m_root.get(), byte);
        m_chunk = leaf->text;
        m_chunk_start = start;
    }
    return byte >= m_chunk_start && byte < m_chunk_start + m_chunk.size();
}

std::optional<char32_t> RopeChars::next()
{
    if (m_pos >= m_end || !load_chunk(m_pos))
        return std::nullopt;
    auto [value, length] = decode_at(m_chunk, m_pos - m_chunk_start);
    m_pos = std::min(m_pos + length, m_end);
    return value;
}

std::optional<char32_t> RopeChars::prev()
{
    // Loads the leaf of the byte before the cursor; on a leaf border that is a different leaf from
    // the one `next` would read.
    if (m_pos <= m_start || !load_chunk(m_pos - 1))
        return std::nullopt;
    std::size_t at = m_pos - 1 - m_chunk_start;
    // Steps back over at most three continuation bytes, without leaving the chunk or the range.
    for (int back = 0; back < 3 && at > 0 && m_chunk_start + at > m_start &&
                       is_continuation(static_cast<unsigned char>(m_chunk[at]));
         ++back)
        --at;
    auto [value, length] = decode_at(m_chunk, at);
    // The char found must end exactly at the cursor. For 'a' followed by a lone 0x80, the step
    // back lands on 'a' with length 1, which ends one byte short, so the stray byte is reported by
    // itself.
    if (m_chunk_start + at + length != m_pos) {
        // A broken sequence: step back one byte only.
        m_pos -= 1;
        return char32_t(0xFFFD);
    }
    m_pos = m_chunk_start + at;
    return value;
}

std::optional<RopeSlice> RopeLines::next()
{
    // There is at least one line, so an empty rope yields one empty slice, and "a\n" yields "a\n"
    // and then an empty one.
    if (m_line >= m_rope.len_lines())
        return std::nullopt;
    return m_rope.line(LineIndex(m_line++));
}

} // namespace quorv::core
