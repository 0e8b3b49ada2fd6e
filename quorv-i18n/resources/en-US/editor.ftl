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
