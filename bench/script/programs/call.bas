FUNCTION Sq(x)
  Sq = x * x + 1
END FUNCTION
s = 0
FOR i = 1 TO 20000000
  s = s + Sq(i MOD 100)
NEXT
PRINT s
