// vekpack command-line tool. (Grows into the archive builder.)
int main() { return 0; }
