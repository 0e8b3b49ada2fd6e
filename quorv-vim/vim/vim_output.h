#pragma once

// What one call of the Vim engine hands back besides its edits: messages, of which the window
// shows the last, and requests for what only the window may do (formatting, jumps, scrolling,
// folds, the find field, view options, editor commands, the yank flash, file marks, the live
// preview).

#include "quorv-core/result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorv::vim {

enum class VimMessageKind : std::uint32_t {
    Unsupported = 0,
    ReadOnly = 1,
    TooLarge = 2,
    RegisterEmpty = 3,
    RegisterReadOnly = 4,
    NotFound = 5,
    BadPattern = 6,
    NoSearch = 7,
    NoMark = 8,
    BadCommand = 9,
    BadArgument = 10,
    BadRange = 11,
    NoSubstitute = 12,
    NoCommand = 13,
    Interrupted = 14,
    UnknownOption = 15,
    Substituted = 16,
    Matched = 17,
    LineCountChange = 18,
    Text = 19,
    CharacterInfo = 20,
};

struct VimMessage {
    VimMessageKind kind = VimMessageKind::Unsupported;
    char32_t character = 0;      // register, mark or character of kinds 3, 4, 8 and 20
    std::uint64_t count = 0;     // pattern index (6), count (16, 17)
    std::uint64_t lines = 0;     // 16, 17; 0 = not given
    std::int64_t difference = 0; // 18
    std::string text{};          // option name (15), shown text (19)

    friend bool operator==(const VimMessage&, const VimMessage&) = default;
};

/// What the read-only message says depends on what the engine edits.
struct VimReadOnlyContext {
    bool diff_side = false;
    std::optional<Failure> document_message{};
};

/// The message as the window shows it: a message id with its arguments, or literal text.
Failure vim_message_failure(const VimMessage& message, const VimReadOnlyContext& context = {});

enum class VimRequestKind : std::uint8_t {
    Reindent = 0,
    Jump = 1,
    JumpMade = 2,
    ScrollTo = 3,
    Fold = 4,
    FindField = 5,
    SetOption = 6,
    AppCommand = 7,
    YankFlash = 8,
    FileMark = 9,
    PreviewScroll = 10,
};

enum class ExAppCommandKind : std::uint8_t {
    Write = 0,
    WriteAll,
    Quit,
    QuitAll,
    Edit,
    BufferStep,
    BufferNumber,
    BufferName,
    TabOnly,
    TabNew,
    List,
    GotoDefinition,
    GSlash,
    GotoFile,
    NoHighlight,
    EditorCommand,
    WindowMove,
    AlternateFile,
    MarkElsewhere,
    Help,
};

struct ExAppCommand {
    ExAppCommandKind kind = ExAppCommandKind::Write;
    std::uint8_t flag1 = 0;
    std::uint8_t flag2 = 0;
    std::int64_t number = 0;
    std::optional<std::string> text{}; // trimmed; absent when empty

    friend bool operator==(const ExAppCommand&, const ExAppCommand&) = default;
};

struct VimRequest {
    VimRequestKind kind = VimRequestKind::Reindent;
    std::uint8_t sub_kind = 0;
    std::uint32_t value = 0;
    std::array<std::uint64_t, 4> words{};
    std::string text{};         // FindField
    ExAppCommand command{};     // AppCommand
    float preview_scroll = 0.0; // PreviewScroll

    friend bool operator==(const VimRequest&, const VimRequest&) = default;
};

/// The two lists of one engine call.
struct VimOutput {
    std::vector<VimMessage> messages;
    std::vector<VimRequest> requests;

    void message(VimMessage message) { messages.push_back(std::move(message)); }
    void message(VimMessageKind kind) { messages.push_back({.kind = kind}); }
    /// Adds a request; "a jump was made" is kept once per call.
    void request(VimRequest request);
    /// The message the window shows: the last one.
    const VimMessage* shown() const { return messages.empty() ? nullptr : &messages.back(); }
    void clear()
    {
        messages.clear();
        requests.clear();
    }
};

/// An app command text argument: surrounding white space removed, absent when nothing is left.
std::optional<std::string> ex_app_command_text(std::string_view argument);

} // namespace quorv::vim
