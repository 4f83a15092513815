PUBLIC total AS INTEGER
PUBLIC TYPE Item
  label AS STRING
  qty AS INTEGER
END TYPE
PUBLIC FUNCTION AddItem(BYREF it AS Item) AS INTEGER
  total = total + it.qty
  AddItem = total
END FUNCTION
DIM a AS Item
a.label = "pens"
a.qty = 3
x = AddItem(a)
a.qty = 4
PRINT AddItem(a); " items: "; a.label
