// zuv_tune_compile SOURCE OUTPUT.cpp: compiles the readable tune source into
// the C++ definition of music::kMusicModule. A fault in the source is reported
// as "file:line:column: message" and fails the build.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tune_compiler.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: zuv_tune_compile SOURCE OUTPUT.cpp\n";
    return 2;
  }
  const std::string sourcePath = argv[1];
  const std::string outputPath = argv[2];
  std::ifstream in(sourcePath, std::ios::binary);
  if (!in) {
    std::cerr << sourcePath << ": cannot open the tune source\n";
    return 1;
  }
  std::ostringstream source;
  source << in.rdbuf();
  try {
    const tune::ModuleBytes module = tune::compileTune(source.str(), sourcePath);
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    out << tune::moduleDefinitionCpp(module, sourcePath.substr(sourcePath.find_last_of('/') + 1));
    if (!out.flush()) {
      std::cerr << outputPath << ": cannot write the generated module\n";
      return 1;
    }
  } catch (const tune::SourceError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
