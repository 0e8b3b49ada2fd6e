// Line comment
/* Block comment */
/// <summary>Doc comment</summary>
#region Setup
#if DEBUG
using System;
#endif
using System.Collections.Generic;

namespace Demo.App;

[Serializable]
public sealed record class Point(int X, int Y);

public static partial class Program
{
    private const ulong Mask = 0xFFFF_FFFFUL | 0b1010 | 1_000L;
    private static readonly decimal Price = 19.99m + 1.5e-3M;
    private static double Ratio = .5d + 2f;
    private static char C = '\n', Q = '\'', U = '\u0041';

    public static async Task<int> Main(string[] args)
    {
        var s = "tab\there \"quoted\" \x41";
        var path = @"C:\temp\""quoted"" file";
        var name = $"Hello {args[0]} and {{braces}} {Ratio:F2} {(args.Length > 0 ? "a" : "b")}";
        var multi = $@"Path {path}
second line {{ {Mask} }}";
        var raw = """
            Raw "string" with \n no escapes
            """;
        var rawi = $"""{name} raw""";
        if (args is { Length: > 0 } && s is not null)
            await Console.Out.WriteLineAsync(name.ToString());
        return nameof(Main).Length / 2;
    }
}
#endregion
