' A list collected line by line into an element named by a constant index:
' 20,000 appends of a 14-byte line.
DIM lines(3) AS STRING
line$ = "line of text;;"
FOR i = 1 TO 20000
  lines(2) = lines(2) + line$
NEXT
PRINT i
