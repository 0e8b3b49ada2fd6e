## Editor messages

## Large text
editor-large-open-failed = Cannot open { $path }: { $reason }
editor-large-read-failed = Cannot read the file: { $reason }
editor-read-cancelled = read cancelled

## JSON reformatting
editor-json-not-found = No JSON found
editor-json-invalid = Couldn’t { $action ->
        [compact] minify
       *[pretty] pretty-print
    } JSON: invalid syntax at line { $line }, column { $column }
editor-json-incomplete = Couldn’t { $action ->
        [compact] minify
       *[pretty] pretty-print
    } JSON: the content ends before the JSON is complete
editor-json-too-deep = Couldn’t { $action ->
        [compact] minify
       *[pretty] pretty-print
    } JSON: nesting is deeper than { $depth } levels

## Text encodings and document loading
editor-encoding-unicode-escapes = Unicode Escapes (\uXXXX)
editor-encoding-gb18030 = Simplified Chinese (GB18030)
editor-encoding-gbk = Simplified Chinese (GBK)
editor-encoding-big5 = Traditional Chinese (Big5)
editor-encoding-shift-jis = Japanese (Shift JIS)
editor-encoding-euc-jp = Japanese (EUC-JP)
editor-encoding-euc-kr = Korean (EUC-KR)
editor-encoding-windows-1252 = Western (Windows 1252)
editor-encoding-mac-roman = Western (Mac Roman)
editor-encoding-windows-1250 = Central European (Windows 1250)
editor-encoding-windows-1251 = Cyrillic (Windows 1251)
editor-encoding-koi8-r = Cyrillic (KOI8-R)
editor-encoding-windows-1253 = Greek (Windows 1253)
editor-encoding-windows-1254 = Turkish (Windows 1254)
editor-encoding-windows-1255 = Hebrew (Windows 1255)
editor-encoding-windows-1256 = Arabic (Windows 1256)
editor-encoding-windows-1257 = Baltic (Windows 1257)
editor-encoding-windows-1258 = Vietnamese (Windows 1258)
editor-encoding-windows-874 = Thai (Windows 874)
editor-encoding-lossy = Non-UTF-8
editor-encoding-binary = Binary
editor-encoding-unicode-escapes-short = Unicode Escapes
editor-encoding-unencodable = “{ $char }” can’t be saved in { $encoding }; use “Save with Encoding” to save as UTF-8
editor-original-changed = The file on disk was changed by another program after it was opened
editor-large-no-unicode-escapes = The file is too large for Unicode escapes
editor-large-cannot-compare = The file is too large to compare
editor-remote-copy-no-cache = Can’t find a local cache folder; large remote files are copied there before they open
editor-unsupported-image = Image
editor-unsupported-workbook = Workbook
editor-unsupported-docx = Word document
editor-unsupported-epub = EPUB book
editor-unsupported-pdf = PDF document
editor-unsupported-media = Media file
editor-unsupported-binary = Binary file or unsupported text encoding ({ $size }); can’t show a preview
editor-unsupported-too-large = The file is too large ({ $size } GB, limit { $limit } GB) to show a preview
editor-unsupported-unreadable = { $reason }; can’t show a preview
editor-open-binary = This file is binary and can’t be opened
editor-open-too-large = The file is too large ({ $size } MB); the limit is { $limit } GB
editor-unreadable-not-found = The file doesn’t exist
editor-unreadable-permission = No permission to read the file
editor-unreadable-failed = Reading failed ({ $error })
editor-size-bytes =
    { $count ->
        [one] { $count } byte
       *[other] { $count } bytes
    }

