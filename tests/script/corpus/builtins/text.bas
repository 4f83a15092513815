REM Text built-ins as a title author would try them on the console.
DIM s AS STRING
s = "  Hello, big World  "
PRINT "["; Trim(s); "] ["; LTrim(s); "] ["; RTrim(s); "]"
PRINT UCase(s); "|"; LCase(s)
PRINT StrConv("the quick  brown fox", 3)
p = InStr(0, s, "o", 0)
DO WHILE p > 0
  PRINT p; " ";
  p = InStr(p, s, "o", 0)
LOOP
PRINT
PRINT InStr(0, s, "WORLD", 1); InStr(0, s, "WORLD", 0)
PRINT Left(Trim(s), 5); "|"; Right(Trim(s), 5); "|"; Mid(Trim(s), 8, 3)
PRINT Len(s); Asc("a"); " "; Chr(66); Repeat(3, "-"); Space(2); "|"
PRINT StrComp("apple", "Apple", 0); StrComp("apple", "Apple", 1)
DIM t AS STRING
t = "first" + Chr(13) + Chr(10) + "second" + Chr(10) + "third"
PRINT LineCount(t)
FOR i = 1 TO LineCount(t) + 1
  PRINT i; ":"; GetLine(t, i)
NEXT
PRINT Str(Val("3.25e2 apples")); " "; Str(Val("none"))
