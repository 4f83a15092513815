IF x THEN
y = 1
