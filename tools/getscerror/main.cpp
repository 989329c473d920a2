/*
 * Runs the tool and passes its result on as exit status.
 */
#include "getscerror.h"

int main() { return RunGetScError(); }
