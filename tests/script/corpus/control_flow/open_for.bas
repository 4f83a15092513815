FOR i = 1 TO 3
  IF i = 2 THEN GOTO 10
NEXT
10 PRINT "left at"; i
