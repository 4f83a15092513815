' A list collected line by line by a function given it BYREF: 20,000 calls
' each appending a 14-byte line.
FUNCTION AddLine(BYREF text AS STRING, BYVAL piece AS STRING) AS INTEGER
  text = text + piece
  AddLine = 1
END FUNCTION
DIM s AS STRING
line$ = "line of text;;"
FOR i = 1 TO 20000
  x = AddLine(s, line$)
NEXT
PRINT i
