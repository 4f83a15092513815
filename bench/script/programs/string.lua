local n = 0
local a, b = "abc", "def"
for i = 1, 10000000 do
  local t = a .. b
  if t == "abcdef" then n = n + 1 end
end
print(n)
