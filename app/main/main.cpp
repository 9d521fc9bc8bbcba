/*
 * Hands control to app_main and returns its result as exit status.
 */
#include "app/main/app_main.h"

int main() { return vh::app::app_main(); }
