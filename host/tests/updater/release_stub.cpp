// A stand-in for a release build: an executable of this system that records its arguments, one a
// line, in the file VANTOR_STUB_ARGS names, and ends with 42. It carries no version of its own;
// tests append the marker of the version they offer it as.

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (const char* path = std::getenv("VANTOR_STUB_ARGS")) {
    if (std::FILE* out = std::fopen(path, "w")) {
      for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
      std::fclose(out);
    }
  }
  return 42;
}
