# Builds the example program wordcount from three folders. The compiler comes from $(CC), so
# the environment set of Morvane.env decides where the compiles run: DISTCC sends them to the
# hosts of DISTCC_HOSTS through distcc, DISTCC-CCACHE puts ccache in front of distcc, ICECC
# hands them to icecream's daemons. One compiler warning is left in lib/table.c on purpose.
CC ?= cc
CFLAGS ?= -Wall -Wextra -O2

OBJS = src/main.o src/options.o lib/table.o lib/words.o util/text.o

wordcount: $(OBJS)
	$(CC) $(CFLAGS) -o $@ $(OBJS)

%.o: %.c lib/table.h lib/words.h util/text.h src/options.h
	$(CC) $(CFLAGS) -Ilib -Iutil -Isrc -c $< -o $@

# A longer build to try the stop on: sources generated into heavy/ that take the compiler a
# few seconds each.
HEAVY = $(patsubst %,heavy/part%.o,1 2 3 4 5 6 7 8)

heavy: $(HEAVY)

heavy/part%.c: util/heavy.sh
	@mkdir -p heavy
	sh util/heavy.sh $* > $@

clean:
	rm -f wordcount $(OBJS)
	rm -rf heavy

.PHONY: heavy clean
