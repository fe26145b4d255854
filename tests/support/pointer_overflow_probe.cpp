// Offsets a null pointer, as RapidJSON's parser does inside its own stack.
// The sanitizer build exempts RapidJSON's headers from that check only: here,
// in project code, the check must still end the program.
#include <cstddef>
#include <cstdio>

int main(int argc, char**) {
  char* volatile base = nullptr;
  const size_t offset = static_cast<size_t>(argc);
  char* moved = base + offset;
  std::printf("survived %p\n", static_cast<void*>(moved));
  return 0;
}
