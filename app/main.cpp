// Program entry; grown into the launch sequence as the shell arrives.
int main() { return 0; }
