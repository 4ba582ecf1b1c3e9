// The gestor executable: nothing but the main routine's call.
#include "shell/app.h"

int main(int argc, char** argv) { return gestor::AppMain(argc, argv); }
