#!/usr/bin/env ruby
# Line comment with "quotes"
=begin
Block comment
over lines
=end
require 'json'

module Shapes
  class Circle < Base
    attr_accessor :radius, :name
    MAX = 0xFF_FF + 0b1010 + 0o17 + 1_000 + 2.5e-3 + 3r + 2i

    def initialize(radius = 1.0, name: "circle")
      @radius = radius
      @@count += 1
      $stderr.puts "made #{name} of #{@radius * 2} \t units" if $DEBUG
    end

    def area? = Math::PI * @radius ** 2 / 4

    def describe
      words = %w[one two three] + %i(a b) + %q{single 'quoted'} + %Q<#{name}>
      pattern = /\A[a-z]+\d*\z/i
      return pattern.match?(name) && name =~ %r{^/path/(\w+)}x
      text = <<~EOS
        Heredoc with #{name} interpolation
          and indentation
      EOS
      raw = <<-'RAW'.strip
        No #{interpolation} here
      RAW
      `ls #{dir}`
      hash = { key: 'value', "str" => :sym, other: :"quoted sym" }
      total = count / 2 / hash.size % 3
      yield self unless block_given?.nil?
    end
  end
end

# %-literals with any punctuation delimiter, %r with any delimiter, a literal after "<<" and a
# regular expression that starts with "=".
flags = %w/a b/ + %q!it's! + %i|c d| + %Q:#{flags}:
digits = %r"\d+"i =~ line && %r[a]m.match?(line)
buf << %w[a b] << "x"
pairs = line.split(/=/).map { |kv| kv.to_s % 2 }
