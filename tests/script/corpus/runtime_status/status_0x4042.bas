FUNCTION f(n)
f = f(n + 1)
END FUNCTION
x = f(1)
