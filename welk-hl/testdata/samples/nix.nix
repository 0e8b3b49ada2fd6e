# Line comment with "quotes"
/* Block comment */
{ pkgs ? import <nixpkgs> {}, lib, ... }:

let
  version = "1.2.${toString 3}";
  src = ./src/main.c;
  script = ''
    echo "indented ${version} and ''${not} interpolated"
    cp ${src} $out/bin'''s
  '';
in
rec {
  name = "demo-${version} \"q\" \n";
  count = 42 + 1.5;
  enabled = if lib.isNull src then false else true;
  inherit (pkgs) stdenv;
}
