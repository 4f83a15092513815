DIM a()
x = a(1)
