// Line comment
/* Block /* nested */ comment */
/** KDoc with [links] */
package org.example

import kotlin.math.PI

@Target(AnnotationTarget.CLASS)
annotation class Marker

data class Point(val x: Int = 0x7F, val y: Long = 1_000L) {
    val big = 0b1010 + 1.5e-3 + 2.5f + 3u + 0xFFUL
    val c: Char = '\n'
    val q = '\u0041'

    fun describe(): String {
        val s = "point $x and ${x + y} with \"quotes\" \t"
        val raw = """
            raw $x ${ listOf(1, 2).map { it * 2 } } "quoted" \n
        """.trimIndent()
        return when {
            x is Int && s.isNotEmpty() -> s
            else -> raw ?: "" + null
        }
    }

    suspend inline fun <reified T> cast(value: Any?): T? = value as? T
}

fun main() = loop@ for (i in 0 until 10) { if (i / 2 > 3) break@loop }
