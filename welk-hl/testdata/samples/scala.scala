// Line comment
/* Block /* nested */ comment */
/** Scaladoc */
package demo

import scala.util.{Try, Success}

@main def run(args: String*): Unit =
  val n = 0xFF + 1_000L + 1.5e-3 + 2.5f + 3d
  val c = 'x'; val nl = '\n'
  val s = s"Hello $n and ${args.length / 2} $$ done"
  val f = f"$n%08.2f" + raw"raw \n $n"
  val t = """triple "quoted" \n"""
  val m = s"""multi
    line ${n} end"""
  val escaped = "tab\t\u0041"
  args.toList match
    case head :: _ if head.nonEmpty => println(head)
    case Nil => ()

sealed trait Shape derives CanEqual
case class Circle(r: Double) extends Shape
given Ordering[Int] = Ordering.Int
