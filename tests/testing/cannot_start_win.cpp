// A program that cannot start: it imports a function of a DLL that exists nowhere
// (absent_dll.def), so the system's loader refuses it before main with 0xc0000135. The test of
// the Windows tests' runner (tests/wine_run.sh) checks that such a failure says why.
extern "C" void tulvo_absent_function();

int main() {
  tulvo_absent_function();
  return 0;
}
