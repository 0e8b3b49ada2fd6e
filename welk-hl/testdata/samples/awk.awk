#!/usr/bin/awk -f
# Count words per line and report long lines.
BEGIN { FS = ":"; OFS = "\t"; limit = 80 }

/^#/ { next }                       # skip comments
$1 ~ /^[a-z_]+[0-9]*$/ && NF > 2 {
    total += NF
    ratio = total / NR / 2
    name = toupper(substr($1, 1, 3)) "-" $NF
    if (length($0) > limit) printf "%s\t%d\n", FILENAME, FNR
    gsub(/[ \t]+$/, "", $0)
    n = split($0, parts, /,[ ]*/)
    hex = 0x1F; sci = 1.5e3
}

function average(sum, count,    result) {
    result = count ? sum / count : 0
    return result
}

function is_word(text) {
    return /^[a-z]+$/
}

END { print "lines:", NR, "average:", average(total, NR) > "/dev/stderr" }
