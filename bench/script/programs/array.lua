local a = {}
local s = 0
for k = 1, 3 do
  for i = 1, 25000 do a[i] = i % 13 end
  s = 0
  for i = 1, 25000 do s = s + a[i] end
end
print(s)
