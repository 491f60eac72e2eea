/*
 * Declares the function that hello.c calls with the name to greet.
 */
#ifndef GREET_H
#define GREET_H

void greet(const char *name);

#endif
