program Demo;
{$MODE OBJFPC}{$H+}
{ A brace comment
  over lines }
(* A parenthesis comment *)
// A line comment
uses SysUtils, Classes;

type
  TPoint = record
    X, Y: Integer;
  end;

const
  Hex = $FF;
  Oct = &17;
  Bin = %1010;
  Ratio = 1.5e3;
  CRLF = #13#10;
  Quote = 'It''s here';

function Square(const P: TPoint): Int64;
begin
  Result := P.X * P.X + P.Y * P.Y;
end;

var
  P: TPoint;
  S: string;
begin
  P.X := 3; P.Y := 4;
  if (Square(P) > 10) and not False then
    WriteLn('Square: ', Square(P), CRLF)
  else
    S := nil;
end.
