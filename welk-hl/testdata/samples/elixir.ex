# Line comment with "quotes"
defmodule Demo.Greeter do
  @moduledoc """
  Heredoc documentation with #{interpolation}.
  """
  @max 0xFF + 0b1010 + 0o17 + 1_000_000 + 1.5e-3

  def greet(name, opts \\ [loud: true]) when is_binary(name) do
    text = "Hello #{String.upcase(name)} \t\u{1F600} \"q\""
    list = 'charlist'
    re = ~r/^[a-z]+\d*$/i
    words = ~w(one two three)a
    case {opts[:loud], ?a, ?\n} do
      {true, _, _} -> IO.puts(text <> "!")
      _ -> :ok
    end
    %{key: :value, "str" => :"quoted atom", other: nil}
    |> Map.put(:max, @max)
    |> then(fn m -> m end)
  end
end
