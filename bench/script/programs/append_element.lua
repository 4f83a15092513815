-- A list collected line by line into a table slot named by a constant key:
-- 20,000 appends of a 14-byte line.
local log = {"", "", ""}
local line = "line of text;;"
local i = 1
for k = 1, 20000 do
  log[2] = log[2] .. line
  i = k + 1
end
print(i)
