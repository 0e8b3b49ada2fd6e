#!/usr/bin/env tclsh
# Comment where a command starts
package require Tk

proc greet {name {loud 0}} {
    set count [expr {0x1F + 1.5e-3 + 42}]   ;# comment after a semicolon
    set text "Hello $name and ${count} \t\x41 [string toupper $name]"
    if {$loud && [llength $::argv] > 0} {
        puts stderr $text
    } else {
        puts -nonewline "quiet: $env(HOME)"
    }
    return $count
}
greet "world" 1
