REM Files in the current folder: text lines and fields, binary records.
f = FileOpen("notes.txt", OM_OUTPUT, OA_WRITE, 0)
r = FilePrint(f, "apples", PRN_TABPOS)
r = FilePrint(f, 12, PRN_NEWLINE)
r = FilePrint(f, 2.5, PRN_CLOSETO)
r = FilePrint(f, "," + Chr(34) + "two words" + Chr(34), PRN_NEWLINE)
r = FileClose(f)
PRINT FileSize("notes.txt"); " "; FileSize("NOTES.TXT"); " "; FileAttr("notes.txt") AND FA_DIRECTORY
DIM line AS STRING
f = FileOpen("notes.txt", OM_INPUT, OA_READ, 0)
DO WHILE FileLineInput(f, line)
  PRINT "["; line; "]"
LOOP
r = FileClose(f)
DIM w AS STRING, n AS INTEGER, d AS DOUBLE
f = FileOpen("notes.txt", OM_INPUT, OA_READ, 0)
r = FileInput(f, w)
r = FileInput(f, n)
r = FileInput(f, d)
PRINT w; "/"; n; "/"; Str(d)
r = FileInput(f, w)
PRINT w
PRINT FileInput(f, w)
r = FileClose(f)
TYPE Point
  x AS INTEGER
  y AS INTEGER
  tag AS STRING * 4
END TYPE
DIM p AS Point
f = FileOpen("points.dat", OM_RANDOM, OA_READWRITE, 16)
FOR i = 1 TO 3
  p.x = i
  p.y = i * i
  p.tag = "P" + Str(i)
  r = FilePut(f, p)
NEXT
PRINT FileLoc(f); " "; FileSize("points.dat")
r = FileSeek(f, 2)
r = FileGet(f, p)
PRINT p.x; " "; p.y; " "; p.tag; " "; FileLoc(f)
PRINT FileSeek(f, 5)
r = FileClose(f)
DIM name AS STRING
name = DirFirst("*.*")
DO WHILE Len(name) > 0
  PRINT name
  name = DirNext()
LOOP
