FUNCTION Fact(n) AS DOUBLE
  IF n <= 1 THEN Fact = 1 ELSE Fact = n * Fact(n - 1)
END FUNCTION
FUNCTION Swap(BYREF a AS INTEGER, BYREF b AS INTEGER)
  t% = a
  a = b
  b = t%
END FUNCTION
FUNCTION Greet(BYVAL who AS STRING) AS STRING
  Greet = "hello, " + who
END FUNCTION
PRINT Fact(10)
x% = 1
y% = 2
r = Swap(x%, y%)
PRINT x%; y%
PRINT Greet("world")
