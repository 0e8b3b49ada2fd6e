#!/usr/bin/perl
# Line comment with "quotes"
use strict;
use warnings;

=head1 NAME

Sample - POD documentation with code: my $x = 1;

=cut

package Demo::Sample;

my $count = 0x1F + 0b1010 + 0o17 + 017 + 1_000 + 1.5e-3 + .5;
my @list = qw(one two three);
my %seen = (key => 'value', other => "val $count\t\x41");
our $VERSION = '1.00';

sub greet {
    my ($self, $name, @rest) = @_;
    my $text = "Hello, ${name} and @{[ scalar @rest ]} of $self->{count} $list[0]\n";
    my $raw = 'single \'quoted\' $not';
    return if !defined $name or $name eq '';
    if ($name =~ /^[A-Z]\w+$/i && $text !~ m{\d+}x) {
        $name =~ s/\s+/ /g;
        $name =~ tr/a-z/A-Z/;
        my $re = qr/(\w+)@(\w+)/;
        print STDERR "match: $1\n";
    }
    my $half = $count / 2 / scalar(@list) % 3;
    my $doc = <<"END";
Heredoc with $name and ${count}
END
    my $plain = <<~'EOT';
        No $interpolation here
        EOT
    printf("%d %s\n", $#list, join(',', sort { $a <=> $b } keys %seen));
    return `ls $dir`;
}

1;

# One-part quote-like forms end at their closing delimiter; only s, tr and y take a second part.
$line =~ m/a/; my $n = 1; $line =~ /b/;
print "bar\n" if m|x| or $line =~ m|y|;
$line =~ s{a} {b}g; $line =~ s(x)/y/; $line =~ y|a-z|A-Z|;
my $bang = q!it's!;
my $deref = $$ref + @$list + $#$list + $$;

LINE: while (my $l = shift @list) {
    next LINE if $l =~ m#^\s*$#;
} continue {
    $count++;
}

=pod

  =cut
An indented command does not end the block: isn't this still POD?

=cut

__END__
Data for <DATA>: it's not code, "not a string.
