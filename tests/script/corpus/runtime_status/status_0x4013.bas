n = 0
100 n = n + 1
GOSUB 100
