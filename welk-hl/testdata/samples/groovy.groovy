#!/usr/bin/env groovy
// Line comment
/* Block comment */
import groovy.transform.CompileStatic

@CompileStatic
class Greeter {
    def count = 0x1F + 1_000L + 1.5G + 2.5d + 3i
    String greet(String name) {
        def gs = "Hello $name and ${count / 2} with \"q\" \t"
        def single = 'single \'quoted\' $notInterpolated'
        def triple = '''triple
single'''
        def multi = """multi ${name.size()}
and $count"""
        def pattern = ~/[a-z]+\d*/
        if (name ==~ /^[A-Z]\w+$/ && count / 2 > 1) return gs
        return [1, 2, 3].collect { it * 2 }.sum() / 3
    }
}
