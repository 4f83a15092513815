' A list collected line by line with built-ins, as a title collects one: the
' text grows in place and reads as the text of copies would. A NUL ends a
' text wherever it comes from.
DIM s AS STRING
FOR i = 1 TO 20000
  s = s + "line" + Str(i) + Chr(59)
NEXT
PRINT Len(s)
PRINT Left(s, 20)
PRINT Right(s, 20)
t$ = "x"
FOR i = 1 TO 2
  t$ = t$ + "a" + Chr(0) + "b"
NEXT
PRINT t$; Len(t$)
