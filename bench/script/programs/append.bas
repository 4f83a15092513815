' A list collected line by line: 20,000 appends of a 14-byte line.
DIM s AS STRING
line$ = "line of text;;"
FOR i = 1 TO 20000
  s = s + line$
NEXT
PRINT i
