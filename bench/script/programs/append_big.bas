' A text grown by big pieces: 100 appends of 100 KB and a line end.
DIM s AS STRING
piece$ = "0123456789"
FOR k = 1 TO 4
  piece$ = piece$ + piece$ + piece$ + piece$ + piece$ + piece$ + piece$ + piece$ + piece$ + piece$
NEXT
FOR i = 1 TO 100
  s = s + piece$ + ";"
NEXT
PRINT i
