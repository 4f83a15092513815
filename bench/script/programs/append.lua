-- A list collected line by line: 20,000 appends of a 14-byte line.
local s = ""
local line = "line of text;;"
local i = 1
for k = 1, 20000 do
  s = s .. line
  i = k + 1
end
print(i)
