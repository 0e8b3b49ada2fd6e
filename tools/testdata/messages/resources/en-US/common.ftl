## Demo
common-ok = Fine
common-both = Both
