DIM a(3)
a(3) = 1
PRINT a(3)
a(4) = 1
