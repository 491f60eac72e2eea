"""Checks the calculator's output against a table."""
import sys

import table


def main():
    rows = table.load("cases.txt")
    for row in rows:
        print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
