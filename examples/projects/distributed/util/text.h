/*
 * Declares a string copy that the caller must release with free.
 */
#ifndef TEXT_H
#define TEXT_H

char *text_copy(const char *s);

#endif
