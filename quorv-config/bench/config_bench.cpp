/*
 * Times the settings reader and the settings merge on one text with every setting filled in, and
 * sets Python's json module beside them for scale. The text is a constant shared by the three
 * benchmarks; the two C++ ones read it with the same small language lookup from bench_context and
 * prepare their inputs before the loop, so that only the call under test is timed. Python gets a
 * copy without comments, because its parser rejects them: a comment added to the text must be
 * removed there as well.
 */
#include "quorv-config/bench/python_reference.h"
#include "quorv-config/config/config.h"
#include "quorv-config/config/config_writer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <string>

namespace quorv::config {
namespace {

// A config.json with every one of the 166 settings set, as a user might keep it.
constexpr std::string_view every_key = R"json(// Settings of quorv
{
  "editor": {
    "font": " some text ",
    "size": 8, // small screen
    "lineHeight": 1.2,
    "fontWeight": 100,
    "fontLigatures": true,
    "italicComments": true,
    "rulers": [
      80,
      120
    ],
    "tabWidth": 16,
    "autoSave": "onFocusChange",
    "hotExit": true,
    "confirmClose": true,
    "quitOnLastWindowClose": true,
    "closeWhenEmpty": true,
    "restoreFolder": true,
    "newFileOnStartup": true,
    "defaultLanguage": " some text ",
    "extensionLanguages": {
      "tsx": "typescript"
    },
    "detectLanguageOnPaste": true,
    "openFolderInNewWindow": true,
    "dropFolder": "open",
    "findInFiles": "dialog",
    "stickyScroll": true,
    "dragAndDrop": true,
    "autoPairBrackets": true,
    "autoPairQuotes": true,
    "autoPairCjk": true,
    "wordWrap": true,
    "alignColumns": true,
    "wholeLines": true,
    "minimap": true,
    "markUnsavedChanges": true,
    "renderLineEndings": true,
    "bracketPairGuides": "active",
    "bracketPairGuidesHorizontal": "active",
    "highlightActiveBracketPair": true,
    "smoothScrolling": true,
    "smoothCaretMovement": "gliding",
    "outline": true,
    "outlinePosition": "right",
    "renderWhitespace": "trailing",
    "cursorStyle": "block",
    "cursorBlinking": true,
    "diffInline": true,
    "diffCollapseUnchanged": true,
    "lineNumbers": true,
    "statusBar": true,
    "breadcrumbs": true,
    "fullTabNames": true,
    "closeTabOnDoubleClick": true,
    "newFileOnDoubleClick": true,
    "restoreWindow": true
  },
  "ui": {
    "font": " some text ",
    "animations": true,
    "size": 24,
    "zoom": 150,
    "fontWeight": 451,
    "backgroundImage": " some text ",
    "backgroundOpacity": 0,
    "backgroundFit": "tile",
    "titleBarStyle": "native"
  },
  "tree": {
    "confirmDragAndDrop": true,
    "compactFolders": true,
    "previewOnClick": true,
    "autoReveal": true,
    "showDetails": true,
    "sortOrder": "modified"
  },
  "markdown": {
    "splitPreviewPosition": "top",
    "remoteImages": true,
    "font": " some text ",
    "size": 25,
    "lineNumbers": true,
    "strictLineBreaks": true,
    "outline": true,
    "drag": true,
    "shortcuts": true,
    "focusMode": true,
    "typewriterMode": true,
    "selectionToolbar": true,
    "imageFolder": " some text ",
    "imageName": " some text ",
    "textWidth": "full"
  },
  "latex": {
    "path": " some text ",
    "focusMode": true
  },
  "update": {
    "autoCheck": true
  },
  "terminal": {
    "external": "xterm",
    "enabled": true,
    "font": " some text ",
    "size": 32,
    "fontWeight": 900,
    "cursorStyle": "underline",
    "cursorBlinking": true,
    "shell": " some text ",
    "shellIntegration": true,
    "confirmClose": true,
    "restoreOutput": true,
    "prompt": true,
    "copyOnSelect": true,
    "rightClick": "copyOrPaste",
    "boldIsBright": true,
    "verticalTabs": true,
    "applicationPriority": true,
    "position": "right",
    "scrollback": 2501,
    "minimumContrast": 4.5,
    "optionAsMeta": "none"
  },
  "vim": {
    "enabled": true,
    "clipboard": "always",
    "ignoreCase": true,
    "smartCase": true,
    "scrollOff": 999,
    "handleKeys": {
      "ctrl+p": "app",
      "ctrl+w": "vim"
    },
    "relativeNumber": true,
    "yankHighlight": 0,
    "timeoutLen": 60000,
    "leader": " ",
    "keys": [
      {
        "keys": "jj",
        "mode": "insert",
        "to": "<Esc>"
      }
    ]
  },
  "git": {
    "enabled": true,
    "confirmPush": true,
    "rememberCredentials": true,
    "trustAllRepositories": true,
    "inlineBlame": true,
    "commitHistory": true,
    "lineCounts": true,
    "autoFetch": true,
    "forges": {
      "code.example.com": "gitlab"
    },
    "stagingArea": true,
    "combinedDiff": true,
    "generateCommitMessage": true,
    "repositoryScanDepth": 3,
    "path": " some text ",
    "worktreeRoot": " some text ",
    "openWorktree": "currentWindow",
    "pull": "rebase",
    "logPlacement": "editor",
    "worktreeCopy": [
      ".env",
      ".env"
    ]
  },
  "ai": {
    "baseUrl": " some text ",
    "apiKey": " some text ",
    "verifyCertificate": true,
    "protocol": "responses",
    "model": " some text ",
    "timeout": 600,
    "headers": {
      "X-Team": "core"
    }
  },
  "network": {
    "systemProxy": true,
    "proxy": "proxy.example:3128"
  },
  "remote": {
    "enabled": true,
    "rememberPasswords": true,
    "localFolders": {
      "devbox:/home/me": "/mnt/me"
    }
  },
  "keyboard": {
    "keymap": "vscode",
    "shortcuts": {
      "none": [],
      "save": [
        "Ctrl+S"
      ]
    }
  },
  "format": {
    "onSave": true,
    "onSaveExclude": [
      "rust"
    ],
    "commands": {
      "python": "black -"
    },
    "fixOnSave": true,
    "fixCommands": {
      "python": "black -"
    }
  },
  "files": {
    "trimTrailingWhitespace": true,
    "insertFinalNewline": true,
    "exclude": [
      "*.o",
      ""
    ]
  },
  "lsp": {
    "enabled": true,
    "autoStart": true,
    "quorvHints": true,
    "commands": {
      "python": [
        "a",
        "b"
      ],
      "rust": "ra"
    },
    "servers": {
      "pyls": {
        "env": {
          "K": "v"
        },
        "initializationOptions": [
          1
        ],
        "settings": {
          "a": 1
        }
      }
    }
  },
  "theme": "dark",
  "lightTheme": " some text ",
  "darkTheme": " some text ",
  "language": "en-US"
}
)json";

// Gives the reader a lookup that knows just three language names, which all occur in the settings
// text, and answers in their lower-case spelling: "Rust" becomes "rust". Other names give no
// value.
ConfigReadContext bench_context()
{
    return {[](std::string_view text) -> std::optional<std::string> {
        // The sizes are compared first because this form of std::equal takes its length from text
        // alone: a longer text would read past the end of id.
        for (const char* id : {"rust", "python", "typescript"})
            if (text.size() == std::string_view(id).size() &&
                std::equal(text.begin(), text.end(), id, [](char a, char b) {
                    // Only the caller's side is folded, so the ids above must stay lower case: 'R'
                    // gives 82 - 65 + 97 = 114, which is 'r'. Bytes outside A to Z are compared as
                    // they are.
                    return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
                }))
                return std::string(id);
        return std::nullopt;
    }};
}

void BM_ConfigReadEveryKey(benchmark::State& state)
{
    const ConfigReadContext context = bench_context();
    // A fresh result is made and destroyed in each round, so freeing it is part of the measured
    // time. DoNotOptimize keeps the compiler from dropping a result that is not read.
    for (auto _ : state) {
        ConfigReadResult read = config_read_file(every_key, context);
        benchmark::DoNotOptimize(read);
    }
    // Counts the whole text, comments included, since the reader is handed those too; the library
    // derives bytes per second from it.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * every_key.size()));
}
BENCHMARK(BM_ConfigReadEveryKey)->Unit(benchmark::kMicrosecond);

void BM_ConfigMergeTextOneChange(benchmark::State& state)
{
    const ConfigReadContext context = bench_context();
    // The baseline comes from the same text that is handed to the merge, so current differs from
    // it in one field: the text has size 8, current gets 13. Setting 8 below would leave no change
    // to merge.
    const Config baseline = config_read_file(every_key, context).config;
    Config current = baseline;
    current.editor_size = 13;
    for (auto _ : state) {
        std::string text = config_merge_text(current, every_key, baseline);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ConfigMergeTextOneChange)->Unit(benchmark::kMicrosecond);

// The reference: Python's json module parsing the same settings without comments, and
// without checking a single value. The loop runs a thousand loads and reports one.
void BM_PythonJsonLoadsEveryKey(benchmark::State& state)
{
    // Starting at the first brace skips the opening comment line, so that comment must hold no
    // brace itself.
    std::string plain(every_key.substr(every_key.find('{')));
    // Cuts the second comment, so the line with size 8 ends at its comma. If the comment's wording
    // changes in the text alone, find returns npos and erase throws std::out_of_range.
    const std::size_t note = plain.find(" // small screen");
    plain.erase(note, std::string_view(" // small screen").size());
    // After the loop, t is moved so that only a thousandth of the elapsed time lies between it and
    // now: a loop of 40 ms leaves t 40 microseconds back. This relies on t already holding the
    // start time.
    python_reference(state,
                     "for _ in range(1000): json.loads(d)\n"
                     "t=time.perf_counter()-(time.perf_counter()-t)/1000",
                     plain);
}
// Manual time makes the library report what is set through the state instead of its own clock, and
// the fixed count keeps it from choosing a number of iterations itself.
BENCHMARK(BM_PythonJsonLoadsEveryKey)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorv::config
