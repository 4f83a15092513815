n = 0
FOR i = 1 TO 10000000
  t$ = "abc" + "def"
  IF t$ = "abcdef" THEN n = n + 1
NEXT
PRINT n