## Cursors, find, paste and read-only notices
editor-bookmark-added = Bookmark added
editor-bookmark-cleared = Cleared { $count } { $count ->
    [one] bookmark
   *[other] bookmarks
}
editor-bookmark-none = No bookmarks in this file
editor-bookmark-removed = Bookmark removed
editor-definition-no-name = No name to look up at the cursor
editor-find-large-multiline = Multiline search isn’t supported in large files
editor-large-no-multi-cursor = The file is too large for multi-cursor search
editor-large-whole-file = The file is too large for this operation on the whole file
editor-line-truncated = … Line too long; showing the first { $count } characters
editor-no-link = No link at the cursor
editor-no-other-match = No other matches
editor-paste-cannot-copy = This item can’t be copied
editor-paste-copy-name = { $stem } copy{ $ext }
editor-paste-copy-name-numbered = { $stem } copy { $number }{ $ext }
editor-paste-into-itself = A folder can’t be pasted into itself
editor-paste-not-utf8 = The clipboard text isn’t valid UTF-8; nothing was pasted
editor-paste-too-large = The clipboard text is larger than 64 MB; nothing was pasted
editor-process-cancelled = Cancelled
editor-process-no-stdout = Couldn’t get standard output
editor-process-timeout = Timed out
editor-process-too-large = Too much output
editor-login-env-failed = quorv: can’t read the login shell’s environment ({ $reason }); outside programs are looked up on the default PATH
editor-login-env-empty = the shell printed no environment
editor-latex-stalled = The compile produced no output for { $minutes } minutes and was stopped
editor-readonly-all = All files are set to read-only
editor-readonly-locked = The file is set to read-only
editor-readonly-tab = This tab is read-only
editor-replace-too-long = The replacement is larger than 64 MB and can’t be applied
editor-selection-too-large-to-edit = The selection is larger than 16 MB and can’t be edited
editor-too-many-cursors = Too many cursors; kept only { $count }
editor-usages-not-found = No other usages of “{ $name }” found
editor-definition-at-caret = The cursor is already at the definition of “{ $name }”
editor-definition-not-found = No definition of “{ $name }” found
editor-open-folder-first = Open a folder first
editor-fold-large = The file is too large to fold
editor-compare-no-text = This tab has no text to compare
editor-compare-clipboard-empty = The clipboard has no text
editor-compare-clipboard-too-large = The clipboard text is too large to compare
editor-compare-saved-untitled = “{ $name }” hasn’t been saved yet
editor-compare-side-line = { $name }, line { $line }
editor-compare-side-lines = { $name }, lines { $first }–{ $last }
editor-compare-side-clipboard = Clipboard
editor-compare-side-saved = Saved Version
editor-compare-saved-failed = Couldn’t read “{ $name }”: { $error }
editor-compare-clipboard-identical-selection = The selection matches the clipboard
editor-compare-clipboard-identical = “{ $name }” matches the clipboard
editor-compare-saved-identical = “{ $name }” matches its saved version
editor-compare-clipboard-title = Clipboard ↔ { $name }
editor-compare-saved-title = Saved Version ↔ { $name }
editor-compare-copy-edited = The file was edited after the copy. Undo it in the file’s tab.
editor-compare-no-change = No change at the cursor
editor-compare-target-closed = The file this side shows isn’t open any more

## Saving documents
editor-file-no-path = The file has no path yet
editor-file-read-only = The file is read-only
editor-temp-file-failed = Couldn’t create a temporary file
editor-large-identity = The file has multiple hard links or belongs to another user, and saving a large file replaces it, which would break the links or change the owner
editor-large-handed-save = Large files can’t be saved as administrator
editor-large-original-truncated = Reading the original file failed or it was truncated; the content is incomplete
editor-save-unsafe-link = { $path } is a symbolic link in a folder that other users can write to; it was not followed. Save under the file’s real path instead
editor-save-target-folder = { $path } is a folder, so the file can’t be saved there. Save under a file name instead

## Document read-only reasons
editor-readonly-pending = The file is still loading
editor-readonly-unsupported = This file can’t be edited as text
editor-readonly-previewing = The preview is read-only
editor-readonly-hex = The hex view is read-only
editor-readonly-binary = Binary file; opened as read-only
editor-readonly-long-lines = The file has lines longer than 16 MB; opened as read-only
editor-readonly-not-utf8 = The file is not valid UTF-8; opened as read-only

