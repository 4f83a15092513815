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
#include <mutex>

class WindowSystemROOM {
 public:
  // Takes the room; a room that cannot be had at all ends the program as
  // memory running out does.
  explicit WindowSystemROOM(std::size_t bytes);
  ~WindowSystemROOM();
  WindowSystemROOM(const WindowSystemROOM&) = delete;
  WindowSystemROOM& operator=(const WindowSystemROOM&) = delete;

  // The room given up while it lasts (calls within calls share it).
  class OPEN {
   public:
    explicit OPEN(WindowSystemROOM& room);
    ~OPEN();
    OPEN(const OPEN&) = delete;
    OPEN& operator=(const OPEN&) = delete;

   private:
    WindowSystemROOM& room_;
  };

  // The bytes held now (less than asked for when the libraries kept some).
  std::size_t Held() const { return held_; }

 private:
  // Takes as much of the room as can be had, halving down to the least
  // worth holding; false when not even that.
  bool Take();

  std::mutex lock_;
  std::size_t want_;
  void* at_ = nullptr;
  std::size_t held_ = 0;
  int open_ = 0;
};
