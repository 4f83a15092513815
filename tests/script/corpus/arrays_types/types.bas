TYPE Pair
  left AS INTEGER
  right AS STRING * 4
END TYPE
TYPE Box
  pairs(2) AS Pair
  title AS STRING
END TYPE
DIM b AS Box, c AS Box
b.pairs(1).left = 5
b.pairs(2).right = "abcdef"
b.title = "box"
c = b
b.title = "changed"
PRINT c.pairs(1).left; c.pairs(2).right; c.title
