# Builds the example program hello. The compiler reports in the file:line: form; the
# environment set GCC of Morvane.env chooses the compiler and its options.
CFLAGS ?= -Wall -O2

hello: hello.o greet.o
	$(CC) $(CFLAGS) -o $@ hello.o greet.o

%.o: %.c greet.h
	$(CC) $(CFLAGS) -c $<

clean:
	rm -f hello hello.o greet.o

.PHONY: clean
