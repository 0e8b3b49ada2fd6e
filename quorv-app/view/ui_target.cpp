/*
 * Decides whether two hit targets name the same element by comparing the payload fields their tag
 * uses. A table built at compile time maps each tag to a bit mask of fields; ui_target_eq looks
 * the mask up once the tags match and then checks the fields it selects. Two cases depend on the
 * payload as well: tags marked KindW2 ask kind_carries_second whether w2 counts, and Tag22 lets w1
 * decide about w3. ui_target_git fills the fields that the GitView mask selects, so converted
 * HitIds compare on their full content.
 */
#include "quorv-app/view/ui_target.h"

#include <array>

namespace quorv::app {

namespace {

/// The payload fields a tag compares.
enum Field : std::uint8_t {
    B1 = 1,
    B2 = 2,
    W1 = 4,
    W2 = 8,
    W3 = 16,
    W4 = 32,
    /// W2 counts only for the kinds (in W1) that carry a second value.
    KindW2 = 64,
};

// A tag that is not set here keeps mask 0, so two targets with that tag are equal whatever payload
// they carry, as with Minimap. Each call to set overwrites the tag's mask, so a tag listed twice
// keeps the last one.
constexpr std::array<std::uint8_t, ui_tag_count> k_fields = [] {
    std::array<std::uint8_t, ui_tag_count> f{};
    auto set = [&f](UiTag tag, std::uint8_t fields) {
        f[static_cast<std::size_t>(tag)] = fields;
    };
    for (UiTag tag :
         {UiTag::WindowButton, UiTag::ResizeBorder, UiTag::PreviewModeSegment, UiTag::Tag19,
          UiTag::MediaPlayer, UiTag::FindBarPart, UiTag::Tag35, UiTag::Tag46, UiTag::FilesTool,
          UiTag::SidebarSwitcher, UiTag::SearchViewControl, UiTag::StatusItem, UiTag::Scrollbar,
          UiTag::CardButton, UiTag::ChangePopupButton})
        set(tag, B1);
    for (UiTag tag : {UiTag::PickerRow,
                      UiTag::EditorHit,
                      UiTag::SuggestionRow,
                      UiTag::Tag26,
                      UiTag::LatexProblem,
                      UiTag::LeftColumnEntry,
                      UiTag::TreeRow,
                      UiTag::PaneSplitter,
                      UiTag::TerminalSplitSplitter,
                      UiTag::TerminalGroupSplitter,
                      UiTag::SearchRow,
                      UiTag::EditorElement,
                      UiTag::EditorList59,
                      UiTag::EditorList61,
                      UiTag::Notice,
                      UiTag::NoticeFirstButton,
                      UiTag::NoticeSecondButton,
                      UiTag::Tag70,
                      UiTag::OverviewChangeMark,
                      UiTag::BlameGutterLine,
                      UiTag::InlineBlame})
        set(tag, W1);
    for (UiTag tag : {UiTag::DockedPlaces, UiTag::ActionButton, UiTag::Tag20, UiTag::StartPage,
                      UiTag::Breadcrumb, UiTag::GitLogView})
        set(tag, W1 | W2);
    for (UiTag tag : {UiTag::ConflictButton, UiTag::ToolPanelButton, UiTag::DiffToolbarButton})
        set(tag, W1 | W2 | W3);
    for (UiTag tag : {UiTag::OutlineTool, UiTag::TocElement, UiTag::GitLogPanel,
                      UiTag::CombinedViewButton, UiTag::TerminalView})
        set(tag, W1 | KindW2);
    set(UiTag::SearchDialog, W1 | W2 | B1 | B2);
    set(UiTag::MediaControl, B1 | B2);
    set(UiTag::Tag22, W1 | W2 | W3 | B1);
    set(UiTag::EditorListEntry, W1 | W2 | W3 | W4);
    set(UiTag::PaneTab, W1 | B1);
    set(UiTag::SearchRowButton, W1 | B1);
    set(UiTag::EditorElementPair, W1 | W2 | W3);
    set(UiTag::GitView, B1 | B2 | W1 | W2);
    return f;
}();

// w1 has already compared equal when this runs, so one kind stands for both targets. For
// GitLogPanel, kinds 0 and 1 compare the tab index in w2, while kinds 2 to 4 ignore it. A tag
// given KindW2 needs a case here, or its w2 is ignored.
bool kind_carries_second(UiTag tag, std::uint64_t kind)
{
    switch (tag) {
    case UiTag::OutlineTool:
    case UiTag::GitLogPanel:
        return kind == 0 || kind == 1;
    case UiTag::TocElement:
        return kind == 1;
    case UiTag::CombinedViewButton:
        return kind >= 1 && kind <= 3;
    case UiTag::TerminalView:
        return kind != 0;
    default:
        return false;
    }
}

} // namespace

bool ui_target_eq(const UiTarget& a, const UiTarget& b)
{
    if (a.tag != b.tag)
        return false;
    const auto index = static_cast<std::size_t>(a.tag);
    // Keeps a tag number past the table from reading outside it; such a target equals nothing, not
    // even itself.
    if (index >= k_fields.size())
        return false;
    const std::uint8_t fields = k_fields[index];
    if ((fields & B1) != 0 && a.b1 != b.b1)
        return false;
    if ((fields & B2) != 0 && a.b2 != b.b2)
        return false;
    if ((fields & W1) != 0 && a.w1 != b.w1)
        return false;
    bool second = (fields & W2) != 0;
    if ((fields & KindW2) != 0)
        second = kind_carries_second(a.tag, a.w1);
    if (second && a.w2 != b.w2)
        return false;
    // Tag 22 compares its third word only when its first is set.
    bool third = (fields & W3) != 0;
    // Overrides the W3 bit of the mask. Testing a.w1 is enough because both first words are equal
    // by now: with w1 = 0, third words 5 and 9 still count as equal.
    if (a.tag == UiTag::Tag22)
        third = a.w1 != 0;
    if (third && a.w3 != b.w3)
        return false;
    return (fields & W4) == 0 || a.w4 == b.w4;
}

UiTarget ui_target_git(const HitId& id)
{
    UiTarget target{UiTag::GitView};
    target.b1 = id.kind;
    target.b2 = id.second;
    target.w1 = id.w1;
    target.w2 = id.w2;
    return target;
}

} // namespace quorv::app
