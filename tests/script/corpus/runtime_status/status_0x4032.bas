TYPE T
 q
END TYPE
DIM a AS T, b AS T
IF a = b THEN x = 1
