# Line comment with "quotes"
#= Block #= nested =# comment =#
module Demo

using LinearAlgebra: norm

"""
    greet(name)

Docstring with $(1 + 2) interpolation.
"""
function greet(name::String; loud::Bool=false)
    n = 0xFF + 0b1010 + 0o17 + 1_000 + 1.5e-3 + 2.5f0 + 3im
    c = 'x'; nl = '\n'
    s = "Hello $name and $(length(name) / 2) \t\"q\""
    r = r"^[a-z]+\d*$"i
    raw = raw"C:\path"
    A = [1 2; 3 4]'
    @assert n > 0 "positive"
    sym = :symbol
    return loud ? uppercase(s) : s
end

end # module
