-- A list collected line by line by a function that appends to a holder it is
-- given: 20,000 calls each appending a 14-byte line.
local function addLine(holder, piece)
  holder.text = holder.text .. piece
  return 1
end
local s = {text = ""}
local line = "line of text;;"
local i = 1
for k = 1, 20000 do
  addLine(s, line)
  i = k + 1
end
print(i)
