local function sq(x)
  return x * x + 1
end
local s = 0
for i = 1, 20000000 do
  s = s + sq(i % 100)
end
print(s)
