// qzdisplay: ends with status 0 when the player started here would play in a
// window, and with 1 when it would play headless (no display named, or one
// that does not answer: the reason goes to standard error, in the player's
// own words). The backend is chosen by the player's own code, so the answer
// is the player's.
#include <memory>

#include "platform/backend/Backend.h"

int main() {
  const std::unique_ptr<Backend> backend = ChooseBackend(false);
  return backend->IsHeadless() ? 1 : 0;
}
