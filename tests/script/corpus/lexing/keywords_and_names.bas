REM keywords are found by their letters only
FORX = 2
END_IF = 3
x1 = FORX + END_IF ' names may hold digits
PRINT x1
IF1 = 9
PRINT "done"; 7.0 / 2
