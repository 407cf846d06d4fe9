// The program each room of the host is linked into whole, with only the rooms
// below it (CMakeLists.txt): it runs nothing, it only has to link.
int main() {
    return 0;
}
