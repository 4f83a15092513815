REM Numbers, constants and the week day.
PRINT Fix(-2.7); " "; Int(-2.7); " "; Int(2.7); " "; Sgn(-4); Sgn(0); Sgn(9)
PRINT Str(Abs(-1.25)); " "; Str(Sqr(2) * Sqr(2)); " "; Str(Sqr(6.25))
PRINT Str(Sin(PI / 2)); " "; Str(Cos(PI)); " "; Str(Atn(1) * 4 - PI)
PRINT Fix(1E+12); " "; Int(-1E+12)
PRINT RGB(255, 128, 0); " "; COLOR_YELLOW; " "; RGB(255, 255, 0) = COLOR_YELLOW
x = Randomize(7)
DIM a AS DOUBLE, b AS DOUBLE
a = Rnd(1)
b = Rnd(0)
PRINT a >= 0 AND a < 1; " "; Str(Rnd(-3) - Rnd(-3))
PRINT WeekDay(2000, 1, 1); " "; WeekDay(2024, 2, 29); " "; WeekDay(2023, 2, 29)
PRINT OM_APPEND; OM_INPUT; OM_OUTPUT; OM_BINARY; OM_RANDOM; " "; FA_DIRECTORY; " "; GD_TITLEDIR
PRINT GetInputState()
