-- A line comment
/* A block comment
   (VHDL-2008) */
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity counter is
  generic (WIDTH : natural := 8);
  port (
    clk, rst : in  std_logic;
    q        : out std_logic_vector(WIDTH - 1 downto 0)
  );
end entity counter;

architecture rtl of counter is
  signal count : unsigned(WIDTH - 1 downto 0) := (others => '0');
  constant LIMIT : integer := 16#FF#;
begin
  process (clk) is
  begin
    if rising_edge(clk) and clk'event then
      if rst = '1' then
        count <= x"00";
      elsif count = LIMIT then
        count <= b"0000_0000";
      else
        count <= count + 1;
      end if;
    end if;
  end process;
  q <= std_logic_vector(count);
  assert WIDTH > 0 report "width must be positive" severity failure;
end architecture rtl;
