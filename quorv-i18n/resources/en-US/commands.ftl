## Commands messages

## Window surface
window-surface-failed = The window surface is not available: { $reason }

## Windows and the event loop
cmd-cli-event-loop-failed = Couldn’t connect to the window system: { $error }
cmd-window-create-failed = Couldn’t create the window: { $error }
cmd-render-init-failed = Couldn’t prepare drawing: { $error }
cmd-window-place-not-stored = Couldn’t remember where the window was: { $error }
cmd-one-off-no-new-window = This instance can’t open another window
cmd-exit-save-unfinished = “{ $name }” was still being saved when the program ended; its text was kept as a backup
cmd-exit-backup-failed = Couldn’t keep the unsaved text of “{ $name }”: { $error }
window-always-on-top-on = The window now stays on top
window-always-on-top-off = The window no longer stays on top

## Cursors, splits and file commands
cmd-add-cursor-above = Add Cursor Above
cmd-add-cursor-below = Add Cursor Below
cmd-add-next-occurrence = Add Selection to Next Match
cmd-skip-to-next-occurrence = Move Last Selection to Next Match
cmd-remove-secondary-cursors = Keep Only Primary Cursor
cmd-cursor-undo = Undo Cursor Change
cmd-cursor-redo = Redo Cursor Change
cmd-column-select-up = Column Select: Up
cmd-column-select-down = Column Select: Down
cmd-column-select-left = Column Select: Left
cmd-column-select-right = Column Select: Right
cmd-escape-unicode = Convert Characters to Unicode Escapes
cmd-unescape-unicode = Convert Unicode Escapes to Characters
cmd-unsplit = Join All Splits
cmd-next-pane = Next Split
cmd-previous-pane = Previous Split
cmd-toggle-expanded-pane = Toggle Expanded Split
cmd-close-folder = Close Folder
cmd-copy-key-path = Copy Key Path
cmd-copy-path = Copy Path
cmd-copy-relative-path = Copy Relative Path
cmd-copy-file-name = Copy File Name
cmd-cut = Cut
cmd-copy = Copy
cmd-delete-file = Delete
cmd-open-selected = Open

## Command line
cmd-cli-usage =
    Usage: quorv [options] [path[:line[:column]] | quorv://file/path | ssh://[user@]host[:port]/path]...
    Options:
      -                      read a document from standard input
      -a, --add              add the folders to the open window’s project
      -w, --wait             wait until the opened files are closed
      -d, --diff LEFT RIGHT  compare two files
      -m, --merge CURRENT INCOMING BASE RESULT  resolve a three-way merge
      -n, --new-instance     start a separate instance
      -g, --goto             open a path with a position (accepted for compatibility)
      --wsl NAME             open the paths inside a WSL distribution
      -h, --help             show this help
      -v, --version          show the version
      --                     treat every later argument as a path
cmd-cli-unknown-option = Unknown option: { $flag }
cmd-cli-wsl-needs-name = --wsl needs the name of a distribution
cmd-cli-diff-needs-files = --diff needs two files
cmd-cli-merge-needs-files = --merge needs four files: current, incoming, base and result
cmd-cli-bad-link = Not a file link: { $link }
cmd-cli-bad-ssh = Not a remote location: { $link }
cmd-cli-add-conflicting-option = --add can’t be used with --wait, --diff, --merge or “-”
cmd-cli-add-needs-folder = --add needs a folder
cmd-cli-ssh-mixed = Remote locations must all be on one host, without local paths, diffs or merges
cmd-cli-ssh-one-off = --wait and “-” can’t be used with remote locations
cmd-cli-ssh-folders = Only one remote folder can be opened at a time
cmd-cli-wait-needs-file = --wait needs a file to wait for
cmd-cli-open-failed = Couldn’t open “{ $path }”: { $error }
cmd-cli-no-such-folder = the folder doesn’t exist
cmd-cli-add-not-folder = --add adds existing local folders only, and “{ $path }” isn’t one
cmd-cli-diff-not-file = “{ $path }” doesn’t exist or isn’t a file; --diff compares existing files only
cmd-cli-merge-not-file = “{ $path }” doesn’t exist or isn’t a file; --merge merges existing files only
cmd-cli-wait-folder = “{ $path }” is a folder or a project, which --wait and “-” don’t open; it was skipped
cmd-cli-wait-needs-openable-file = --wait found no file it could open
