FUNCTION Down(n)
  Down = Down(n + 1)
END FUNCTION
x = Down(1)
