DIM a(25000) AS INTEGER
FOR k = 1 TO 3
  FOR i = 1 TO 25000
    a(i) = i MOD 13
  NEXT
  s = 0
  FOR i = 1 TO 25000
    s = s + a(i)
  NEXT
NEXT
PRINT s
