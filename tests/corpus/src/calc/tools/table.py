"""Reads the table of cases."""


def parse_row(text):
    name, value = text.split("=")
    return name, int(value)


def load(path):
    with open(path) as f:
        return [parse_row(line) for line in f]
