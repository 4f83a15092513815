TYPE Pair
  lo AS INTEGER
  hi AS STRING * 4
END TYPE
TYPE Box
  pairs(2) AS Pair
  title AS STRING
END TYPE
DIM b AS Box, c AS Box
b.pairs(1).lo = 5
b.pairs(2).hi = "abcdef"
b.title = "box"
c = b
b.title = "changed"
PRINT c.pairs(1).lo; c.pairs(2).hi; c.title
