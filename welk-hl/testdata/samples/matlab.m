% Line comment with "quotes"
%{
Block comment
over lines
%}
function result = demo(x, name)
    n = 0x1F + 1.5e-3 + 3i + 42;
    s = "double ""quoted"" string";
    c = 'char ''array''';
    A = [1 2; 3 4]';
    B = A' * x.';
    if isempty(name) && n > 0
        fprintf('%s %d\n', name, n / 2);
    end
    result = sum(B(:)); % trailing comment
end
