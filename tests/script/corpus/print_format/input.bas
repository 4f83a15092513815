INPUT "name? ", n$, "age? ", age%
PRINT n$; " is"; age%
