DIM a(2)
x = a
