-- A line comment
with Ada.Text_IO; use Ada.Text_IO;

procedure Demo is
   type Color is (Red, Green, Blue);
   Count : Natural := 1_000;
   Mask  : constant Integer := 16#FF#;
   Bits  : constant := 2#1010_1010#;
   Ratio : Float := 3.14_15 * 1.0E-3;
   C     : Character := 'x';
   Quote : constant String := "He said ""hi""";
begin
   for I in Color'Range loop
      Put_Line (Color'Image (I) & " " & Integer'Image (Count));
   end loop;
   if Count > 10 and then not False then
      null;
   end if;
exception
   when others => raise Program_Error;
end Demo;
