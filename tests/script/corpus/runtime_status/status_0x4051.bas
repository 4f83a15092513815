DIM a(3)
REDIM a(5)
