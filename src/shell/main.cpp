// Process entry point of the module. (Grows into the full main flow.)
int main() { return 0; }
