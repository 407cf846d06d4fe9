// The program that owns the test executables' shared precompiled header
// (tests/CMakeLists.txt); it is never run.
int main() {
    return 0;
}
