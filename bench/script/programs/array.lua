local a = {}
local s = 0
for k = 1, 500 do
  for i = 1, 50000 do a[i] = i % 13 end
  s = 0
  for i = 1, 50000 do s = s + a[i] end
end
print(s)
