/* Keeps signature and body together, so reports about either name one line. */
int util(void) { return missing; }
