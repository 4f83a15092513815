DIM a() AS INTEGER
REDIM a(10)
FOR i = 1 TO 10
  a(i) = i * i
NEXT
REDIM PRESERVE a(5)
FOR i = 1 TO 5
  PRINT a(i);
NEXT
PRINT
DIM grid(2, 3) AS STRING
grid(2, 3) = "corner"
PRINT grid(2, 3); "|"; grid(1, 1); "|"
