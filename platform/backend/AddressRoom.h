// Address space kept back for a part of the program that must go on once
// the rest has taken all the memory the process may have (a limit on its
// address space): the room is held as reserved address space that is never
// touched, given up only while that part runs, then taken back. What that
// part freed comes back to the room; what it kept is lost to it, and the
// room is taken again as large as can be had, halving down to the least
// worth holding.
#pragma once

#include <cstddef>
#include <mutex>

class AddressROOM {
 public:
  // What a room that cannot be taken back even at its least does: end the
  // program as memory running out does (the part cannot run without it),
  // or go on without it and try again at its next giving up.
  enum class LOSS { kEndsTheProgram, kIsBorne };

  AddressROOM(std::size_t bytes, std::size_t least, LOSS loss);
  ~AddressROOM();
  AddressROOM(const AddressROOM&) = delete;
  AddressROOM& operator=(const AddressROOM&) = delete;

  // The room given up while it lasts (givings up within it share it).
  class OPEN {
   public:
    explicit OPEN(AddressROOM& room);
    ~OPEN();
    OPEN(const OPEN&) = delete;
    OPEN& operator=(const OPEN&) = delete;

   private:
    AddressROOM& room_;
  };

  // The bytes held now (less than asked for when the part kept some).
  std::size_t Held() const { return held_; }

 private:
  // Takes as much of the room as can be had, halving down to the least;
  // false when not even that; ends the program then when the loss cannot
  // be borne.
  bool Take();

  std::mutex lock_;
  std::size_t want_;
  std::size_t least_;
  LOSS loss_;
  void* at_ = nullptr;
  std::size_t held_ = 0;
  int open_ = 0;
};
