a$ = "con"
b$ = a$ + "cat" + "enate"
PRINT b$
DIM f AS STRING * 3
f = b$
PRINT f; "|"; f + "!"
