// The executable: everything it does is in the shell.
#include <cstdio>

int main() {
  std::puts("Tobrek Cut");
  return 0;
}
