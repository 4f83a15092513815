-- A text grown by big pieces: 100 appends of 100 KB and a line end.
local s = ""
local piece = "0123456789"
for k = 1, 4 do
  piece = piece .. piece .. piece .. piece .. piece .. piece .. piece .. piece .. piece .. piece
end
local i = 1
for k = 1, 100 do
  s = s .. piece .. ";"
  i = k + 1
end
print(i)
