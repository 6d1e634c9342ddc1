// Writes the program's own tune, a module of real size (15 patterns,
// 18,877 bytes), to the file named by its argument: a seed for the module
// player's fuzz target that the tracked seeds, a few KB each, cannot be.
#include <cstdio>

#include "music/music_module.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) return 1;
  const bool written =
      std::fwrite(music::kMusicModule.data(), 1, music::kMusicModule.size(), file) == music::kMusicModule.size();
  return std::fclose(file) == 0 && written ? 0 : 1;
}
