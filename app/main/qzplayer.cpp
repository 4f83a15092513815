// Program entry. Until the application object lands this only reports what
// it was asked to do; it never pretends to have played anything.
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  std::string title;
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      if (i + 1 < argc) ++i;
    } else {
      title = argv[i];
    }
  }
  std::fprintf(stderr, "qzplayer: %s mode, title \"%s\": the player is not built yet; nothing was played\n",
               headless ? "headless" : "window", title.c_str());
  return 0;
}
