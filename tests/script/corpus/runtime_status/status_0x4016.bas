x = NOT "a"
