// The entry point of a program on real windows.

#include "platform/qt/qt_backend.h"

int main(int argc, char** argv) { return platform::qt::RunOnQt(argc, argv); }
