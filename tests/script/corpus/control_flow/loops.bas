FOR i = 10 TO 1 STEP -3
  PRINT i;
NEXT
PRINT
n = 0
DO
  n = n + 1
  IF n = 4 THEN
    EXIT DO
  END IF
LOOP
PRINT n
DO WHILE n > 0
  n = n - 1
LOOP
PRINT n
DO UNTIL n = 2
  n = n + 1
LOOP
PRINT n
x = 3
IF x = 1 THEN
  PRINT "one"
ELSE IF x = 3 THEN
  PRINT "three"
ELSE
  PRINT "other"
END IF
IF x > 2 THEN PRINT "big" ELSE PRINT "small"
