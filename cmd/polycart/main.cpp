#include <cstdio>

int main(int argc, char**) {
  if (argc < 2) {
    std::fputs("usage: polycart <convert|info|buildruntime|fetch-demo|fetch-full> ...\n", stderr);
    return 2;
  }
  return 2;
}
