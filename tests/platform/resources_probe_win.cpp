// A program that carries the executable's resources and does nothing else; the resource test
// reads them from its file.
int main() {
  return 0;
}
