DIM a(50000) AS INTEGER
FOR k = 1 TO 500
  FOR i = 1 TO 50000
    a(i) = i MOD 13
  NEXT
  s = 0
  FOR i = 1 TO 50000
    s = s + a(i)
  NEXT
NEXT
PRINT s
