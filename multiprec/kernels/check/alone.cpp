// Every kernel object linked without the layers above: the link fails when
// a kernel reaches up to the number classes, the stop context's
// implementation or the platform.
int main() { return 0; }
