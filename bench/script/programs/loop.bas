s = 0
FOR i = 1 TO 250000
  s = s + i MOD 7
NEXT
PRINT s
