// Line comment
/* Block /* nested */ comment */
/// Doc comment with [links].
import 'package:flutter/material.dart';

@immutable
class Point<T extends num> {
  final T x;
  static const hex = 0xFF + 1.5e-3 + 42;

  const Point(this.x);

  Future<String> describe(String name) async {
    final s = "Hello $name and ${x * 2} with \"quotes\" \u{1F600}";
    final t = 'single $name \t';
    final raw = r'raw $name \n' + r"raw too";
    final multi = """
Multiline ${name.length} and $x
""";
    final multi2 = '''single ''triple'' $name''';
    if (x is int && s.isNotEmpty) return await Future.value(s);
    return late ?? '' + null.toString();
  }
}
