/*
 * Program entry point: run() does everything and supplies the exit status.
 */
#include "run.h"

int main(int argc, char** argv) { return verdanix::host::run(argc, argv); }
