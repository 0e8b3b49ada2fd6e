// Line comment
/* Block comment
   over lines */
`timescale 1ns / 1ps
`define WIDTH 8
`include "defs.svh"

module counter #(parameter int WIDTH = `WIDTH) (
    input  logic             clk,
    input  logic             rst_n,
    output logic [WIDTH-1:0] q
);
  localparam logic [7:0] MASK = 8'hFF;
  logic [3:0] nibble = 4'b10_x0;
  wire signed [31:0] big = 32'sd5;

  always_ff @(posedge clk or negedge rst_n) begin
    if (!rst_n) q <= '0;
    else if (q == MASK) q <= 'd0;
    else q <= q + 1'b1;
  end

  initial begin
    #10ns;
    $display("count=%0d\n", q);
    $finish;
  end
endmodule
