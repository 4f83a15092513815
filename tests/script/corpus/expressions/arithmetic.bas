PRINT 7 / 2; " "; 7.5 / 2; " "; 7 \ 2.9; " "; -7 MOD 2
PRINT 2147483647 + 1
PRINT 2 ^ 30; " "; 2 ^ 31; " "; -2 ^ 2; " "; 2 ^ 3 ^ 2
PRINT 6 AND 3; NOT 0; NOT 5; 1 OR 2 XOR 3
PRINT 1 = 1.0; "abc" < "abd"; "B" < "a"; "1" = 1
PRINT "abc" LIKE "a*"; "a" LIKE "a*"; "b" LIKE "[!a-c]"; "a1" LIKE "a#"
