// The program each room below a group's top is linked into whole, with only
// the rooms below it (Rooms.cmake): it runs nothing, it only has to link.
int main() {
    return 0;
}
