/*
 * Hands a plain main entry point to wxWidgets, which runs CScannerApp.
 */
#include "app/run/ScannerApp.h"

wxIMPLEMENT_APP_NO_MAIN(CScannerApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
