# Checks the sources of the example program with check.awk, which reports in the
# file(line) form. CHECK_WIDTH comes from the environment set CHECK of Morvane.env.
CHECK_WIDTH ?= 100

check:
	awk -v width=$(CHECK_WIDTH) -f check.awk hello.c greet.c greet.h

.PHONY: check
