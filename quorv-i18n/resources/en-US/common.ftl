## Common messages

## Threads
common-thread-start-failed = Could not start the background thread { $name }: { $error }

## Buttons, keys and shared words
common-cancel = Cancel
common-close = Close
common-open = Open
common-open-with-default-app = Open with Default App
common-reveal-in-folder = { $platform ->
    [windows] Reveal in File Explorer
    [macos] Reveal in Finder
   *[other] Show in Folder
}
common-dont-ask = Don’t ask again
common-key-enter = { $platform ->
    [macos] Return
   *[other] Enter
}
common-list-separator = { ", " }
common-close-dialog-first = Close the open dialog first
common-link-scheme-not-allowed = Only http, https, and mailto links are supported

## Files
common-file-write-failed = Couldn’t write “{ $path }”: { $error }

## Trash and delete
common-trash = { $platform ->
    [windows] Recycle Bin
   *[other] Trash
}
common-trash-move = Move to { common-trash }
common-delete-button = Delete Permanently
common-trash-confirm-item = Move “{ $name }” to the { common-trash }?
common-trash-confirm-folder = Move the folder “{ $name }” and its contents to the { common-trash }?
common-trash-confirm-items = { $count ->
    [one] Move this item to the { common-trash }?
   *[other] Move these { $count } items to the { common-trash }?
}
common-trash-confirm-detail = You can restore items from the { common-trash }.
common-delete-confirm-item = Permanently delete “{ $name }”?
common-delete-confirm-folder = Permanently delete the folder “{ $name }” and its contents?
common-delete-confirm-items = Permanently delete these { $count } items?
common-delete-confirm-detail = This skips the { common-trash } and can’t be undone.
common-deleted-item = Deleted: { $name }
common-deleted-items = Deleted { $count } items
common-trash-moved-item = Moved to { common-trash }: { $name }
common-trash-moved-items = Moved { $count } items to the { common-trash }
common-trash-delete-failed = Couldn’t delete “{ $name }”: { $error }
common-trash-failed = Couldn’t move “{ $name }” to the { common-trash }: { $error }
common-trash-no-file-manager = No { common-trash } is available on this system
common-trash-invalid-path = Invalid path

## Dialog forms
common-dialog-new-worktree = New Worktree
common-dialog-new-branch = New Branch
common-dialog-branch = Branch
common-dialog-base = Based on
common-dialog-location = Location
common-dialog-name = Name
common-dialog-branch-name = branch-name
common-dialog-worktree-placeholder = New or existing branch
common-dialog-branch-placeholder = Branch name
common-dialog-copy-ignored = Copy ignored files
common-dialog-open-in-new-window = Open in new window
common-dialog-checkout-after-create = Check out after creating
common-dialog-creating = Creating…

## Closing
close-confirm-quit = Quit?
close-confirm-window = Close this window?

## Network
net-proxy = Couldn’t connect to the proxy server
net-proxy-auth = The proxy server requires authentication
net-certificate = Couldn’t verify the server’s certificate
net-timeout = The connection timed out
net-network = Couldn’t reach the server
net-server = The server returned an error
net-invalid = The response wasn’t valid

## File access errors
common-io-error = File operation failed: { $detail }

## Fonts
app-no-usable-font = no usable font found; tried { $paths }
