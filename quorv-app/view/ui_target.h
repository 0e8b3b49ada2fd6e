#pragma once

#include <cstdint>

namespace quorv::app {

/// Which kind of element a `UiTarget` names. The numbers are the tags of the hit records; tags
/// named `TagN` belong to elements whose painters have not claimed them yet.
enum class UiTag : std::uint8_t {
    None = 0,
    OutlineTool = 1,
    Minimap = 2,
    WindowButton = 3,
    ResizeBorder = 4,
    ConflictButton = 5,
    PickerRow = 6,
    SearchDialog = 7,
    DockedPlaces = 8,
    ActionButton = 9,
    WorktreeIndicator = 10,
    SidebarToggle = 11,
    Tag12 = 12,
    AllTabsButton = 13,
    PreviewModeSegment = 14,
    /// The header buttons at a tab row's right end.
    OpenInBrowserButton = 15,
    RunFileButton = 16,
    EditorHit = 17,
    SuggestionRow = 18,
    Tag19 = 19,
    Tag20 = 20,
    MoveToPanelButton = 21,
    Tag22 = 22,
    TocElement = 23,
    MediaPlayer = 24,
    MediaControl = 25,
    Tag26 = 26,
    Tag27 = 27,
    LatexProblem = 28,
    LeftColumnEntry = 29,
    EditorListEntry = 30,
    FindBarPart = 31,
    TreeRow = 32,
    PaneTab = 33,
    LabelOverflowBox = 34,
    Tag35 = 35,
    GitLogPanel = 36,
    OutlineSplitter = 37,
    GitSectionSplitter = 38,
    Tag39 = 39,
    PaneSplitter = 40,
    TerminalSplitSplitter = 41,
    TerminalGroupSplitter = 42,
    CombinedViewButton = 43,
    ToolPanelButton = 44,
    TerminalView = 45,
    Tag46 = 46,
    StartPage = 47,
    FilesTool = 48,
    FilesMoreActions = 49,
    SidebarSwitcher = 50,
    SearchViewControl = 51,
    SearchRow = 52,
    SearchRowButton = 53,
    Breadcrumb = 54,
    StatusItem = 55,
    StatusMessage = 56,
    EditorElement = 57,
    LeftColumn = 58,
    EditorList59 = 59,
    EditorElementPair = 60,
    EditorList61 = 61,
    Scrollbar = 62,
    Notice = 63,
    NoticeFirstButton = 64,
    NoticeSecondButton = 65,
    CardButton = 66,
    DiffToolbarButton = 67,
    GitView = 68,
    ChangePopupButton = 69,
    Tag70 = 70,
    OverviewChangeMark = 71,
    GitLogView = 72,
    BlameGutterLine = 73,
    InlineBlame = 74,
};

inline constexpr std::uint8_t ui_tag_count = 75;

/// Identifies an element of the sidebar's Git page: a kind byte, a second byte and two words.
struct HitId {
    std::uint8_t kind = 0;
    std::uint8_t second = 0;
    std::uint64_t w1 = 0;
    std::uint64_t w2 = 0;

    friend bool operator==(const HitId&, const HitId&) = default;
};

/// The identity of the element under the pointer: a tag and up to two payload bytes and four
/// payload words whose use depends on the tag. Compare with `ui_target_eq`, which reads only the
/// fields the tag uses.
struct UiTarget {
    UiTag tag = UiTag::None;
    std::uint8_t b1 = 0;
    std::uint8_t b2 = 0;
    std::uint64_t w1 = 0;
    std::uint64_t w2 = 0;
    std::uint64_t w3 = 0;
    std::uint64_t w4 = 0;
};

/// Equal tags and equal payload fields where the tag uses them; for tags with a kind word, the
/// second word counts only for the kinds that carry one.
bool ui_target_eq(const UiTarget& a, const UiTarget& b);

inline UiTarget ui_target(UiTag tag)
{
    return UiTarget{tag};
}

inline UiTarget ui_target_byte(UiTag tag, std::uint8_t b1)
{
    UiTarget target{tag};
    target.b1 = b1;
    return target;
}

inline UiTarget ui_target_words(UiTag tag, std::uint64_t w1, std::uint64_t w2 = 0)
{
    UiTarget target{tag};
    target.w1 = w1;
    target.w2 = w2;
    return target;
}

/// The git page element inside its target.
UiTarget ui_target_git(const HitId& id);

/// Git log panel elements: tabs (kind 0 with the tab index), tab close buttons (kind 1) and the
/// header buttons (kind 2 move to the editor, 3 maximise or restore, 4 hide).
enum class LogPanelHit : std::uint8_t {
    Tab = 0,
    TabClose = 1,
    MoveToEditor = 2,
    Maximise = 3,
    Hide = 4,
};

inline UiTarget ui_target_log_panel(LogPanelHit kind, std::uint64_t index = 0)
{
    return ui_target_words(UiTag::GitLogPanel, static_cast<std::uint64_t>(kind), index);
}

/// Window control buttons of a window that draws its own decorations.
enum class WindowButton : std::uint8_t {
    Minimise = 0,
    Maximise = 1,
    Close = 2,
};

} // namespace quorv::app
