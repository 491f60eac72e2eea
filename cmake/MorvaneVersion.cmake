# The version of every program of the build, and the strings of the workbench's version block.
# The project version below is the file version; version.h.in turns all of it into the one
# version header that the About box and lineleap's version line read.
set(MORVANE_FILE_VERSION 1.0.1.1)
set(MORVANE_PRODUCT_VERSION "1.01a")
set(MORVANE_PRODUCT_NAME "Velquist")
set(MORVANE_FILE_DESCRIPTION "Velquist")
set(MORVANE_COMPANY_NAME "Fenwarde")
set(MORVANE_INTERNAL_NAME "MorvaneW")
set(MORVANE_ORIGINAL_FILENAME "Morvane")
set(MORVANE_LEGAL_COPYRIGHT "Copyright (C) 2006 Fenwarde")
set(MORVANE_LEGAL_TRADEMARKS "")
# Release dates: the workbench's (its Comments string) and the tag-jump tool's.
set(MORVANE_RELEASE_DATE "2006/10/15")
set(MORVANE_LINELEAP_DATE "2006/10/14")