## Hex view
editor-show-hex = Open as Hex
hex-status-offset = Offset { $offset }
hex-status-selected = Offset { $offset }, { $count } bytes selected
hex-copy-too-large = The selection is too large to copy (the limit is { $limit })
hex-goto-title = Go to Offset
hex-goto-placeholder = 0x4E or 78
hex-goto-total = { $size } in total
hex-offset = Offset

## Opening files
editor-new-file = “{ $name }” doesn’t exist yet; saving creates it

## Editor area: placeholder cards, welcome page and long lines
editor-open-anyway = Open as Text
editor-retry = Retry
editor-show-source = Show Source
editor-open-in-browser = View in Browser
editor-reading = Reading { $name }…
editor-reading-progress = Reading { $name }… { $percent }%
editor-reading-failed = Couldn’t read { $name }
editor-preview-failed = The preview couldn’t be shown: { $reason }
editor-line-show-whole = Show whole line
editor-welcome-open-file = Open File
editor-welcome-open-folder = Open Folder
editor-welcome-new-file = New File
editor-welcome-go-to-file = Go to File
editor-welcome-find-in-files = Find in Files
editor-welcome-toggle-sidebar = Toggle Sidebar
editor-welcome-settings = Settings
editor-syntax-definition-problem = Language definition problem: { $problem }
editor-too-many-matches = Too many matches; selected only the first { $count }
editor-no-match = No matches
editor-replace-all-pending = Search isn’t finished yet; try Replace All again shortly
editor-replace-all-too-many = More than 10,000 matches; can’t replace all
editor-replace-all-gave-up = The regular expression backtracked too much on some lines, so the results are incomplete; can’t replace all
editor-replaced = Replaced { $count } { $count ->
    [one] occurrence
   *[other] occurrences
}
editor-replace-none = No matches to replace
editor-moved-while-saving = The file was moved while it was being saved

## Editor command reports
editor-find-large-filter = The file is too large to show only matching lines
editor-project-config-problem = quorv: .quorv/config.json：{ $message }
editor-word-wrap-off = Word wrap off
editor-word-wrap-on = Word wrap on
editor-word-wrap-on-pending = Word wrap on (large file mode)
editor-word-wrap-on-table = Column-aligned tables can’t be wrapped; turn off “Align CSV and TSV Columns” to wrap them

## Menu and choice labels
editor-encoding-hex = Hexadecimal
editor-symbol-function = Function
editor-symbol-heading = Heading
editor-symbol-method = Method
editor-symbol-module = Module
editor-symbol-section = Section
editor-symbol-type = Type
editor-symbol-variable = Variable

## Vim mode
editor-vim-unsupported = This command isn’t supported in Vim mode yet
editor-vim-diff-read-only = This side of the diff is read-only
editor-vim-too-large = Too much text involved; nothing was done
editor-vim-register-empty = Register { $name } is empty
editor-vim-register-read-only = Register { $name } can’t be written
editor-vim-not-found = Pattern not found
editor-vim-bad-pattern = Unsupported item at character { $column } of the pattern
editor-vim-no-search = No previous search
editor-vim-no-mark = Mark { $name } is not set
editor-vim-bad-command = Not an editor command
editor-vim-bad-argument = Invalid argument
editor-vim-bad-range = Invalid range
editor-vim-no-substitute = No previous substitute
editor-vim-no-command = No previous command line
editor-vim-interrupted = Stopped: too many steps or too much time
editor-vim-unknown-option = Unknown option { $name }
editor-vim-substituted = { $count } substitutions
editor-vim-substituted-lines = { $count } substitutions on { $lines } lines
editor-vim-matched = { $count } matches on { $lines } lines
editor-vim-more-lines = { $count } more lines
editor-vim-fewer-lines = { $count } fewer lines
