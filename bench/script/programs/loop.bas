s = 0
FOR i = 1 TO 50000000
  s = s + i MOD 7
NEXT
PRINT s
