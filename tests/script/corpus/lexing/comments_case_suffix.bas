' a comment line
rem another
Name$ = "Ada" ' the suffix gives STRING
count% = 3.9
PRINT NAME$; COUNT%; name
total# = 1.5
PRINT total#
