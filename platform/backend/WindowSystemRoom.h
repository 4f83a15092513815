// Address space kept back for the window system's libraries. They take
// memory as input, replies and window changes come, and some of them use
// what they asked for without looking whether they got it (a null block
// written to, an assertion): once a title had taken all the memory the
// process may have, the next key, click or resize could end the player by a
// signal or as a lost display. The room is held while a window backend
// lives and given up only while the window system is called, then taken
// back, so that the rest of the program runs out before the libraries do.
// A room that cannot be taken back at all (the libraries kept what they
// took and the rest is gone) ends the program as memory running out does:
// the next call could not be carried.
#pragma once

#include <cstddef>

#include "platform/backend/AddressRoom.h"

class WindowSystemROOM : public AddressROOM {
 public:
  // Less than a megabyte is no room: a window's picture alone takes more.
  explicit WindowSystemROOM(std::size_t bytes) : AddressROOM(bytes, std::size_t{1} << 20, LOSS::kEndsTheProgram) {}
};
