# A small source checker: reports lines wider than `width` and notes left in the code, one
# finding per line in the form  file(line) : warning: text. Exits with 1 when it found any.
length($0) > width {
    printf "%s(%d) : warning: line of %d characters (limit %d)\n", FILENAME, FNR, length($0), width
    found = 1
}
/TODO/ {
    printf "%s(%d) : warning: note left in the code\n", FILENAME, FNR
    found = 1
}
END { exit found }
